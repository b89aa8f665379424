// A mapping line, as the component's Mappings and specification files hold
// it: "Destination=Source". A destination holding "=" (or starting with
// "[") is written in brackets, "]" doubled, so that every field name reads
// back whole; any other destination is written as it is, blanks included.
#pragma once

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

}  // namespace SMI
