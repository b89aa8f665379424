#include "export/writers/XlsPictureObjects.h"

#include <algorithm>
#include <functional>

#include "export/writers/XlsRecords.h"

namespace {


constexpr Word kPictureObject = 8;
constexpr Word kVisiblePrintable = 0x0600;
constexpr Word kBitmapFormat = 9;
constexpr Word kWindowsEnvironment = 1;

// What a reader draws a cell as, in pixels: a character of the sheet's
// default font, the margin of a column and the default row.
constexpr Integer kCharacterPixels = 6;
constexpr Integer kColumnMargin = 5;
constexpr Integer kDefaultColumnCharacters = 8;
constexpr Integer kRowPixels = 17;
constexpr Integer kLastColumn = 255;
constexpr Integer kLastWorksheetRow = 16383;
constexpr Integer kLastWorkbookRow = 65535;

// Where a length of `pixels` ends from the start of cell `first`: the cell
// and the offset into it in `units` of its size.
std::pair<Integer, Integer> Reach(Integer first, Integer pixels, Integer last, Integer units,
                                  const std::function<Integer(Integer)>& size) {
  Integer cell = first;
  while (cell < last && pixels >= size(cell)) pixels -= size(cell++);
  const Integer offset = std::min(units - 1, pixels * units / size(cell));
  return {cell, offset};
}

// A picture's anchor, as both levels give it: its cell, and the cell its
// far corner is in with the offset into that cell (in 1/1024 of the
// column's width and 1/256 of the row's height).
std::string Anchor(const TXLSPicture& picture, const std::vector<Integer>& columnWidths, Integer lastRow) {
  const auto columnPixels = [&](Integer column) {
    const Integer characters = static_cast<size_t>(column) < columnWidths.size() && columnWidths[column] > 0
                                   ? columnWidths[static_cast<size_t>(column)]
                                   : kDefaultColumnCharacters;
    return characters * kCharacterPixels + kColumnMargin;
  };
  const auto rowPixels = [](Integer) { return kRowPixels; };
  const auto [rightColumn, rightOffset] = Reach(picture.FColumn, picture.FPicture.Width(), kLastColumn, 1024, columnPixels);
  const auto [bottomRow, bottomOffset] = Reach(picture.FRow, picture.FPicture.Height(), lastRow, 256, rowPixels);
  std::string anchor;
  for (Integer w : {picture.FColumn, 0, picture.FRow, 0, rightColumn, rightOffset, bottomRow, bottomOffset})
    AppendLE16(anchor, static_cast<Cardinal>(w));
  return anchor;
}

// The header of a drawing record: version and instance, type, length.
std::string ArtHeader(Word version, Word instance, Word type, size_t length) {
  std::string header;
  AppendLE16(header, version | instance << 4);
  AppendLE16(header, type);
  AppendLE32(header, static_cast<Cardinal>(length));
  return header;
}

constexpr Word kPictureFrame = 75;  // the shape type of a picture
constexpr Cardinal kFirstShape = 0x400;

}  // namespace

std::string XlsPictureObjects(const std::vector<TXLSPicture>& pictures, const std::vector<Integer>& columnWidths) {
  std::string out;
  Word id = 0;
  for (const TXLSPicture& picture : pictures) {
    std::string obj;
    AppendLE32(obj, static_cast<Cardinal>(pictures.size()));
    for (Cardinal w : {Cardinal{kPictureObject}, Cardinal{++id}, Cardinal{kVisiblePrintable}}) AppendLE16(obj, w);
    obj += Anchor(picture, columnWidths, kLastWorksheetRow);
    AppendLE16(obj, 0);  // no macro
    AppendLE16(obj, 0);
    // No fill and no frame: the picture alone.
    obj += std::string("\x09\x41\x00\x00", 4);  // fill colours, no pattern
    obj += std::string("\x08\x05\x00\x00", 4);  // line colour, no line
    AppendLE16(obj, 0);                          // frame
    AppendLE16(obj, kBitmapFormat);
    AppendLE32(obj, 0);
    AppendLE16(obj, 0);  // no picture formula: the picture follows
    AppendLE16(obj, 0);
    AppendLE16(obj, 0);
    AppendXlsRecord(out, kXlsObj, obj);

    const std::span<const Byte> dib = picture.FPicture.Dib();
    std::string data;
    AppendLE16(data, kBitmapFormat);
    AppendLE16(data, kWindowsEnvironment);
    AppendLE32(data, static_cast<Cardinal>(dib.size()));
    data.append(reinterpret_cast<const char*>(dib.data()), dib.size());
    AppendXlsLongRecord(out, kXlsImageData, data, kXlsMostWorksheetRecordData);
  }
  return out;
}

