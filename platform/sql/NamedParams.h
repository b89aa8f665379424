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

// A parameter is ":name" (letters, digits and "_", not starting with a
// digit), or ":" and a name in double quotes (doubled inside), which may hold
// anything: :"Unit Price".
TNamedParamText ParseNamedParams(StringView sql);

// Whether the name can be written bare, as a parameter's and a column's.
bool IsPlainParamName(StringView name);
// The parameter's marker in a statement: ":name", or :"name" when the name is
// not plain.
String ParamMarker(StringView name);

// The statements of a batch, split at each ";" outside quotes and comments,
// each trimmed; empty statements are dropped. For drivers that take one
// statement at a time.
std::vector<String> SplitStatements(StringView sql);

// A part of a script that ends at a GO line, run Repeat times.
struct TScriptBatch {
  String Text;
  Integer Repeat = 1;
};

// The batches of a script, as SQL Server's tools cut it: a line that holds
// only GO (any case, blanks around it) and optionally a count of runs ends
// the batch before it; a GO inside a quoted text or name or a comment is
// text. Batches of nothing but blanks are dropped; a text without a GO line
// is one batch, as it is.
std::vector<TScriptBatch> SplitScriptBatches(StringView sql);

// The names of the "&name" macros of a text, each once, in order.
std::vector<String> MacroNames(StringView sql);
// The text with each "&name" whose value lookup gives replaced by that value;
// others stay as written.
String ExpandMacros(StringView sql, const std::function<std::optional<String>(const String&)>& lookup);
