// What the XML reader and writer share: their exception and the entity
// encoding of attribute values and text.
#pragma once

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/XmlException.h"
#include "platform/rtl/Types.h"

// Replaces "&", "'", the double quote, "<" and ">" by character references
// ("&#x26;", "&#x27;", "&#x22;", "&#x3c;", "&#x3e;"). Line breaks and tabs
// become "&#13;", "&#10;" and "&#9;" so that a conforming reader does not
// turn them into blanks, and the other control characters "&#x1;"... so that
// no character is lost on the way through this reader.
String XMLEncode(StringView text);

// The position of the first character that no XML 1.0 document holds, not
// even as a reference (a control character other than TAB, LF and CR,
// U+FFFE, U+FFFF, or half of a surrogate pair), or npos: other readers
// refuse a document that has one.
size_t FirstNonXmlCharacter(StringView text);

// Decodes character references ("&#39;", "&#x3c;") to their characters in
// one pass from left to right, so a decoded "&" never starts another
// reference ("&#x26;lt;" gives "&lt;"). "&#x92;" and "&#x96;" read as "'":
// older writers put typographic apostrophes out that way. With
// decodeHTMLEntities also "&amp;", "&quot;", "&apos;", "&gt;" and "&lt;".
// Anything else, a reference to no valid character included, stays as it is.
String XMLDecode(StringView text, bool decodeHTMLEntities);
