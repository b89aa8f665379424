// The dataset utilities of TksSQL.
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/db/Fields.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"
#include "runtime/ksSQL.h"
#include "runtime/ksVrn.h"

namespace {

// Builds an empty list with the delimiter; the quote character is set only when quoteChar is not
// null, so a null one keeps the list's own quoting.
TStringList DelimitedList(WideChar delimiter, WideChar quoteChar) {
  TStringList list;
  list.SetDelimiter(delimiter);
  if (quoteChar != u'\0') list.SetQuoteChar(quoteChar);
  return list;
}

// Values of these types are written bare by DatasetFieldsAndValuesToText; every other type, dates
// and booleans included, is quoted.
bool IsBareNumber(TFieldType type) {
  switch (type) {
    case ftSmallint: case ftInteger: case ftWord: case ftFloat: case ftCurrency: case ftLargeint: case ftByte:
      return true;
    default:
      return false;
  }
}

// Each single quote inside is doubled: O'Brien becomes 'O''Brien'.
String SingleQuoted(StringView text) {
  String result = u"'";
  for (char16_t c : text) {
    if (c == u'\'') result.push_back(u'\'');
    result.push_back(c);
  }
  return result + u"'";
}

// Null and Empty count as one state, so IsFieldModified can first compare only whether each side
// holds a value.
bool IsNullish(const Variant& value) { return value.IsNull() || value.IsEmpty(); }

}  // namespace

bool TksSQL::DatasetEdit(TDataSet& dataset) {
  // No Edit call is made in a state IsEditState accepts; the result tells the caller whether it
  // started the edit.
  if (IsEditState(dataset.State())) return false;
  dataset.Edit();
  return true;
}

bool TksSQL::DatasetPost(TDataSet& dataset) {
  if (!IsEditState(dataset.State())) return false;
  dataset.Post();
  return true;
}

String TksSQL::DatasetFieldNames(const TDataSet& dataset, WideChar delimiter, WideChar quoteChar) {
  TStringList names = DelimitedList(delimiter, quoteChar);
  for (int k = 0; k < dataset.FieldCount(); ++k) names.Add(dataset.Fields().Fields(k)->FieldName());
  return names.DelimitedText();
}

String TksSQL::DatasetFieldsAndValuesToText(const TDataSet& dataset, StringView fields, WideChar delimiter,
                                            WideChar quoteChar) {
  TStringList wanted = DelimitedList(delimiter, quoteChar);
  wanted.SetDelimitedText(fields);
  TStringList pairs = DelimitedList(delimiter, quoteChar);
  for (int k = 0; k < dataset.FieldCount(); ++k) {
    const TField& field = *dataset.Fields().Fields(k);
    // An empty field list keeps every field; otherwise only the fields whose names IndexOf finds
    // in it.
    if (wanted.Count() > 0 && wanted.IndexOf(field.FieldName()) < 0) continue;
    const String text = TksVrn::ToStr(field.Value());
    // An integer field Id holding 5 gives Id=5, and a text field Name holding Ann gives
    // Name='Ann'.
    pairs.Add(field.FieldName() + u"=" + (IsBareNumber(field.DataType()) ? text : SingleQuoted(text)));
  }
  return pairs.DelimitedText();
}

bool TksSQL::DatasetFindMissingFields(const TDataSet& dataset, StringView fields, WideChar delimiter,
                                      String& fieldsNotFound) {
  TStringList items = DelimitedList(delimiter, u'\0');
  // With a strict delimiter only the delimiter splits, so a name with blanks stays one item.
  items.SetStrictDelimiter(true);
  items.SetDelimitedText(fields);
  // Cleared first, so it lists only what this call found missing, joined by the delimiter.
  fieldsNotFound.clear();
  for (int k = 0; k < items.Count(); ++k) {
    if (dataset.FindField(items[k])) continue;
    if (!fieldsNotFound.empty()) fieldsNotFound.push_back(delimiter);
    fieldsNotFound += items[k];
  }
  return !fieldsNotFound.empty();
}

bool TksSQL::IsFieldModified(const TField& field) {
  // A blob counts as changed when it is flagged Modified, or, while its dataset is inserting, as
  // soon as it holds any data.
  if (const auto* blob = dynamic_cast<const TBlobField*>(&field)) {
    const TDataSet* dataset = field.DataSet();
    return blob->Modified() || (dataset && dataset->State() == dsInsert && blob->BlobSize() > 0);
  }
  // An empty text and null are different values to the server: a change
  // between them is a change, even where the values compare as the same.
  const Variant newValue = field.NewValue();
  const Variant oldValue = field.OldValue();
  if (IsNullish(newValue) != IsNullish(oldValue)) return true;
  return !TksVrn::AreSame({newValue, oldValue});
}

TFieldType TksSQL::DataType(const Variant& value) {
  switch (value.VarType()) {
    // Every Variant type not listed here maps to ftVariant.
    case varEmpty: case varNull: case varOleStr: case varDispatch: case varError: case varUnknown: case 72:
    case varString: case varUString: case 0x0101:
      return ftString;
    case varSmallint: return ftSmallint;
    case varInteger: case varShortInt: case varByte: case varLongWord: case varInt64: return ftInteger;
    case varWord: return ftWord;
    case varSingle: case varDouble: return ftFloat;
    case varCurrency: return ftCurrency;
    case varDate: return ftDateTime;
    case varBoolean: return ftBoolean;
    default: return ftVariant;
  }
}
