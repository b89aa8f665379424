// The XML writer's exception (the reader's too) and its entity encoding of
// attribute values and text.
#pragma once

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/XmlException.h"
#include "platform/rtl/Types.h"

// Replaces "&", "'", the double quote, "<" and ">" by character references
// ("&#x26;", "&#x27;", "&#x22;", "&#x3c;", "&#x3e;"). Line breaks and tabs
// become "&#13;", "&#10;" and "&#9;" so that a conforming reader does not
// turn them into blanks, and the other control characters "&#x1;"..., which
// no XML 1.0 reader takes: a writer whose output is read back refuses them
// first (FirstNonXmlCharacter).
String XMLEncode(StringView text);

// The position of the first character that no XML 1.0 document holds, not
// even as a reference (a control character other than TAB, LF and CR,
// U+FFFE, U+FFFF, or half of a surrogate pair), or npos: other readers
// refuse a document that has one.
size_t FirstNonXmlCharacter(StringView text);
