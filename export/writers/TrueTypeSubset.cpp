/*
 * Cuts a TrueType font down to the glyphs asked for and writes it back as a complete font file.
 * TFontTables reads the table directory (of the first font when the file is a collection).
 * SubsetTrueTypeFont then keeps glyph 0 and the asked glyphs, pulling in the parts of composite
 * glyphs as it meets them. It rewrites glyf, loca and hmtx in the new glyph order and builds a
 * format 4 cmap from each character to its new number. It copies head, hhea, maxp and post with
 * their counts and formats patched, and WriteFont lays out the directory with checksums and the
 * head adjustment.
 */
#include "export/writers/TrueTypeSubset.h"

#include <algorithm>
#include <map>

#include "platform/rtl/ByteReader.h"
#include "platform/rtl/Exceptions.h"

namespace {

// The first character goes in the high byte, so a tag compares equal to the 32-bit big-endian
// value stored in the font.
constexpr Cardinal Tag(const char (&name)[5]) {
  return static_cast<Cardinal>(static_cast<Byte>(name[0])) << 24 | static_cast<Cardinal>(static_cast<Byte>(name[1])) << 16 |
         static_cast<Cardinal>(static_cast<Byte>(name[2])) << 8 | static_cast<Byte>(name[3]);
}

[[noreturn]] void NotAFont(const char16_t* why) { throw EReadError(String(u"Not a usable TrueType font: ") + why); }

// Big-endian, in place: `out` must already hold the two bytes at `at`.
void PutU16(std::string& out, size_t at, Word value) {
  out[at] = static_cast<char>(value >> 8);
  out[at + 1] = static_cast<char>(value);
}

void PutU32(std::string& out, size_t at, Cardinal value) {
  PutU16(out, at, static_cast<Word>(value >> 16));
  PutU16(out, at + 2, static_cast<Word>(value));
}

void AppendU16(std::string& out, Word value) {
  out.push_back(static_cast<char>(value >> 8));
  out.push_back(static_cast<char>(value));
}

void AppendU32(std::string& out, Cardinal value) {
  AppendU16(out, static_cast<Word>(value >> 16));
  AppendU16(out, static_cast<Word>(value));
}

// The sum of the big-endian 32-bit words, wrapping modulo 2^32; a last partial word is padded with
// zero bytes, so 5 bytes make two words, the second holding one byte and three zeros.
Cardinal CheckSum(std::string_view table) {
  Cardinal sum = 0;
  for (size_t i = 0; i < table.size(); i += 4) {
    Cardinal word = 0;
    for (size_t k = 0; k < 4; ++k) word = word << 8 | (i + k < table.size() ? static_cast<Byte>(table[i + k]) : 0u);
    sum += word;
  }
  return sum;
}

// The tables of the font, each checked to lie inside the file.
class TFontTables {
 public:
  // In a collection the four bytes after the tag are skipped, the font count is checked to be
  // nonzero, and the reader seeks to the first font's offset. Each directory record is tag,
  // checksum (skipped), offset and length, with offsets counted from the start of the file. The
  // end is checked in 64 bits, so a huge offset cannot wrap. A repeated tag keeps its last record.
  explicit TFontTables(std::span<const Byte> bytes) : FBytes(bytes) {
    TByteReader reader(bytes);
    Cardinal version = reader.U32BE();
    if (version == Tag("ttcf")) {
      reader.Skip(4);
      if (reader.U32BE() == 0) NotAFont(u"an empty collection");
      reader.Seek(reader.U32BE());
      version = reader.U32BE();
    }
    if (version != 0x00010000 && version != Tag("true")) NotAFont(u"no TrueType outlines");
    const Word count = reader.U16BE();
    reader.Skip(6);
    for (Word i = 0; i < count; ++i) {
      const Cardinal tag = reader.U32BE();
      reader.Skip(4);
      const Cardinal offset = reader.U32BE(), length = reader.U32BE();
      if (static_cast<UInt64>(offset) + length > bytes.size()) NotAFont(u"a table past the end of the file");
      FTables[tag] = bytes.subspan(offset, length);
    }
  }

