// A T-SQL lexer: splits statement text into tokens with their character
// positions, so that editing code can cut and splice the original text
// without ever looking inside a literal, a bracketed name or a comment.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/rtl/Types.h"

enum class TSqlTokenKind : std::uint8_t {
  Name,       // identifier or dotted chain: a, dbo.[Order Details], t.*, "x"
  String,     // 'text' or N'text', quotes doubled inside
  Number,     // 12, 1.5, .5e3, 0x1F
  Param,      // :name
  Variable,   // @name, @@name
  Symbol,     // operators and punctuation: ( ) , = <> <= >= != ; . * ...
  Comment,    // -- to the end of the line, or /* ... */ (nesting allowed)
};

// 16 bytes: a statement of 20 KB has thousands of tokens, and the lookup
// combo lexes it at every keystroke.
struct TSqlToken {
  TSqlTokenKind Kind;
  std::uint32_t Start;  // index of the first character in the statement
  std::uint32_t End;    // index one past the last character
  std::int32_t Depth;   // parentheses open before the token (never negative)

  size_t Length() const { return End - Start; }
  StringView Text(StringView sql) const { return sql.substr(Start, End - Start); }
};

// All tokens of sql in order; comments are kept only when asked. An
// unterminated literal, name or comment runs to the end of the text. A
// stray ")" leaves the depth at 0. A text of 4 GiB characters or more is
// refused with EConvertError.
std::vector<TSqlToken> SqlTokenize(StringView sql, bool keepComments = false);

// True when the token is a plain one-part identifier equal to the keyword
// (upper-case ASCII) ignoring case.
bool SqlIsKeyword(StringView sql, const TSqlToken& token, StringView keyword);

// True when the token is the one-character symbol c.
bool SqlIsSymbol(StringView sql, const TSqlToken& token, char16_t c);

// Index of the ")" that closes the "(" at index open, or tokens.size() when
// the statement ends first.
size_t SqlMatchingParen(StringView sql, const std::vector<TSqlToken>& tokens, size_t open);

// True for the characters a blank stands for when statements are laid out.
inline bool SqlIsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }
