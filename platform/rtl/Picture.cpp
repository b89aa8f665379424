/*
 * Turns a graphic field's bytes into a bottom-up DIB with a 40-byte info header, and writes that
 * DIB back out as a BMP file, a placeable metafile or 24-bit RGB samples. DetectGraphicKind looks
 * past any Paradox graphic header at the signature. FromBytes accepts only bitmaps: it reads the
 * file header and an info header of any known size, checks size, bit count and compression, and
 * rebuilds the colour table and rows. FromBytes and FromPixels both store that normalised DIB, so
 * BmpFile, Metafile and Rgb24 can find the table and the bits from the 40-byte header alone.
 */
#include "platform/rtl/Picture.h"

#include <algorithm>
#include <cstring>

#include "platform/rtl/ByteReader.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"

namespace {

// The size of the info header in every DIB built here, whatever header the input had; Rgb24 relies
// on it to find the table.
constexpr Cardinal kInfoHeaderSize = 40;
// Compression codes of the info header: uncompressed, and 16- or 32-bit pixels with explicit
// colour masks.
constexpr Cardinal kBiRgb = 0;
constexpr Cardinal kBiBitFields = 3;
// Far above any picture a table cell holds; keeps sizes computed from a
// header within range before they are checked against the data.
constexpr UInt64 kMaxPixels = UInt64{1} << 28;

// The reason is appended to a fixed message, e.g. "Bitmap image is not valid: planes is not 1".
[[noreturn]] void InvalidBitmap(const char* why) {
  throw EInvalidGraphic(u"Bitmap image is not valid: " + StrFromAscii(why));
}

// The read-failure handler given to each TByteReader in this file, so a read past the end becomes
// an EInvalidGraphic that names the data's size.
[[noreturn]] void RaiseBitmapRead(const TByteReader& reader, size_t wanted) {
  (void)wanted;
  throw EInvalidGraphic(u"Bitmap image is not valid: it ends at byte " + IntToStr(static_cast<Int64>(reader.Size())));
}

// Little-endian stores into a buffer that is already sized; they do not grow it.
void PutU16(std::vector<Byte>& out, size_t at, Word v) {
  out[at] = static_cast<Byte>(v);
  out[at + 1] = static_cast<Byte>(v >> 8);
}
void PutU32(std::vector<Byte>& out, size_t at, Cardinal v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<Byte>(v >> (8 * i));
}
// The little-endian word at `at`; a word past the end raises.
Cardinal GetU32(std::span<const Byte> in, size_t at) {
  TByteReader r(in, RaiseBitmapRead);
  r.Seek(at);
  return r.U32();
}

// Row size in bytes, padded to a multiple of four: a width of 3 at 24 bits gives (72 + 31) / 32 *
// 4 = 12 bytes.
size_t Stride(Integer width, Word bitCount) { return ((static_cast<size_t>(width) * bitCount + 31) / 32) * 4; }

// A 40-byte info header of a bottom-up DIB.
std::vector<Byte> InfoHeader(Integer width, Integer height, Word bitCount, Cardinal compression, Cardinal colors,
                             size_t imageSize) {
  // Zero-filled, so the important-colours field at offset 36 stays 0.
  std::vector<Byte> h(kInfoHeaderSize, 0);
  PutU32(h, 0, kInfoHeaderSize);
  PutU32(h, 4, static_cast<Cardinal>(width));
  PutU32(h, 8, static_cast<Cardinal>(height));
  PutU16(h, 12, 1);
  PutU16(h, 14, bitCount);
  PutU32(h, 16, compression);
  PutU32(h, 20, static_cast<Cardinal>(imageSize));
  PutU32(h, 24, 3780);  // 96 pixels per inch
  PutU32(h, 28, 3780);
  PutU32(h, 32, colors);
  return h;
}

// Strips the graphic header that Paradox tables put before a bitmap: a
// count of 1, the type 0x0100 and the size of what follows.
std::span<const Byte> WithoutGraphicHeader(std::span<const Byte> bytes) {
  // The declared size must fit in the bytes after the eight-byte header. The length test comes
  // first, so the subtraction cannot wrap. Bytes without that header come back unchanged.
  if (bytes.size() >= 8 && bytes[0] == 1 && bytes[1] == 0 && bytes[2] == 0 && bytes[3] == 1 &&
      GetU32(bytes, 4) <= bytes.size() - 8)
    return bytes.subspan(8);
  return bytes;
}

// The sizes of the known info headers, from the 12-byte oldest one to 124 bytes; a bare DIB is
// recognised by its first word being one of them.
bool IsInfoHeaderSize(Cardinal size) {
  return size == 12 || size == 40 || size == 52 || size == 56 || size == 64 || size == 108 || size == 124;
}

}  // namespace

