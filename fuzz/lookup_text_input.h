// Fuzz inputs of the lookup library's text readers: the bytes (each one
// character) read as a stored filter, and as an ORDER BY list (and as a
// select list). No input may
// crash or raise anything but a conversion error of a stored value; a
// rebuilt filter names only parameters it holds and only fields of its data
// source. The fuzz targets and the corpus replay tests share these checks.
#pragma once

#include <set>
#include <string>
#include <string_view>

#include "ksLookup/core/KyFilter.h"
#include "ksLookup/core/KySQLParser.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"

inline String LookupFuzzText(std::string_view data) {
  String text;
  for (char c : data) text.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
  return text;
}

// "" when the stored filter is read soundly, else what went wrong.
inline std::string CheckStoredFilterInput(std::string_view data) {
  const String storage = LookupFuzzText(data);
  for (bool bound : {false, true}) {
    TKyFilter filter(u"", u"");
    if (bound) {
      filter.DataSource.SQL = u"SELECT acName, anQty, adDate FROM t";
      filter.DataSource.Columns.FieldNames = u"acName|anQty|adDate|anPrice|acFlag";
    }
    int heard = 0;
    try {
      filter.ParseFilterStorage(storage, true,
                                [&](const String&, const String&, TKyComparisonOperator, TKyGenericDataType,
                                    const std::vector<Variant>& values, Integer count) {
                                  if (count != static_cast<Integer>(values.size()) || count < 1 || count > 2) heard = -1;
                                  else ++heard;
                                });
    } catch (const EConvertError&) {
      continue;
    }
    if (heard < 0) return "the callback heard a wrong number of values";
    std::set<String> named;
    const String& where = filter.ParameterizedWhere.Where;
    for (size_t at = where.find(u':'); at != String::npos; at = where.find(u':', at + 1)) {
      size_t end = at + 1;
      auto isNameChar = [](char16_t c) { return IsAsciiDigit(c) || ((c | 0x20) >= u'a' && (c | 0x20) <= u'z'); };
      while (end < where.size() && isNameChar(where[end])) ++end;
      named.insert(where.substr(at + 1, end - at - 1));
    }
    const TKyParams& params = filter.ParameterizedWhere.Params;
    if (named.size() != static_cast<size_t>(params.Count())) return "the condition and its parameters differ";
    for (const auto& param : params.ParamList) {
      if (!named.count(param->Name)) return "a parameter the condition does not name";
      if (bound && filter.DataSource.Columns.GetColumnIndex(param->FieldName) < 0)
        return "a field that is no column of the data source";
    }
  }
  return "";
}

// "" when the ORDER BY list is read soundly, else what went wrong.
inline std::string CheckOrderByInput(std::string_view data) {
  const String text = LookupFuzzText(data);
  TKySQLOrderBy order = TKySQLOrderBy::FromSQL(text);
  for (const TKySQLOrderByField& field : order.Fields) {
    if (field.FieldName.empty()) return "an entry without a name";
    if (field.FieldName.find(u'\x01') != String::npos && text.find(u'\x01') == String::npos)
      return "a masked blank left in a name";
    if (field.Weight != 3) return "a weight other than 3";
  }
  TKySQLOrderBy merged;
  merged.AddOrderBy(order);
  merged.AddField(u"t.acKey", dsdDescending, 4, TKySQLOrderBy::GetSpecialOrderForYear(u"acKey", 2017));
  merged.RemoveDuplicates();
  TStringList mappings;
  mappings.Add(u"acKey=t.acKey");
  merged.ToSQL(&mappings, false);
  TKySQLParser parser(u"SELECT a FROM t ORDER BY " + text, seMSSQL);
  parser.GetOrderByEx();
  // The same text as a select list, looked through for a column's name.
  TKySQLParser select(u"SELECT " + text + u" FROM t", seMSSQL);
  for (const char16_t* name : {u"acKey", u"", u"[a b]"}) select.SelectListNames(name);
  return "";
}
