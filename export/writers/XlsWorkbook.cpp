#include "export/writers/XlsWorkbook.h"

#include <algorithm>
#include <unordered_map>

#include "platform/win/CompoundFileWriter.h"
#include "export/writers/TemporaryFile.h"
#include "platform/rtl/ByteReader.h"
#include "platform/rtl/ByteWriting.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"

namespace {

// Worksheet records the XLS writer collects a sheet in.
constexpr Word kDimensions = 0x0200;
constexpr Word kColWidth = 0x0024;
constexpr Word kBlank = 0x0201;
constexpr Word kNumber = 0x0203;
constexpr Word kLabel = 0x0204;
constexpr Word kBoolErr = 0x0205;
// Records of the workbook level.
constexpr Word kBof = 0x0809;
constexpr Word kEof = 0x000A;
constexpr Word kCodePage = 0x0042;
constexpr Word kWindow1 = 0x003D;
constexpr Word kFont = 0x0031;
constexpr Word kFormat = 0x041E;
constexpr Word kXF = 0x00E0;
constexpr Word kStyle = 0x0293;
constexpr Word kCountry = 0x008C;
constexpr Word kBoundSheet = 0x0085;
constexpr Word kDrawingGroup = 0x00EB;
constexpr Word kSst = 0x00FC;
constexpr Word kExtSst = 0x00FF;
constexpr Word kContinue = 0x003C;
constexpr Word kHeader = 0x0014;
constexpr Word kFooter = 0x0015;
constexpr Word kColInfo = 0x007D;
constexpr Word kLabelSst = 0x00FD;
constexpr Word kWindow2 = 0x023E;
// The most data one record carries; longer data goes on in CONTINUE records.
constexpr size_t kMaxRecordData = 8224;
// The fixed style entries and the default cell entry before the cells' own.
constexpr int kFixedXFCount = 16;
constexpr Cardinal kCodePageUtf16 = 1200;

void Record(std::string& out, Word id, std::string_view data) {
  AppendLE16(out, id);
  AppendLE16(out, static_cast<Cardinal>(data.size()));
  out.append(data);
}

// Data longer than a record holds, in the record and CONTINUE records.
void LongRecord(std::string& out, Word id, std::string_view data) {
  do {
    const size_t size = std::min(kMaxRecordData, data.size());
    Record(out, id, data.substr(0, size));
    data.remove_prefix(size);
    id = kContinue;
  } while (!data.empty());
}

// A text with its length in `lengthBytes` bytes and its option byte: one
// byte a character when every character fits in one, else UTF-16.
void AppendText(std::string& out, StringView text, int lengthBytes) {
  if (lengthBytes == 1)
    out += static_cast<char>(text.size());
  else
    AppendLE16(out, static_cast<Cardinal>(text.size()));
  const bool wide = std::any_of(text.begin(), text.end(), [](char16_t c) { return c > 0xFF; });
  out += static_cast<char>(wide ? 1 : 0);
  for (char16_t c : text) {
    if (wide)
      AppendLE16(out, c);
    else
      out += static_cast<char>(c);
  }
}

void Bof(std::string& out, Word type) {
  std::string data;
  for (Cardinal w : {0x0600u, static_cast<Cardinal>(type), 0x0DBBu, 0x07CCu}) AppendLE16(data, w);
  AppendLE32(data, 0);
  AppendLE32(data, 6);  // the lowest level that reads the file
  Record(out, kBof, data);
}

std::string Words(std::initializer_list<Cardinal> words) {
  std::string data;
  for (Cardinal w : words) AppendLE16(data, w);
  return data;
}

// A format entry of 20 bytes.
std::string XF(Word font, Word numFormat, bool style, Byte alignment, Byte usedAttributes, Integer fill) {
  std::string data;
  AppendLE16(data, font);
  AppendLE16(data, numFormat);
  AppendLE16(data, style ? 0xFFF5 : 0x0001);  // locked; a style, or a cell of style 0
  data += static_cast<char>(alignment | 0x20);   // bottom vertical alignment
  data += '\0';                                  // rotation
  data += '\0';                                  // indent
  data += static_cast<char>(usedAttributes);
  AppendLE32(data, 0);  // no borders
  AppendLE32(data, fill >= 0 ? 1u << 26 : 0u);
  AppendLE16(data, (fill >= 0 ? static_cast<Cardinal>(fill) : 0x40u) | (0x41u << 7));
  return data;
}

// A sheet's cells at the workbook level, with its shared strings.
struct TSheetCells {
  std::unique_ptr<TStream> Records;
  std::vector<std::string> Strings;  // 8-bit texts, in order of first use
  Cardinal Labels = 0;
  std::vector<std::string> ColumnInfo;
  Cardinal FirstRow = 0, LastRow = 0;  // LastRow one past the last
  Word FirstColumn = 0, LastColumn = 0;
};

TSheetCells ConvertSheet(TStream& from) {
  TSheetCells sheet;
  sheet.Records = CreatePartStream(from.Size() > (Int64{1} << 22));
  std::unordered_map<std::string, Cardinal> index;
  index.reserve(static_cast<size_t>(from.Size() / 64));
  std::string block;
  bool any = false;
  Cardinal firstRow = 0, lastRow = 0;
  Word firstColumn = 0, lastColumn = 0;
  from.SetPosition(0);
  TByteReader in(from);
  while (!in.AtEnd()) {
    const Word id = in.U16();
    TByteReader data = in.Sub(in.U16());
    if (id == kDimensions) continue;  // written again from the cells
    if (id == kColWidth) {
      const Byte first = data.U8(), last = data.U8();
      sheet.ColumnInfo.push_back(Words({first, last, data.U16(), kFixedXFCount - 1, 0, 0}));
      continue;
    }
    if (id != kBlank && id != kNumber && id != kLabel && id != kBoolErr)
      throw EWriteError(Format(u"A sheet record %d has no form in a workbook", {Integer(id)}));
    const Word row = data.U16(), column = data.U16();
    if (!any || row < firstRow) firstRow = row;
    if (!any || column < firstColumn) firstColumn = column;
    lastRow = std::max<Cardinal>(lastRow, row);
    lastColumn = std::max(lastColumn, column);
    any = true;
    if (id == kLabel) {
      const Word xf = data.U16();
      std::string text(data.Ansi(data.U16()));
      const auto [at, added] = index.try_emplace(std::move(text), static_cast<Cardinal>(sheet.Strings.size()));
      if (added) sheet.Strings.push_back(at->first);
      ++sheet.Labels;
      for (Cardinal w : {Cardinal{kLabelSst}, 10u, Cardinal{row}, Cardinal{column}, Cardinal{xf}}) AppendLE16(block, w);
      AppendLE32(block, at->second);
    } else {
      data.Seek(0);
      const auto bytes = data.Bytes(static_cast<size_t>(data.Size()));
      Record(block, id, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
    if (block.size() >= (1u << 16)) {
      sheet.Records->WriteBuffer(block.data(), static_cast<Int64>(block.size()));
      block.clear();
    }
  }
  if (!block.empty()) sheet.Records->WriteBuffer(block.data(), static_cast<Int64>(block.size()));
  if (any) {
    sheet.FirstRow = firstRow;
    sheet.LastRow = lastRow + 1;
    sheet.FirstColumn = firstColumn;
    sheet.LastColumn = static_cast<Word>(lastColumn + 1);
  }
  return sheet;
}

// The shared strings, each whole in its record (a label holds at most 255
// characters), and the index a reader finds every eighth or more of them by.
void SharedStrings(std::string& out, const TSheetCells& sheet) {
  const size_t count = sheet.Strings.size();
  const size_t perBucket = std::max<size_t>(8, (count + 127) / 128);
  std::string data, buckets;
  AppendLE32(data, sheet.Labels);
  AppendLE32(data, static_cast<Cardinal>(count));
  Word id = kSst;
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    text.clear();
    AppendText(text, AnsiToString(sheet.Strings[i]), 2);
    if (data.size() + text.size() > kMaxRecordData) {
      Record(out, id, data);
      data.clear();
      id = kContinue;
    }
    if (i % perBucket == 0) {
      // Where the string starts in the stream, and in its record.
      AppendLE32(buckets, static_cast<Cardinal>(out.size() + 4 + data.size()));
      AppendLE16(buckets, static_cast<Cardinal>(4 + data.size()));
      AppendLE16(buckets, 0);
    }
    data += text;
  }
  Record(out, id, data);
  std::string extSst;
  AppendLE16(extSst, static_cast<Cardinal>(perBucket));
  Record(out, kExtSst, extSst + buckets);
}

}  // namespace

void TXlsWorkbook::Write(TStream& sheetRecords, TStream& out) const {
  const TSheetCells sheet = ConvertSheet(sheetRecords);

  std::string globals;
  Bof(globals, 0x0005);
  Record(globals, kCodePage, Words({kCodePageUtf16}));
  Record(globals, kWindow1, Words({0x01E0, 0x005A, 0x3FCF, 0x2A4E, 0x0038, 0, 0, 1, 0x0258}));
  for (const TXlsFont& font : Fonts) {
    std::string data = Words({font.Height, static_cast<Cardinal>((font.Italic ? 0x02 : 0) | (font.StrikeOut ? 0x08 : 0)),
                              font.Color, font.Bold ? 700u : 400u, 0});
    data += static_cast<char>(font.Underline ? 1 : 0);
    data.append(3, '\0');  // family, character set, reserved
    AppendText(data, StringView(font.Name).substr(0, 255), 1);
    Record(globals, kFont, data);
  }
  for (const auto& [number, format] : NumberFormats) {
    std::string data = Words({number});
    AppendText(data, StringView(format).substr(0, 255), 2);
    Record(globals, kFormat, data);
  }
  for (int i = 0; i < kFixedXFCount; ++i) {
    const bool style = i < kFixedXFCount - 1;
    Record(globals, kXF, XF(0, 0, style, 0, style && i > 0 ? 0xF4 : 0x00, -1));
  }
  for (const TXlsCellFormat& format : CellFormats)
    Record(globals, kXF, XF(format.Font, format.NumFormat, false, format.Alignment, 0xFC, format.Fill));
  Record(globals, kStyle, Words({0x8000, 0xFF00}));  // the built-in Normal style on entry 0
  const size_t sheetEntry = globals.size();
  {
    std::string data(4, '\0');  // the sheet's position, known below
    data += '\0';               // visible
    data += '\0';               // a worksheet
    AppendText(data, SheetName, 1);
    Record(globals, kBoundSheet, data);
  }
  Record(globals, kCountry, Words({1, 1}));
  if (!DrawingGroup.empty()) LongRecord(globals, kDrawingGroup, DrawingGroup);
  SharedStrings(globals, sheet);
  Record(globals, kEof, {});
  PutLE32(&globals[sheetEntry + 4], static_cast<Cardinal>(globals.size()));

  std::string head;
  Bof(head, 0x0010);
  for (const auto& [id, text] : {std::pair{kHeader, &PageHeader}, std::pair{kFooter, &PageFooter}}) {
    if (text->empty()) continue;
    std::string data;
    AppendText(data, StringView(*text).substr(0, 255), 2);
    Record(head, id, data);
  }
  for (const std::string& column : sheet.ColumnInfo) Record(head, kColInfo, column);
  {
    std::string data;
    AppendLE32(data, sheet.FirstRow);
    AppendLE32(data, sheet.LastRow);
    data += Words({sheet.FirstColumn, sheet.LastColumn, 0});
    Record(head, kDimensions, data);
  }
  std::string tail;
  std::string window = Words({0x06B6, 0, 0});
  AppendLE32(window, 0x40);  // the automatic colour of the headings
  window += Words({0, 0});
  AppendLE32(window, 0);
  Record(tail, kWindow2, window);
  Record(tail, kEof, {});

  const UInt64 size = globals.size() + head.size() + static_cast<UInt64>(sheet.Records->Size()) + tail.size();
  WriteCompoundFile(out, u"Workbook", size, [&](TStream& stream) {
    stream.WriteBuffer(globals.data(), static_cast<Int64>(globals.size()));
    stream.WriteBuffer(head.data(), static_cast<Int64>(head.size()));
    if (sheet.Records->Size() > 0) stream.CopyFrom(*sheet.Records, 0);
    stream.WriteBuffer(tail.data(), static_cast<Int64>(tail.size()));
  });
}