// Signatures are tried in a fixed order. The bare-DIB test is last, so every signature above wins
// over a first word that only happens to equal a header size.
TGraphicKind DetectGraphicKind(std::span<const Byte> bytes) {
  bytes = WithoutGraphicHeader(bytes);
  auto starts = [&](std::initializer_list<Byte> sig) {
    return bytes.size() >= sig.size() && std::equal(sig.begin(), sig.end(), bytes.begin());
  };
  if (starts({'B', 'M'})) return TGraphicKind::gkBitmap;
  if (starts({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A})) return TGraphicKind::gkPng;
  if (starts({0xFF, 0xD8, 0xFF})) return TGraphicKind::gkJpeg;
  if (starts({'G', 'I', 'F', '8'})) return TGraphicKind::gkGif;
  if (starts({0xD7, 0xCD, 0xC6, 0x9A})) return TGraphicKind::gkMetafile;
  // An enhanced metafile starts with record type 1 and carries its signature at byte 40.
  if (bytes.size() >= 44 && GetU32(bytes, 0) == 1 && bytes[40] == ' ' && bytes[41] == 'E' && bytes[42] == 'M' &&
      bytes[43] == 'F')
    return TGraphicKind::gkEnhMetafile;
  if (starts({0, 0, 1, 0})) return TGraphicKind::gkIcon;
  if (bytes.size() >= 4 && IsInfoHeaderSize(GetU32(bytes, 0))) return TGraphicKind::gkBitmap;
  return TGraphicKind::gkUnknown;
}

String GraphicFileExtension(TGraphicKind kind) {
  switch (kind) {
    case TGraphicKind::gkEnhMetafile: return u".emf";
    case TGraphicKind::gkMetafile: return u".wmf";
    case TGraphicKind::gkIcon: return u".ico";
    default: return u".bmp";
  }
}