  // The table, or an empty span when the font has none.
  std::span<const Byte> Find(Cardinal tag) const {
    const auto it = FTables.find(tag);
    return it != FTables.end() ? it->second : std::span<const Byte>();
  }
  // `minimum` is the number of bytes the caller reads at fixed positions; a table that is absent
  // and one that is too short raise the same error.
  std::span<const Byte> Required(Cardinal tag, size_t minimum) const {
    const std::span<const Byte> table = Find(tag);
    if (table.size() < minimum) NotAFont(u"a required table is missing or short");
    return table;
  }

 private:
  std::span<const Byte> FBytes;
  std::map<Cardinal, std::span<const Byte>> FTables;
};

// One glyph's outline bytes, and where a composite one names its parts.
struct TGlyph {
  std::span<const Byte> Data;
  std::vector<size_t> PartAt;  // offsets of the parts' glyph numbers
  std::vector<Word> Parts;
};

// A negative contour count marks a composite glyph, and the four bounding-box words (8 bytes)
// follow it. Each part is its flags, its glyph number (whose offset is recorded for renumbering),
// two arguments of 1 or 2 bytes each, then 0, 2, 4 or 8 bytes of transform. An empty or simple
// glyph has no parts.
TGlyph ReadGlyph(std::span<const Byte> data) {
  TGlyph glyph{data, {}, {}};
  if (data.empty()) return glyph;
  TByteReader reader(data);
  if (reader.I16BE() >= 0) return glyph;
  reader.Skip(8);
  constexpr Word argsAreWords = 0x0001, scale = 0x0008, moreParts = 0x0020, xyScale = 0x0040, twoByTwo = 0x0080;
  Word flags = 0;
  do {
    flags = reader.U16BE();
    glyph.PartAt.push_back(static_cast<size_t>(reader.Position()));
    glyph.Parts.push_back(reader.U16BE());
    reader.Skip((flags & argsAreWords) ? 4 : 2);
    reader.Skip((flags & scale) ? 2 : (flags & xyScale) ? 4 : (flags & twoByTwo) ? 8 : 0);
  } while (flags & moreParts);
  return glyph;
}

// The table directory and the tables, each starting on a 4-byte boundary;
// the head table's checksum adjustment makes the file's sum right.
std::string WriteFont(std::map<Cardinal, std::string>& tables) {
  // entrySelector ends as floor(log2(count)). For 10 tables it climbs 1, 2, 3 and stops when 16 >
  // 10, giving searchRange 16 << 3 = 128 and rangeShift 160 - 128 = 32.
  const Word count = static_cast<Word>(tables.size());
  Word entrySelector = 0;
  while ((2u << entrySelector) <= count) ++entrySelector;
  const Word searchRange = static_cast<Word>(16u << entrySelector);
  std::string out;
  AppendU32(out, 0x00010000);
  AppendU16(out, count);
  AppendU16(out, searchRange);
  AppendU16(out, entrySelector);
  AppendU16(out, static_cast<Word>(count * 16 - searchRange));
  // Table data starts after the 12-byte header and one 16-byte record per table. The map iterates
  // in ascending tag order, which is the order the directory needs.
  size_t offset = out.size() + 16u * count;
  size_t headAt = 0;
  for (auto& [tag, table] : tables) {
    AppendU32(out, tag);
    AppendU32(out, CheckSum(table));
    AppendU32(out, static_cast<Cardinal>(offset));
    AppendU32(out, static_cast<Cardinal>(table.size()));
    if (tag == Tag("head")) headAt = offset;
    offset += (table.size() + 3) & ~size_t{3};
  }
  for (auto& [tag, table] : tables) {
    out += table;
    out.append((4 - table.size() % 4) % 4, '\0');
  }
  // The checksum adjustment sits 8 bytes into head. SubsetTrueTypeFont zeroes it before this call,
  // so both head's own checksum and the whole-file sum are taken with it as zero.
  PutU32(out, headAt + 8, 0xB1B0AFBAu - CheckSum(out));
  return out;
}

// A character map of one Windows Unicode subtable (format 4): one segment
// per character, and the closing one.
std::string CharacterMap(const std::map<char16_t, Word>& glyphOf) {
  // Each character is a segment of its own, starting and ending on it. The closing 0xFFFF segment
  // is added unless 0xFFFF is already mapped.
  std::vector<std::pair<char16_t, Word>> segments(glyphOf.begin(), glyphOf.end());
  if (segments.empty() || segments.back().first != 0xFFFF) segments.push_back({0xFFFF, 0});
  const Word segCount = static_cast<Word>(segments.size());
  Word entrySelector = 0;
  while ((2u << entrySelector) <= segCount) ++entrySelector;
  const Word searchRange = static_cast<Word>(2u << entrySelector);
  std::string sub;
  AppendU16(sub, 4);
  // The length is 14 header bytes, 2 reserved bytes and four arrays of 2 bytes per segment: 16 + 8
  // × segCount.
  AppendU16(sub, static_cast<Word>(16 + 8 * segCount));
  AppendU16(sub, 0);
  AppendU16(sub, static_cast<Word>(2 * segCount));
  AppendU16(sub, searchRange);
  AppendU16(sub, entrySelector);
  // For 3 segments: entrySelector 1, searchRange 4, rangeShift 6 - 4 = 2.
  AppendU16(sub, static_cast<Word>(2 * segCount - searchRange));
  for (const auto& segment : segments) AppendU16(sub, segment.first);
  AppendU16(sub, 0);
  for (const auto& segment : segments) AppendU16(sub, segment.first);
  // The closing segment maps 0xFFFF to glyph 0: its delta is 1.
  for (const auto& [c, glyph] : segments)
    AppendU16(sub, c == 0xFFFF && glyph == 0 ? Word{1} : static_cast<Word>(glyph - c));
  // Every range offset is zero, so a reader takes the glyph as the character plus the delta,
  // modulo 65536.
  for (Word i = 0; i < segCount; ++i) AppendU16(sub, 0);
  std::string cmap;
  // Version 0, one subtable (platform 3, encoding 1) at offset 12: the 4-byte header plus its
  // single 8-byte record.
  AppendU16(cmap, 0);
  AppendU16(cmap, 1);
  AppendU16(cmap, 3);
  AppendU16(cmap, 1);
  AppendU32(cmap, 12);
  return cmap + sub;
}

std::string Copy(std::span<const Byte> table) { return std::string(table.begin(), table.end()); }

}  // namespace