std::string XlsWorkbookPictureDrawing(const std::vector<TXLSPicture>& pictures, const std::vector<Integer>& columnWidths) {
  if (pictures.empty()) return {};
  // Each picture's shape: which stored picture it shows, and where.
  std::vector<std::string> shapes;
  for (size_t i = 0; i < pictures.size(); ++i) {
    std::string shape = ArtHeader(2, kPictureFrame, 0xF00A, 8);
    AppendLE32(shape, kFirstShape + 1 + static_cast<Cardinal>(i));
    AppendLE32(shape, 0x0A00);  // it has an anchor and a shape type
    shape += ArtHeader(3, 1, 0xF00B, 6);
    AppendLE16(shape, 0x4104);  // the picture, by its position in the store
    AppendLE32(shape, static_cast<Cardinal>(i + 1));
    shape += ArtHeader(0, 0, 0xF010, 18);
    AppendLE16(shape, 0);  // moves and sizes with its cells
    shape += Anchor(pictures[i], columnWidths, kLastWorkbookRow);
    shape += ArtHeader(0, 0, 0xF011, 0);
    shapes.push_back(ArtHeader(0xF, 0, 0xF004, shape.size()) + shape);
  }
  // The group every shape of the sheet is in.
  std::string group = ArtHeader(1, 0, 0xF009, 16) + std::string(16, '\0');
  group += ArtHeader(2, 0, 0xF00A, 8);
  AppendLE32(group, kFirstShape);
  AppendLE32(group, 0x0005);  // the group of the sheet's shapes
  group = ArtHeader(0xF, 0, 0xF004, group.size()) + group;
  size_t shapeBytes = group.size();
  for (const std::string& shape : shapes) shapeBytes += shape.size();
  std::string head = ArtHeader(0, 1, 0xF008, 8);  // drawing 1
  AppendLE32(head, static_cast<Cardinal>(pictures.size() + 1));
  AppendLE32(head, kFirstShape + static_cast<Cardinal>(pictures.size()));
  head += ArtHeader(0xF, 0, 0xF003, shapeBytes) + group;
  head = ArtHeader(0xF, 0, 0xF002, head.size() - group.size() + shapeBytes) + head;

  std::string out;
  for (size_t i = 0; i < shapes.size(); ++i) {
    AppendXlsRecord(out, kXlsDrawing, (i == 0 ? head : std::string()) + shapes[i]);
    std::string obj;
    // The common part: a picture object, its number, locked and printed.
    for (Cardinal w : {0x0015u, 0x0012u, Cardinal{kPictureObject}, static_cast<Cardinal>(i + 1), 0x6011u}) AppendLE16(obj, w);
    obj.append(12, '\0');
    for (Cardinal w : {0x0007u, 0x0002u, Cardinal{kBitmapFormat}}) AppendLE16(obj, w);  // its format
    for (Cardinal w : {0x0008u, 0x0002u, 0x0000u}) AppendLE16(obj, w);                   // its options
    AppendLE32(obj, 0);                                                                   // the end
    AppendXlsRecord(out, kXlsObj, obj);
  }
  return out;
}
