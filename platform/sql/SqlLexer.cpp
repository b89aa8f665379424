/*
 * Splits SQL Server statement text into tokens, each holding a kind, a character span and a
 * parenthesis depth, which the clause and criterion code read without scanning again. TScanner
 * works out where the token starting at a given index ends and what kind it is; its only state is
 * the text. SqlTokenize skips blanks, tracks depth around the scanner, and keeps or drops
 * comments. The remaining helpers match tokens against keywords and symbols, and find a matching
 * parenthesis by its depth.
 */
#include "platform/sql/SqlLexer.h"

#include <limits>

#include "platform/rtl/Exceptions.h"

namespace {

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool IsLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
// Letters of other scripts are name characters too.
bool IsNameStart(char16_t c) { return IsLetter(c) || c == u'_' || c == u'#' || c >= 0x80; }
// "#" may start a name and "$" and "@" may follow the first character, so "#t1" and "a$b" are
// single names.
bool IsNameChar(char16_t c) { return IsNameStart(c) || IsDigit(c) || c == u'$' || c == u'@'; }
bool IsHexDigit(char16_t c) { return IsDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }

class TScanner {
 public:
  explicit TScanner(StringView sql) : FSql(sql) {}

  // Returns a zero character past the end, so look-ahead tests can read one or two characters
  // beyond the text without their own bounds checks.
  char16_t At(size_t i) const { return i < FSql.size() ? FSql[i] : u'\0'; }

  // Index past a quoted run that opens at i with `open` and closes with
  // `close`, a doubled closing character standing for itself.
  size_t SkipQuoted(size_t i, char16_t close) const {
    // Steps over the opening character. For N'...' the caller passes the index of the quote, not
    // of the N.
    ++i;
    while (i < FSql.size()) {
      if (FSql[i] == close) {
        if (At(i + 1) == close) {
          i += 2;
          continue;
        }
        return i + 1;
      }
      ++i;
    }
    return FSql.size();
  }

  size_t SkipBlockComment(size_t i) const {
    int nesting = 0;
    while (i < FSql.size()) {
      if (FSql[i] == u'/' && At(i + 1) == u'*') {
        ++nesting;
        i += 2;
      } else if (FSql[i] == u'*' && At(i + 1) == u'/') {
        i += 2;
        if (--nesting == 0) return i;
      } else {
        ++i;
      }
    }
    return FSql.size();
  }

  size_t SkipPart(size_t i) const {
    if (FSql[i] == u'[') return SkipQuoted(i, u']');
    if (FSql[i] == u'"') return SkipQuoted(i, u'"');
    while (i < FSql.size() && IsNameChar(FSql[i])) ++i;
    return i;
  }

  bool IsPartStart(size_t i) const {
    const char16_t c = At(i);
    return c == u'[' || c == u'"' || (i < FSql.size() && IsNameStart(c));
  }

  // A name and the parts that follow it after dots (db..t, t.*, [a].b).
  size_t SkipName(size_t i) const {
    i = SkipPart(i);
    for (;;) {
      size_t j = i;
      while (At(j) == u'.') ++j;
      if (j == i) return i;
      if (At(j) == u'*') return j + 1;
      if (!IsPartStart(j)) return i;
      i = SkipPart(j);
    }
  }

  size_t SkipNumber(size_t i) const {
    if (FSql[i] == u'0' && (At(i + 1) == u'x' || At(i + 1) == u'X')) {
      i += 2;
      while (IsHexDigit(At(i))) ++i;
      return i;
    }
    while (IsDigit(At(i))) ++i;
    if (At(i) == u'.') {
      ++i;
      while (IsDigit(At(i))) ++i;
    }
    // An exponent is taken only when digits follow, optionally after a sign. "1e" stays the number
    // 1 followed by the name "e".
    if ((At(i) == u'e' || At(i) == u'E') &&
        (IsDigit(At(i + 1)) || ((At(i + 1) == u'+' || At(i + 1) == u'-') && IsDigit(At(i + 2))))) {
      i += 2;
      while (IsDigit(At(i))) ++i;
    }
    return i;
  }