std::string SubsetTrueTypeFont(std::span<const Byte> font, const std::vector<TGlyphOfChar>& glyphs) {
  const TFontTables tables(font);
  const std::span<const Byte> head = tables.Required(Tag("head"), 54);
  const std::span<const Byte> hhea = tables.Required(Tag("hhea"), 36);
  const std::span<const Byte> maxp = tables.Required(Tag("maxp"), 6);
  const std::span<const Byte> loca = tables.Required(Tag("loca"), 0);
  const std::span<const Byte> glyf = tables.Required(Tag("glyf"), 0);
  const std::span<const Byte> hmtx = tables.Required(Tag("hmtx"), 0);

  // indexToLocFormat is at offset 50 of head, numGlyphs at 4 of maxp, and numberOfHMetrics at 34
  // of hhea.
  TByteReader headReader(head);
  headReader.Seek(50);
  const bool longOffsets = headReader.I16BE() != 0;
  TByteReader maxpReader(maxp);
  maxpReader.Seek(4);
  const Word glyphCount = maxpReader.U16BE();
  TByteReader hheaReader(hhea);
  hheaReader.Seek(34);
  const Word metricCount = hheaReader.U16BE();
  if (glyphCount == 0 || metricCount == 0 || metricCount > glyphCount) NotAFont(u"no glyphs or metrics");

  // A glyph's outline runs from its loca entry to the next one; short offsets are stored halved,
  // hence the × 2.
  const auto outline = [&](Word glyph) {
    TByteReader reader(loca);
    reader.Seek(static_cast<UInt64>(glyph) * (longOffsets ? 4 : 2));
    const UInt64 start = longOffsets ? reader.U32BE() : UInt64{reader.U16BE()} * 2;
    const UInt64 end = longOffsets ? reader.U32BE() : UInt64{reader.U16BE()} * 2;
    if (end < start || end > glyf.size()) NotAFont(u"a glyph outside its table");
    return ReadGlyph(glyf.subspan(static_cast<size_t>(start), static_cast<size_t>(end - start)));
  };
  // A glyph past the full metrics takes the last full advance, and its left bearing is read from
  // the array of bearings that follows the pairs.
  const auto metrics = [&](Word glyph) {
    TByteReader reader(hmtx);
    Word advance = 0;
    if (glyph < metricCount) {
      reader.Seek(UInt64{glyph} * 4);
      advance = reader.U16BE();
    } else {
      reader.Seek(static_cast<UInt64>(metricCount - 1) * 4);
      advance = reader.U16BE();
      reader.Seek(UInt64{metricCount} * 4 + static_cast<UInt64>(glyph - metricCount) * 2);
    }
    return std::pair<Word, Word>(advance, reader.U16BE());
  };

  // The glyphs kept, in their new order: glyph 0 first, then the asked
  // ones and, as they are met, the parts of composite glyphs.
  std::vector<Word> kept{0};
  // -1 marks a glyph not yet kept; glyph numbers past the font's count are never kept.
  std::vector<int> newNumber(glyphCount, -1);
  newNumber[0] = 0;
  const auto keep = [&](Word glyph) {
    if (glyph >= glyphCount || newNumber[glyph] >= 0) return;
    newNumber[glyph] = static_cast<int>(kept.size());
    kept.push_back(glyph);
  };
  for (const TGlyphOfChar& entry : glyphs) keep(entry.Glyph);
  std::string glyfOut, locaOut, hmtxOut;
  // `kept` grows inside this loop, so parts of parts are reached too. The loop goes by index
  // because push_back may move the vector.
  for (size_t i = 0; i < kept.size(); ++i) {
    const TGlyph glyph = outline(kept[i]);
    for (Word part : glyph.Parts) keep(part);
    // Offsets are always written as 32 bits, which is why head's index format is set to 1 below.
    AppendU32(locaOut, static_cast<Cardinal>(glyfOut.size()));
    const size_t at = glyfOut.size();
    glyfOut.append(glyph.Data.begin(), glyph.Data.end());
    // A part the font does not have becomes glyph 0.
    for (size_t k = 0; k < glyph.Parts.size(); ++k)
      PutU16(glyfOut, at + glyph.PartAt[k],
             static_cast<Word>(glyph.Parts[k] < glyphCount ? newNumber[glyph.Parts[k]] : 0));
    // Each glyph is padded to 4 bytes, so every loca offset stays aligned.
    glyfOut.append((4 - glyfOut.size() % 4) % 4, '\0');
    const auto [advance, leftBearing] = metrics(kept[i]);
    AppendU16(hmtxOut, advance);
    AppendU16(hmtxOut, leftBearing);
  }
  // The closing loca entry ends the last glyph, giving keptCount + 1 entries in all.
  AppendU32(locaOut, static_cast<Cardinal>(glyfOut.size()));
  const Word keptCount = static_cast<Word>(kept.size());

  std::map<char16_t, Word> glyphOf;
  // Glyphs past the font's count are dropped from the map; a character listed twice keeps its last
  // glyph.
  for (const TGlyphOfChar& entry : glyphs)
    if (entry.Glyph < glyphCount) glyphOf[entry.Char] = static_cast<Word>(newNumber[entry.Glyph]);

  std::map<Cardinal, std::string> out;
  out[Tag("head")] = Copy(head);
  // The checksum adjustment is zeroed so that WriteFont can set it over the finished file.
  PutU32(out[Tag("head")], 8, 0);
  PutU16(out[Tag("head")], 50, 1);
  out[Tag("hhea")] = Copy(hhea);
  // Every kept glyph gets a full metric pair, so numberOfHMetrics equals the kept count.
  PutU16(out[Tag("hhea")], 34, keptCount);
  out[Tag("maxp")] = Copy(maxp);
  PutU16(out[Tag("maxp")], 4, keptCount);
  out[Tag("loca")] = std::move(locaOut);
  out[Tag("glyf")] = std::move(glyfOut);
  out[Tag("hmtx")] = std::move(hmtxOut);
  out[Tag("cmap")] = CharacterMap(glyphOf);
  // The hinting programs and the weight and line metrics stay.
  for (const Cardinal tag : {Tag("cvt "), Tag("fpgm"), Tag("prep"), Tag("OS/2")})
    if (const std::span<const Byte> table = tables.Find(tag); !table.empty()) out[tag] = Copy(table);
  // The glyph names are not needed: a reader finds glyphs through the map.
  std::string post(32, '\0');
  // The 32-byte post header is kept, with its format set to 3, which carries no glyph names.
  if (const std::span<const Byte> original = tables.Find(Tag("post")); original.size() >= 32)
    post = Copy(original.first(32));
  PutU32(post, 0, 0x00030000);
  out[Tag("post")] = post;
  return WriteFont(out);
}