TPicture TPicture::FromBytes(std::span<const Byte> bytes) {
  const TGraphicKind kind = DetectGraphicKind(bytes);
  switch (kind) {
    case TGraphicKind::gkBitmap: break;
    case TGraphicKind::gkPng: throw EInvalidGraphic(u"PNG pictures are not supported; store the picture as a bitmap (BMP)");
    case TGraphicKind::gkJpeg:
      throw EInvalidGraphic(u"JPEG pictures are not supported; store the picture as a bitmap (BMP)");
    case TGraphicKind::gkUnknown:
      throw EInvalidGraphic(bytes.empty() ? u"The picture is empty" : u"Unknown picture format");
    default: throw EInvalidGraphic(u"Only bitmap (BMP) pictures are supported");
  }
  // DetectGraphicKind stripped the graphic header only for its own test; it is stripped again here
  // so that reading starts at the BMP or the DIB itself.
  bytes = WithoutGraphicHeader(bytes);
  TByteReader r(bytes, RaiseBitmapRead);
  Cardinal bitsOffset = 0;  // from the start of `bytes`; 0: right after the colour table
  // A gkBitmap result guarantees at least two bytes here. A file header gives the bits' offset at
  // byte 10; a bare DIB starts with its info header and leaves the offset at 0.
  if (bytes[0] == 'B' && bytes[1] == 'M') {
    r.Skip(10);
    bitsOffset = r.U32();
  }
  const UInt64 headerStart = r.Position();
  const Cardinal headerSize = r.U32();
  if (!IsInfoHeaderSize(headerSize)) InvalidBitmap("unknown header size");
  Integer width = 0, height = 0;
  Word planes = 0, bitCount = 0;
  Cardinal compression = kBiRgb, colorsUsed = 0;
  // The 12-byte header has 16-bit width and height and no compression or colour count, so those
  // fields keep uncompressed and 0.
  if (headerSize == 12) {
    width = r.U16();
    height = r.I16();
    planes = r.U16();
    bitCount = r.U16();
  } else {
    width = r.I32();
    height = r.I32();
    planes = r.U16();
    bitCount = r.U16();
    compression = r.U32();
    r.Skip(12);  // image size, resolution
    colorsUsed = r.U32();
  }
  // Skips whatever a larger header holds beyond the fields read; e.g. a 124-byte header in a file
  // moves the reader from 14 to 138.
  r.Seek(headerStart + headerSize);
  if (planes != 1) InvalidBitmap("planes is not 1");
  // INT32_MIN is refused because it has no positive counterpart to flip to.
  if (width <= 0 || height == 0 || height == INT32_MIN) InvalidBitmap("bad size");
  // A negative height means the rows are stored top row first. The DIB built here is always
  // bottom-up, so such rows are reversed on copy.
  const bool topDown = height < 0;
  if (topDown) height = -height;
  // Checked before any size is computed from the header: 2^28 pixels at 32 bits is 2^30 bytes.
  if (static_cast<UInt64>(width) * static_cast<UInt64>(height) > kMaxPixels) InvalidBitmap("too large");
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
    InvalidBitmap("unsupported bit count");
  // Bit fields are accepted only at 16 or 32 bits; every other picture must be uncompressed.
  if (compression == kBiBitFields ? (bitCount != 16 && bitCount != 32) : compression != kBiRgb)
    InvalidBitmap("compressed bitmaps are not supported");

  TPicture p;
  p.FWidth = width;
  p.FHeight = height;
  p.FBitCount = bitCount;
  // Colour masks (bit fields) and the colour table, as RGBQUADs.
  std::vector<Byte> table;
  if (compression == kBiBitFields) {
    // With a 40-byte header, the three masks follow it in the data; larger headers hold them at
    // bytes 40 to 51 of the header itself.
    if (headerSize == kInfoHeaderSize) {
      auto masks = r.Bytes(12);
      table.assign(masks.begin(), masks.end());
    } else {  // the masks are inside the larger header
      table.resize(12);
      std::memcpy(table.data(), bytes.data() + headerStart + 40, 12);
    }
  } else if (bitCount <= 8) {
    // 2, 16 or 256 entries at most, for 1, 4 or 8 bits.
    const Cardinal maxColors = 1u << bitCount;
    // Entries after the 12-byte header are three bytes each; the others are four bytes, whose
    // fourth byte is dropped and written back as 0.
    const size_t entrySize = headerSize == 12 ? 3 : 4;
    // A count above what the bit count allows is clamped, e.g. 300 colours at 8 bits give 256.
    Cardinal colors = colorsUsed == 0 || colorsUsed > maxColors ? maxColors : colorsUsed;
    // Without a count (always so in the oldest header) a file's bits offset
    // tells how many entries the table holds.
    if (colorsUsed == 0 && bitsOffset > r.Position())
      colors = static_cast<Cardinal>(std::min<UInt64>(colors, (bitsOffset - r.Position()) / entrySize));
    // Entries are kept as 4-byte quads. For example, a 12-byte header at offset 14 with bits at 74
    // yields (74 - 26) / 3 = 16 entries read.
    table.resize(size_t{colors} * 4, 0);
    for (Cardinal i = 0; i < colors; ++i) {
      auto entry = r.Bytes(entrySize);
      std::memcpy(&table[i * 4], entry.data(), 3);
    }
    // A count of 0 in the header means a full table, so a file that holds no
    // entries is kept with a full table of black: what its pixels show, and
    // a header that reads back the same.
    if (colors == 0) {
      colors = maxColors;
      table.assign(size_t{colors} * 4, 0);
    }
    // The count written to the new header is the number of entries actually kept.
    colorsUsed = colors;
  }
  // With no file header, the bits follow the table directly, where the reader already is.
  if (bitsOffset != 0) r.Seek(bitsOffset);
  const size_t stride = Stride(width, bitCount);
  const size_t imageSize = stride * static_cast<size_t>(height);
  // Raises through RaiseBitmapRead when the data is shorter than the padded rows need.
  auto bits = r.Bytes(imageSize);

  // A colour count is written only for palette pictures; for bit-field pictures the three masks
  // form the table and the count stays 0.
  p.FDib = InfoHeader(width, height, bitCount, compression, bitCount <= 8 ? colorsUsed : 0, imageSize);
  p.FDib.insert(p.FDib.end(), table.begin(), table.end());
  const size_t bitsAt = p.FDib.size();
  p.FDib.resize(bitsAt + imageSize);
  if (!topDown) {
    std::memcpy(p.FDib.data() + bitsAt, bits.data(), imageSize);
  } else {
    // Source row y goes to row height - 1 - y; with 3 rows, the first becomes the last.
    for (Integer y = 0; y < height; ++y)
      std::memcpy(p.FDib.data() + bitsAt + static_cast<size_t>(height - 1 - y) * stride,
                  bits.data() + static_cast<size_t>(y) * stride, stride);
  }
  return p;
}

