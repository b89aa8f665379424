// Telling the encoding of 8-bit text that carries no byte-order mark: what
// a reader of a text source decides, and what a writer that adds to one
// must decide the same way so that its rows read as the rest. Every reader
// and writer asks the rule here, so one text has one answer whichever road
// it takes.
#pragma once

#include <string>
#include <string_view>

#include "platform/rtl/ByteReader.h"
#include "platform/rtl/Types.h"

// What 8-bit text is: ASCII alone (which reads alike in UTF-8 and in any
// code page that keeps ASCII), UTF-8 (valid throughout, to its last byte,
// with at least one character beyond ASCII), or text in a code page (any
// other). A text that is valid UTF-8 only in its head is in a code page:
// read as UTF-8 its later bytes would be lost.
enum class TEightBitKind { Ascii, Utf8, CodePage };

// The rule over a text read piece by piece: a character may be cut between
// two pieces.
class TEightBitSniffer {
 public:
  // findUtf8After: after the first byte that is not UTF-8, read on to the
  // end, counting the characters of UTF-8 and the other bytes (what
  // Utf8UpTo tells); else stop there.
  explicit TEightBitSniffer(bool findUtf8After = false) : FFindUtf8After(findUtf8After) {}
  // The next piece of the text. False once the text is known to be in a
  // code page (and, when asked, whether it holds UTF-8): nothing more need
  // be read.
  bool Read(std::string_view piece);
  // What the text read is, taking the last piece as its end.
  TEightBitKind Kind() const;
  // A text in a code page with characters of UTF-8 beyond ASCII, before
  // its first byte UTF-8 does not allow (or a character its end cuts), or,
  // for a sniffer that reads on, after it, at least as many as its other
  // bytes beyond ASCII: a UTF-8 text but for a few bytes, where a text
  // wholly in a code page forms a character here and there by chance. The
  // offset of its first byte that is not UTF-8, from the first byte read,
  // is set.
  bool Utf8UpTo(UInt64& offset) const;

 private:
  // The first byte that is not UTF-8, or one after it: false when nothing
  // more need be read.
  bool NotUtf8At(UInt64 offset);

  bool FFindUtf8After;
  bool FDone = false;
  // Bytes of a character the last piece cut, to be finished by the next.
  std::string FCarry;
  // The characters of UTF-8 beyond ASCII, and the bytes beyond ASCII that
  // begin none or that no character takes.
  UInt64 FWide = 0;
  UInt64 FForeign = 0;
  bool FValid = true;
  // The bytes of the pieces before the one being read, and where the first
  // byte that is not UTF-8 lies.
  UInt64 FRead = 0;
  UInt64 FInvalidAt = 0;
};

// The rule over a whole text.
TEightBitKind EightBitKind(std::string_view text);
inline bool IsUtf8Text(std::string_view text) { return EightBitKind(text) == TEightBitKind::Utf8; }

// The encoding a text is read in, from the reader's start: its byte-order
// mark (a doubled UTF-8 mark passed over as well); without one, UTF-8 when
// the whole text after it is UTF-8 by the rule above, else None (the code
// page). Leaves the reader at the first character after the mark.
TByteOrderMark ReadTextEncoding(TByteReader& reader);
// Its two steps: the mark alone, from the reader's start (the reader left
// after it); and the rule over the rest of the reader from its position
// (where the reader is left).
TByteOrderMark ReadTextMark(TByteReader& reader);
// utf8UpTo, when given, is set as TEightBitSniffer::Utf8UpTo sets it (the
// offset from the reader's position), or to -1 when that is not so.
TEightBitKind ReadEightBitKind(TByteReader& reader, Int64* utf8UpTo = nullptr);

// The code page an encoding's name stands for, as a document declares it
// ("UTF-8", "windows-1250", "ISO-8859-2", "cp1252", "IBM850", "latin1",
// "US-ASCII"; letter case ignored): CP_UTF8 for UTF-8; 0 for a name that is
// none of these, or a page this system cannot read or whose ASCII is not
// ASCII (markup declared in it would not read as written).
int CodePageOfEncodingName(StringView name);
int CodePageOfEncodingName(std::string_view name);
