// Telling the encoding of 8-bit text that carries no declaration: what a
// reader of a text source decides, and what a writer that adds to one must
// decide the same way so that its rows read as the rest.
#pragma once

#include <string_view>

#include "platform/rtl/ByteReader.h"

// True when s is well-formed UTF-8 holding at least one character beyond
// ASCII: 8-bit text that says so is UTF-8, whatever the code page. With
// mayBeCut, a sequence the end of s cuts short counts as well-formed (s is
// the head of a longer text).
bool IsValidUtf8WithNonAscii(std::string_view s, bool mayBeCut = false);

// The encoding a text is read in, from the reader's start and within its
// first `limit` bytes: its byte-order mark (a doubled UTF-8 mark passed over
// as well); without one, UTF-8 when the first megabyte after it is valid
// UTF-8 holding characters beyond ASCII; else None, the ANSI code page.
// Leaves the reader at the first character after the mark. A program that
// adds to a text file decides its set by the same rule, so what it adds
// reads as the rest.
TByteOrderMark ReadTextEncoding(TByteReader& reader, UInt64 limit);