  // The token that starts at i (not a blank); sets kind.
  size_t Next(size_t i, TSqlTokenKind& kind) const {
    const char16_t c = FSql[i];
    const char16_t d = At(i + 1);
    if (c == u'-' && d == u'-') {
      kind = TSqlTokenKind::Comment;
      while (i < FSql.size() && FSql[i] != u'\n' && FSql[i] != u'\r') ++i;
      return i;
    }
    if (c == u'/' && d == u'*') {
      kind = TSqlTokenKind::Comment;
      return SkipBlockComment(i);
    }
    if (c == u'\'') {
      kind = TSqlTokenKind::String;
      return SkipQuoted(i, u'\'');
    }
    // N'...' is one string token that includes the N. An N with no quote after it falls through to
    // names.
    if ((c == u'N' || c == u'n') && d == u'\'') {
      kind = TSqlTokenKind::String;
      return SkipQuoted(i + 1, u'\'');
    }
    if (IsDigit(c) || (c == u'.' && IsDigit(d))) {
      kind = TSqlTokenKind::Number;
      return SkipNumber(i);
    }
    if (c == u'[' || c == u'"' || IsNameStart(c)) {
      kind = TSqlTokenKind::Name;
      return SkipName(i);
    }
    if (c == u'@') {
      kind = TSqlTokenKind::Variable;
      size_t j = i + 1;
      if (At(j) == u'@') ++j;
      while (j < FSql.size() && IsNameChar(FSql[j])) ++j;
      return j;
    }
    // A ":" followed by a name character is a parameter. "::" is a two-character symbol, because
    // ":" is not a name character.
    if (c == u':' && i + 1 < FSql.size() && IsNameChar(d)) {
      kind = TSqlTokenKind::Param;
      size_t j = i + 1;
      while (j < FSql.size() && IsNameChar(FSql[j])) ++j;
      return j;
    }
    kind = TSqlTokenKind::Symbol;
    // Two-character operators are kept whole, so "<>" or ">=" is one symbol token.
    if ((c == u'<' && (d == u'>' || d == u'=')) || (c == u'>' && d == u'=') ||
        (c == u'!' && (d == u'=' || d == u'<' || d == u'>')) || (c == u':' && d == u':'))
      return i + 2;
    return i + 1;
  }

 private:
  StringView FSql;
};

}  // namespace

std::vector<TSqlToken> SqlTokenize(StringView sql, bool keepComments) {
  // Token offsets are stored as 32-bit values, so texts too long for them are refused.
  if (sql.size() >= std::numeric_limits<std::uint32_t>::max())
    throw EConvertError(u"Statement text too long to edit");
  std::vector<TSqlToken> tokens;
  // About one token in five characters; one allocation serves most texts.
  tokens.reserve(sql.size() / 5 + 8);
  const TScanner scanner(sql);
  int depth = 0;
  size_t i = 0;
  while (i < sql.size()) {
    if (SqlIsBlank(sql[i]) || sql[i] == u'\f' || sql[i] == u'\v') {
      ++i;
      continue;
    }
    TSqlTokenKind kind;
    const size_t end = scanner.Next(i, kind);
    // A ")" gets the depth of its "(": depth is lowered before the ")" is stored, and raised only
    // after the "(" is stored. In "f(a)" both parentheses have depth 0 and a has 1. A stray ")"
    // never drives depth below 0.
    const bool close = kind == TSqlTokenKind::Symbol && sql[i] == u')';
    if (close && depth > 0) --depth;
    if (kind != TSqlTokenKind::Comment || keepComments)
      tokens.push_back({kind, static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(end), depth});
    if (kind == TSqlTokenKind::Symbol && sql[i] == u'(') ++depth;
    i = end;
  }
  return tokens;
}

bool SqlIsKeyword(StringView sql, const TSqlToken& token, StringView keyword) {
  if (token.Kind != TSqlTokenKind::Name || token.Length() != keyword.size()) return false;
  for (size_t k = 0; k < keyword.size(); ++k) {
    char16_t c = sql[token.Start + k];
    // Only ASCII lowercase is folded and keywords are given in upper case, so "select" matches. A
    // bracketed [SELECT] never matches, because its length counts the brackets.
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
    if (c != keyword[k]) return false;
  }
  return true;
}

bool SqlIsSymbol(StringView sql, const TSqlToken& token, char16_t c) {
  return token.Kind == TSqlTokenKind::Symbol && token.Length() == 1 && sql[token.Start] == c;
}

// The match is the next ")" at the opening's own depth, which SqlTokenize's depth rule gives it.
// The result is tokens.size() when the parenthesis is unclosed.
size_t SqlMatchingParen(StringView sql, const std::vector<TSqlToken>& tokens, size_t open) {
  const int depth = tokens[open].Depth;
  for (size_t k = open + 1; k < tokens.size(); ++k)
    if (tokens[k].Depth == depth && SqlIsSymbol(sql, tokens[k], u')')) return k;
  return tokens.size();
}
