/*
 * Turns names into the SQL text that names them. A single name stays bare only when the naming
 * allows it and the name is a plain identifier that is not in the reserved list. Otherwise it is
 * folded the way the database folds bare names and wrapped in the quote, with any closing quote
 * inside doubled. A dotted name is split at each "." outside quotes, brackets and backticks.
 * SqlWrittenName keeps quoted parts as written and names the other parts one at a time.
 * SqlWrittenNameParts returns each part as the database stores it.
 */
#include "platform/odbc/SqlNames.h"

#include <vector>

#include "platform/rtl/Strings.h"

namespace {

bool IsAsciiLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

}  // namespace

bool IsPlainSqlName(StringView name) {
  // Only ASCII letters count, so a name with any other letter is never plain: it is never folded
  // and never left bare.
  if (name.empty() || !(IsAsciiLetter(name[0]) || name[0] == u'_')) return false;
  for (char16_t c : name)
    if (!(IsAsciiLetter(c) || (c >= u'0' && c <= u'9') || c == u'_')) return false;
  return true;
}

// Words that name no column unquoted in the common databases.
bool IsReservedSqlWord(StringView name) {
  // SameText matches without regard to case, so "select" is reserved just as "SELECT" is.
  static constexpr const char16_t* kWords[] = {
      u"ADD", u"ALL", u"ALTER", u"AND", u"ANY", u"AS", u"ASC", u"BETWEEN", u"BY", u"CASE", u"CAST", u"CHECK",
      u"COLLATE", u"COLUMN", u"CONSTRAINT", u"CREATE", u"CROSS", u"CURRENT_DATE", u"CURRENT_TIME",
      u"CURRENT_TIMESTAMP", u"CURRENT_USER", u"DEFAULT", u"DELETE", u"DESC", u"DISTINCT", u"DROP", u"ELSE", u"END",
      u"ESCAPE", u"EXCEPT", u"EXISTS", u"FALSE", u"FETCH", u"FOR", u"FOREIGN", u"FROM", u"FULL", u"GRANT", u"GROUP",
      u"HAVING", u"IN", u"INDEX", u"INNER", u"INSERT", u"INTERSECT", u"INTO", u"IS", u"JOIN", u"KEY", u"LEFT",
      u"LIKE", u"LIMIT", u"NATURAL", u"NOT", u"NULL", u"OF", u"OFFSET", u"ON", u"OR", u"ORDER", u"OUTER",
      u"PRIMARY", u"REFERENCES", u"RIGHT", u"ROW", u"ROWS", u"SELECT", u"SET", u"SOME", u"TABLE", u"THEN", u"TO",
      u"TRUE", u"UNION", u"UNIQUE", u"UPDATE", u"USER", u"USING", u"VALUES", u"WHEN", u"WHERE", u"WITH"};
  for (const char16_t* word : kWords)
    if (SameText(name, word)) return true;
  return false;
}

String QuotedSqlName(StringView name, StringView quote) {
  // A bracketed name ends at "]", which is doubled inside.
  const String close = quote == u"[" ? String(u"]") : String(quote);
  String result(quote);
  for (size_t i = 0; i < name.size();) {
    if (name.substr(i, close.size()) == close) {
      result += close + close;
      i += close.size();
    } else {
      result += name[i++];
    }
  }
  return result + close;
}

String FoldedSqlName(StringView name, TSqlFolding folding) {
  // Only plain names are folded: with Upper, order_id becomes ORDER_ID, while "Order Lines" stays
  // as it is.
  if (folding == TSqlFolding::None || !IsPlainSqlName(name)) return String(name);
  return folding == TSqlFolding::Lower ? LowerCase(name) : UpperCase(name);
}

String SqlName(StringView name, const TSqlNaming& naming) {
  // A bare name is returned unfolded, because the database folds it itself. With BarePlainNames
  // off, Upper folding and quote ", the name id comes out as "ID".
  if (naming.BarePlainNames && IsPlainSqlName(name) && !IsReservedSqlWord(name)) return String(name);
  return QuotedSqlName(FoldedSqlName(name, naming.Folding), naming.Quote);
}

namespace {

// The parts of a written name, as written and trimmed: up to each "."
// outside quotes and brackets.
std::vector<String> WrittenParts(StringView name) {
  std::vector<String> parts;
  // The bound is <= so that a trailing "." gives a last empty part and an empty name gives one
  // empty part; "db..t" yields "db", "", "t".
  for (size_t i = 0; i <= name.size();) {
    size_t end = i;
    char16_t open = 0;
    while (end < name.size() && (open != 0 || name[end] != u'.')) {
      const char16_t c = name[end];
      if (open == 0 && (c == u'"' || c == u'[' || c == u'`')) {
        open = c == u'[' ? u']' : c;
      } else if (open != 0 && c == open) {
        // A doubled closing character stands for itself inside the part.
        if (end + 1 < name.size() && name[end + 1] == open) ++end;
        else open = 0;
      }
      ++end;
    }
    // Blanks around each "." are dropped before a part is tested for a leading quote.
    parts.push_back(Trim(name.substr(i, end - i)));
    i = end + 1;
  }
  return parts;
}

bool IsQuotedPart(const String& part) { return !part.empty() && (part[0] == u'"' || part[0] == u'[' || part[0] == u'`'); }

}  // namespace

String SqlWrittenName(StringView name, const TSqlNaming& naming) {
  String result;
  bool first = true;
  for (const String& part : WrittenParts(name)) {
    // The "." is written even after an empty part, so db..t keeps both dots.
    if (!first) result += u'.';
    first = false;
    // A part left out (database..table takes the default schema) stays out.
    if (!part.empty()) result += IsQuotedPart(part) ? part : SqlName(part, naming);
  }
  return result;
}

std::vector<String> SqlWrittenNameParts(StringView name, TSqlFolding folding) {
  std::vector<String> parts = WrittenParts(name);
  for (String& part : parts) {
    if (!IsQuotedPart(part)) {
      part = FoldedSqlName(part, folding);
      continue;
    }
    // The quotes off, a doubled closing quote inside taken once.
    const char16_t close = part[0] == u'[' ? u']' : part[0];
    String bare;
    for (size_t i = 1; i < part.size(); ++i) {
      if (part[i] != close) {
        bare += part[i];
      } else if (i + 1 < part.size() && part[i + 1] == close) {
        bare += close;
        ++i;
      } else {
        // A closer that is not doubled ends the part and anything after it is dropped: [Order]]s]
        // gives Order]s.
        break;
      }
    }
    part = bare;
  }
  return parts;
}
