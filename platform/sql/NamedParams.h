// Statement texts with ":name" parameters and "&name" macros, rewritten
// for ODBC. Quoted texts ('...'), quoted and bracketed names ("..." and
// [...]) and comments (-- to the end of the line, /* ... */ nested) are
// copied untouched, so a colon or ampersand inside them is never taken
// for a parameter or a macro. "::" stays as written.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "platform/rtl/Types.h"

struct TNamedParamText {
  String Text;                // the statement with a "?" for each parameter
  std::vector<String> Names;  // in order of the markers; a name used twice is there twice
};

TNamedParamText ParseNamedParams(StringView sql);

// The statements of a batch, split at each ";" outside quotes and comments,
// each trimmed; empty statements are dropped. For drivers that take one
// statement at a time.
std::vector<String> SplitStatements(StringView sql);

// The names of the "&name" macros of a text, each once, in order.
std::vector<String> MacroNames(StringView sql);
// The text with each "&name" whose value lookup gives replaced by that value;
// others stay as written.
String ExpandMacros(StringView sql, const std::function<std::optional<String>(const String&)>& lookup);
