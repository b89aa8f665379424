// Binary values as hexadecimal text: the one encoder that every writer of a
// Bytes, VarBytes or blob value as text uses (XML rowsets, exports, scripts).
#pragma once

#include <span>

#include "platform/rtl/Types.h"

// Appends two upper-case hexadecimal digits a byte ({0x0A, 0xFF} gives "0AFF").
void AppendBytesAsHex(String& out, std::span<const Byte> bytes);
// The same as a new text.
String BytesToHex(std::span<const Byte> bytes);
