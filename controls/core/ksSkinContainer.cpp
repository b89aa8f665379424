/*
 * Writes and reads a binary container of named colours. It holds a six-byte tag, a 16-bit version
 * and a 16-bit entry count, then for each entry a length byte, the name's bytes and a 32-bit
 * colour; the writer puts every number low byte first. Reading checks each field and fills a
 * scratch copy, so the caller's data changes only when the whole blob reads. Every format error,
 * including running out of bytes, ends as a false result with its message.
 */
#include "controls/core/ksSkinContainer.h"

#include <algorithm>
#include <cstring>

#include "platform/rtl/ByteReader.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"

namespace {

constexpr char Magic[] = "FVSKIN";
constexpr size_t MagicSize = 6;
constexpr Word Version = 1;
constexpr size_t MaxNameLength = 64;

struct ESkinFormat : Exception {
  using Exception::Exception;
};

// This is passed to the reader as its handler for short input, so a blob that ends early raises
// ESkinFormat and is caught like the other format errors.
[[noreturn]] void RaiseShort(const TByteReader& reader, size_t wanted) {
  throw ESkinFormat(u"The skin ends early: " + IntToStr(Int64(wanted)) + u" bytes wanted at offset " +
                    IntToStr(Int64(reader.Position())));
}

bool IsNameChar(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

void PutU16(std::string& out, Word value) {
  out += char(value & 0xFF);
  out += char(value >> 8);
}

}  // namespace

TColor TksSkinData::ColorOf(std::string_view name) const {
  // The search runs from the end, so the later entry of a repeated name wins; an unknown name
  // gives clNone.
  for (auto it = Colors.rbegin(); it != Colors.rend(); ++it) {
    if (it->Name == name) return it->Color;
  }
  return clNone;
}

std::string WriteSkinContainer(const TksSkinData& skin) {
  std::string out(Magic, MagicSize);
  PutU16(out, Version);
  PutU16(out, Word(skin.Colors.size()));
  for (const TksSkinColor& color : skin.Colors) {
    // The length takes one byte; reading accepts only 1 to 64.
    out += char(color.Name.size());
    out += color.Name;
    // The colour is written low byte first: 0x123456 is written as 56 34 12 00.
    for (int shift = 0; shift < 32; shift += 8) out += char((color.Color >> shift) & 0xFF);
  }
  return out;
}

bool TryReadSkinContainer(std::span<const Byte> blob, TksSkinData& skin, String* reason) {
  try {
    TByteReader reader(blob, RaiseShort);
    // Only the six tag characters are compared, not Magic's terminating zero.
    if (std::memcmp(reader.Bytes(MagicSize).data(), Magic, MagicSize) != 0) throw ESkinFormat(u"Not a skin container");
    if (reader.U16() != Version) throw ESkinFormat(u"Unknown skin container version");
    const Word count = reader.U16();
    // Entries collect here, so a failure partway through leaves skin as it was.
    TksSkinData read;
    for (Word i = 0; i < count; ++i) {
      const size_t length = reader.U8();
      if (length == 0 || length > MaxNameLength) {
        throw ESkinFormat(u"Skin entry " + IntToStr(i) + u": name length " + IntToStr(Int64(length)) + u" out of range");
      }
      AnsiString name = reader.Ansi(length);
      if (!std::all_of(name.begin(), name.end(), IsNameChar)) {
        throw ESkinFormat(u"Skin entry " + IntToStr(i) + u": the name holds other than letters and digits");
      }
      const Cardinal color = reader.U32();
      // Only the low 24 bits may be set; 0x01000000 is refused.
      if (color > 0xFFFFFF) throw ESkinFormat(u"Skin entry " + IntToStr(i) + u": colour out of range");
      read.Colors.push_back({std::move(name), TColor(color)});
    }
    // The blob must end exactly after its last entry.
    if (!reader.AtEnd()) throw ESkinFormat(u"Bytes follow the skin's last entry");
    skin = std::move(read);
    return true;
  } catch (const ESkinFormat& e) {
    // reason may be null when the caller wants only the result.
    if (reason) *reason = e.Message();
    return false;
  }
}
