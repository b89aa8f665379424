/*
 * Cuts the trimmed expression text into tokens on demand. ReadNextToken scans from FPosition,
 * classifies the first character with CharTokenType and extends the token while the following
 * characters keep its class. It then turns texts found in the operator table into operation
 * tokens. SetExpression and Clear reset the tokens and the position, so reading restarts at the
 * beginning. WrittenName and ReadBracketedName write a column name so that this lexer keeps it as
 * one bracketed token, and read that token back.
 */
#include "import/ExpressionLexer.h"

#include "import/ExpressionHelpers.h"
#include "import/ImportExceptions.h"
#include "import/ImportMessages.h"
#include "platform/rtl/Strings.h"

namespace {

// Any of the three closers ends a quote, whichever opener began it: "[a'" closes at the
// apostrophe.
bool IsQuote(WideChar c) { return c == u'"' || c == u'\'' || c == u'['; }
bool IsCloser(WideChar c) { return c == u'"' || c == u'\'' || c == u']'; }

}  // namespace

TTokenType CharTokenType(WideChar c) {
  switch (c) {
    case u'(':
    case u')': return ttParenthesis;
    case u',': return ttParamDelimitor;
    case u'+':
    case u'-':
    case u'*':
    case u'/':
    case u'^':
    case u'!':
    case u'=':
    case u'<':
    case u'>': return ttOperation;
    // Only the character #0 is rejected; every other character not listed, letters and quotes
    // included, is a string character.
    case u'\0': return ttNone;
    default: return (c >= u'0' && c <= u'9') || c == u'.' ? ttNumeric : ttString;
  }
}

void TExpParser::SetExpression(const String& value) {
  FExpression = Trim(value);
  Clear();
}

void TExpParser::Clear() {
  FTokens.clear();
  FPosition = 0;
}

void TExpParser::ReadFirstToken() {
  Clear();
  ReadNextToken();
}

void TExpParser::ReadAllTokens() {
  Clear();
  while (ReadNextToken()) {
  }
}

bool TExpParser::ReadNextToken() {
  const String& s = FExpression;
  size_t i = FPosition;
  while (i < s.size() && s[i] == u' ') ++i;
  if (i >= s.size()) {
    FPosition = i;
    return false;
  }
  const WideChar first = s[i];
  TTokenType type = CharTokenType(first);
  if (type == ttNone) {
    // The position in the message is 1-based.
    throw ESMIParseException(Format(strEParseInvalidCharacter, {String(1, first), Int64(i + 1)}));
  }
  TExpToken token{String(1, first), type};
  ++i;
  // Parenthesis tokens are always one character long, so "((" gives two tokens.
  if (type != ttParenthesis) {
    const bool quotedToken = IsQuote(first);
    bool inQuote = quotedToken;
    if (quotedToken) type = ttString;
    while (i < s.size()) {
      const WideChar c = s[i];
      if (inQuote) {
        token.Text += c;
        if (IsCloser(c)) {
          // A doubled closer keeps both characters and the quote goes on: 'it''s' stays one token
          // with the text 'it''s'.
          if (i + 1 < s.size() && IsCloser(s[i + 1])) {
            token.Text += s[++i];
          } else {
            inQuote = false;
          }
        }
        ++i;
        continue;
      }
      // Blanks inside an unquoted name are dropped, so "A B" becomes the one token "AB". A blank
      // ends a number or an operator, because its class differs.
      if (type == ttString && c == u' ') {
        ++i;
        continue;
      }
      const TTokenType cType = CharTokenType(c);
      // A name absorbs the digits that follow it, but a number does not absorb letters: "A1" is
      // one token, while "1A" is "1" followed by "A".
      if (cType != type && !(type == ttString && cType == ttNumeric)) break;
      token.Text += c;
      ++i;
    }
    // An unquoted name such as AND becomes an operation when FindOperation finds it in the table;
    // a quoted token always stays a string.
    token.TokenType = !quotedToken && FindOperation(token.Text) > 0 ? ttOperation : type;
  }
  FPosition = i;
  FTokens.push_back(std::move(token));
  return true;
}

namespace {

bool IsIdentifierChar(WideChar c) {
  // Non-ASCII characters count as identifier characters, except the no-break space, the BOM,
  // surrogate units and the U+2000 to U+206F punctuation block. Names containing those get
  // brackets.
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' ||
         (c >= 0x80 && c != 0xA0 && c != 0xFEFF && !(c >= 0xD800 && c <= 0xDFFF) && !(c >= 0x2000 && c <= 0x206F));
}

// Whether a bare name would be read as that name: one string token, no
// number, operator word or the current date.
bool IsPlainName(StringView name) {
  // A leading digit would start a numeric token instead of a name.
  if (name.empty() || (name[0] >= u'0' && name[0] <= u'9')) return false;
  for (WideChar c : name)
    if (!IsIdentifierChar(c)) return false;
  // Any of these words alone would be read as an operator or as the current date.
  for (const char16_t* word : {u"AND", u"OR", u"NOT", u"GETDATE"})
    if (SameText(name, word)) return false;
  return true;
}

}  // namespace

// "Net Sales" becomes "[Net Sales]", because the lexer would drop its blank. "O'Brien" becomes
// "[O''Brien]", because its apostrophe would otherwise open a quote.
String WrittenName(StringView name) {
  if (IsPlainName(name)) return String(name);
  String written(1, u'[');
  written.reserve(name.size() + 2);
  for (WideChar c : name) {
    written += c;
    if (IsCloser(c)) written += c;
  }
  written += u']';
  return written;
}

// "[a''b]" gives a'b. "[a]b" gives false, because its first unpaired closer is not the last
// character. "[a'" gives false, because that closer is not "]".
bool ReadBracketedName(StringView written, String& name) {
  if (written.size() < 2 || written.front() != u'[') return false;
  String read;
  for (size_t i = 1; i < written.size(); ++i) {
    const WideChar c = written[i];
    if (!IsCloser(c)) {
      read += c;
    } else if (i + 1 < written.size() && IsCloser(written[i + 1])) {
      // The lexer keeps both closers of a pair; the name holds the first.
      read += c;
      ++i;
    } else {
      if (i + 1 != written.size() || c != u']') return false;
      name = std::move(read);
      return true;
    }
  }
  return false;
}
