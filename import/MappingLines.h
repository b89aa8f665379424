// A mapping line, as the component's Mappings and specification files hold
// it: "Destination=Source". A destination holding "=" (or starting with
// "[") is written in brackets, "]" doubled, so that every field name reads
// back whole; any other destination is written as it is, blanks included.
#pragma once

#include <vector>

#include "platform/rtl/Strings.h"

namespace SMI {

// The line that maps destination to source.
String MappingLine(StringView destination, StringView source);
// The destination of a line, exactly as written (a bracketed one without
// its brackets); a line without "=" is all destination.
String MappingDestination(StringView line);
// The source of a line: what follows the destination's "="; empty when
// there is none.
String MappingSource(StringView line);
// The destination as lines were read before names could hold "=": the text
// before the first "=", trimmed. A line written by hand or by an older
// version names its field so.
String MappingDestinationTrimmed(StringView line);

// One key of a key list ("NAME;CODE"): the text that names it, as written,
// and the index of the destination it names; -1 for a key that names none.
struct TKeyName {
  String Written;
  int Destination = -1;
};
// The keys a key list names among the destinations, in the list's order,
// compared without regard to case. A field's name may hold ";" and end in
// blanks: a key is the longest run of the list's parts from its place that
// names a destination exactly. A part that names none so is read as older
// lists meant it, between blanks ("NAME; CODE"); an empty part names no
// key.
std::vector<TKeyName> KeyListNames(StringView keys, const std::vector<String>& destinations);

}  // namespace SMI
