#include "export/writers/XlsPictureObjects.h"

#include <algorithm>
#include <functional>

#include "export/writers/XlsRecords.h"

namespace {

constexpr Word kObj = 0x005D;
constexpr Word kImageData = 0x007F;
// The most data one record of a worksheet file carries.
constexpr size_t kMaxWorksheetRecordData = 2080;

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
constexpr Integer kLastRow = 16383;

// Where a length of `pixels` ends from the start of cell `first`: the cell
// and the offset into it in `units` of its size.
std::pair<Integer, Integer> Reach(Integer first, Integer pixels, Integer last, Integer units,
                                  const std::function<Integer(Integer)>& size) {
  Integer cell = first;
  while (cell < last && pixels >= size(cell)) pixels -= size(cell++);
  const Integer offset = std::min(units - 1, pixels * units / size(cell));
  return {cell, offset};
}

}  // namespace

std::string XlsPictureObjects(const std::vector<TXLSPicture>& pictures, const std::vector<Integer>& columnWidths) {
  const auto columnPixels = [&](Integer column) {
    const Integer characters = static_cast<size_t>(column) < columnWidths.size() && columnWidths[column] > 0
                                   ? columnWidths[static_cast<size_t>(column)]
                                   : kDefaultColumnCharacters;
    return characters * kCharacterPixels + kColumnMargin;
  };
  const auto rowPixels = [](Integer) { return kRowPixels; };
  std::string out;
  Word id = 0;
  for (const TXLSPicture& picture : pictures) {
    const auto [rightColumn, rightOffset] = Reach(picture.FColumn, picture.FPicture.Width(), kLastColumn, 1024, columnPixels);
    const auto [bottomRow, bottomOffset] = Reach(picture.FRow, picture.FPicture.Height(), kLastRow, 256, rowPixels);
    std::string obj;
    AppendLE32(obj, static_cast<Cardinal>(pictures.size()));
    for (Cardinal w : {Cardinal{kPictureObject}, Cardinal{++id}, Cardinal{kVisiblePrintable}}) AppendLE16(obj, w);
    for (Integer w : {picture.FColumn, 0, picture.FRow, 0, rightColumn, rightOffset, bottomRow, bottomOffset})
      AppendLE16(obj, static_cast<Cardinal>(w));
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
    AppendXlsRecord(out, kObj, obj);

    const std::span<const Byte> dib = picture.FPicture.Dib();
    std::string data;
    AppendLE16(data, kBitmapFormat);
    AppendLE16(data, kWindowsEnvironment);
    AppendLE32(data, static_cast<Cardinal>(dib.size()));
    data.append(reinterpret_cast<const char*>(dib.data()), dib.size());
    AppendXlsLongRecord(out, kImageData, data, kMaxWorksheetRecordData);
  }
  return out;
}