// Pixels arrive as 0x00RRGGBB and are stored blue, green, red, with rows bottom-up; padding bytes
// stay 0 from the resize.
TPicture TPicture::FromPixels(Integer width, Integer height, std::span<const Cardinal> rgb) {
  if (width <= 0 || height <= 0 || rgb.size() != static_cast<size_t>(width) * static_cast<size_t>(height))
    throw EInvalidGraphic(u"Bitmap image is not valid: the pixels do not match the size");
  TPicture p;
  p.FWidth = width;
  p.FHeight = height;
  p.FBitCount = 24;
  const size_t stride = Stride(width, 24);
  p.FDib = InfoHeader(width, height, 24, kBiRgb, 0, stride * static_cast<size_t>(height));
  const size_t bitsAt = p.FDib.size();
  p.FDib.resize(bitsAt + stride * static_cast<size_t>(height), 0);
  for (Integer y = 0; y < height; ++y) {
    Byte* row = p.FDib.data() + bitsAt + static_cast<size_t>(height - 1 - y) * stride;
    for (Integer x = 0; x < width; ++x) {
      const Cardinal c = rgb[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
      row[x * 3] = static_cast<Byte>(c);
      row[x * 3 + 1] = static_cast<Byte>(c >> 8);
      row[x * 3 + 2] = static_cast<Byte>(c >> 16);
    }
  }
  return p;
}

std::vector<Byte> TPicture::BmpFile() const {
  // The size and offset fields are derived from the DIB. The offset is 14 plus everything before
  // the bits, e.g. 14 + 40 + 1024 = 1078 for an 8-bit picture with 256 colours.
  std::vector<Byte> out(14 + FDib.size(), 0);
  out[0] = 'B';
  out[1] = 'M';
  PutU32(out, 2, static_cast<Cardinal>(14 + FDib.size()));
  const size_t imageSize = Stride(FWidth, FBitCount) * static_cast<size_t>(FHeight);
  PutU32(out, 10, static_cast<Cardinal>(14 + FDib.size() - imageSize));
  if (!FDib.empty()) std::memcpy(out.data() + 14, FDib.data(), FDib.size());
  return out;
}

std::vector<Byte> TPicture::Metafile(Word unitsPerInch) const {
  // The placeable header and the records hold 16-bit coordinates, hence the 0x7FFF limit.
  if (Empty() || FWidth > 0x7FFF || FHeight > 0x7FFF) return {};
  std::vector<Byte> out;
  const auto word = [&out](Cardinal value) {
    out.push_back(static_cast<Byte>(value));
    out.push_back(static_cast<Byte>(value >> 8));
  };
  const auto dword = [&](Cardinal value) {
    word(value & 0xFFFF);
    word(value >> 16);
  };
  const Cardinal width = static_cast<Cardinal>(FWidth), height = static_cast<Cardinal>(FHeight);
  // The placeable header: key, no handle, the bounding box, the units per
  // inch, reserved, and the XOR of its first ten words.
  dword(0x9AC6CDD7);
  // After the key come the handle 0, then left 0, top 0, right width, bottom height, and the units
  // per inch.
  for (const Cardinal value : {0u, 0u, 0u, width, height, Cardinal{unitsPerInch}}) word(value);
  dword(0);
  Word checksum = 0;
  // The first ten words are the 20 bytes written so far: key, handle, box, units and reserved.
  for (size_t i = 0; i < 20; i += 2) checksum ^= static_cast<Word>(out[i] | out[i + 1] << 8);
  word(checksum);
  // The records, each counted in 16-bit words: window origin and extent,
  // the bitmap stretched onto the whole window (SRCCOPY, RGB colours), end.
  const Cardinal stretch = 14 + static_cast<Cardinal>((FDib.size() + 1) / 2);
  // Two 5-word window records, the stretch record and the 3-word end record.
  const Cardinal records = 5 + 5 + stretch + 3;
  // Metafile header: type 1, a header size of 9 words and version 0x0300, then the whole size in
  // words, header included.
  for (const Cardinal value : {1u, 9u, 0x0300u}) word(value);
  dword(9 + records);
  word(0);  // no objects
  dword(stretch);  // the largest record
  word(0);
  const auto record = [&](Cardinal size, Word function, std::initializer_list<Cardinal> words) {
    dword(size);
    word(function);
    for (const Cardinal value : words) word(value);
  };
  record(5, 0x020B, {0, 0});            // SetWindowOrg (y, x)
  record(5, 0x020C, {height, width});   // SetWindowExt (y, x)
  // Parameters in reverse order: the raster operation 0x00CC0020 with its low word first, colour
  // use 0, then source height, width, y, x, then destination height, width, y, x.
  record(stretch, 0x0F43, {0x0020, 0x00CC, 0, height, width, 0, 0, height, width, 0, 0});
  out.insert(out.end(), FDib.begin(), FDib.end());
  // Pads the DIB to whole words, matching the count in stretch.
  if (FDib.size() % 2 != 0) out.push_back(0);
  record(3, 0x0000, {});  // end
  return out;
}

void TPicture::SaveToStream(TStream& stream) const {
  const std::vector<Byte> file = BmpFile();
  stream.WriteBuffer(file.data(), static_cast<Int64>(file.size()));
}

void TPicture::SaveToFile(const String& fileName) const {
  // Commit runs only after the whole stream is written; if SaveToStream raises, it is not reached.
  TSafeFileWriter writer(fileName);
  SaveToStream(writer.Stream());
  writer.Commit();
}

std::vector<Byte> TPicture::Rgb24() const {
  // An empty picture has width 0 and gives an empty vector.
  std::vector<Byte> out(static_cast<size_t>(FWidth) * static_cast<size_t>(FHeight) * 3);
  if (FDib.empty()) return out;
  const std::span<const Byte> dib(FDib);
  const Cardinal compression = GetU32(dib, 16);
  const size_t stride = Stride(FWidth, FBitCount);
  // The table size is what remains between the 40-byte header and the bits, whose size is
  // recomputed from width, height and bit count.
  const size_t tableSize = FDib.size() - kInfoHeaderSize - stride * static_cast<size_t>(FHeight);
  const Byte* table = FDib.data() + kInfoHeaderSize;
  const Byte* bits = table + tableSize;
  // Bit-field masks: default 5-5-5 for 16 bits, 8-8-8 for 32.
  Cardinal masks[3] = {0x7C00, 0x03E0, 0x001F};
  if (FBitCount == 32) masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
  // Bit-field pictures carry their own masks as the first 12 table bytes.
  if (compression == kBiBitFields)
    for (int i = 0; i < 3; ++i) masks[i] = GetU32(dib, kInfoHeaderSize + 4 * i);
  // Scales a masked channel to 0..255. For 5-bit green under 0x03E0: shift 5, m = 31, so a value
  // of 31 gives 255 and 16 gives 131.
  auto channel = [](Cardinal v, Cardinal mask) -> Byte {
    if (mask == 0) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    const Cardinal m = mask >> shift;
    return static_cast<Byte>(((v >> shift) & m) * 255 / m);
  };
  // The palette size in entries; indices beyond it show black.
  const size_t colors = FBitCount <= 8 ? tableSize / 4 : 0;
  for (Integer y = 0; y < FHeight; ++y) {
    // Rows are stored bottom-up, so output row y reads stored row height - 1 - y.
    const Byte* row = bits + static_cast<size_t>(FHeight - 1 - y) * stride;
    Byte* o = out.data() + static_cast<size_t>(y) * static_cast<size_t>(FWidth) * 3;
    // 16- and 32-bit pixels are read in turn from the row.
    TByteReader pixels(row, stride, RaiseBitmapRead);
    for (Integer x = 0; x < FWidth; ++x, o += 3) {
      if (FBitCount <= 8) {
        const size_t bit = static_cast<size_t>(x) * FBitCount;
        // Pixels pack from the top bit of each byte. At 4 bits, x = 3 starts at bit 12, so it is
        // byte 1 shifted right by 8 - 4 - 4 = 0 and masked with 0xF.
        const size_t index = (row[bit / 8] >> (8 - FBitCount - bit % 8)) & ((1u << FBitCount) - 1);
        if (index < colors) {
          // Table entries hold blue, green, red, so they are swapped into red, green, blue.
          o[0] = table[index * 4 + 2];
          o[1] = table[index * 4 + 1];
          o[2] = table[index * 4];
        } else {
          o[0] = o[1] = o[2] = 0;
        }
      } else if (FBitCount == 24) {
        // 24-bit pixels are stored blue, green, red and are swapped the same way.
        o[0] = row[x * 3 + 2];
        o[1] = row[x * 3 + 1];
        o[2] = row[x * 3];
      } else {
        // Little-endian values are read across the row in order; without masks, 16 bits use the
        // default 5-5-5 layout.
        const Cardinal v = FBitCount == 16 ? pixels.U16() : pixels.U32();
        for (int i = 0; i < 3; ++i) o[i] = channel(v, masks[i]);
      }
    }
  }
  return out;
}
