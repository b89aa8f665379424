// The room a sized text field has for a value, measured in the field's own
// units: bytes of the ANSI code page for an 8-bit string field, UTF-16 units
// for a wide one. The import measures and cuts a text itself before it is
// written, so every cut is counted and reported, whatever the field would
// do with a text too long for it. (Defined with the value conversion.)
#pragma once

#include <cstdint>

#include "platform/rtl/Types.h"

class TField;

struct TTextRoom {
  size_t Size = 0;  // 0: not a sized text field, anything fits
  bool Ansi = false;  // in the ANSI code page: an 8-bit text or memo field
  // A text of no more UTF-16 units fits whatever its characters.
  size_t Sure = SIZE_MAX;
};

TTextRoom TextRoomOf(const TField& field);
// Whether text fits the room; most texts are answered by their length.
bool TextFitsMeasured(const TTextRoom& room, StringView text);
inline bool TextFits(const TTextRoom& room, StringView text) {
  return text.size() <= room.Sure || TextFitsMeasured(room, text);
}
// The longest start of text that fits the room, never ending inside a
// character (a surrogate pair, a character of several bytes).
String CutToRoom(const TTextRoom& room, StringView text);
// The length of that start.
size_t FittingLength(const TTextRoom& room, StringView text);
