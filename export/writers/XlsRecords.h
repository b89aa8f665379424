// The records of both XLS levels the writers make: a worksheet file (the
// BOF of version 4, one sheet) and a workbook (version 8, a compound file
// with globals and a sheet), each record's number named once, and the
// record frame: a 16-bit id, a 16-bit length, the data; data longer than a
// record holds goes on in CONTINUE records.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

#include "platform/rtl/ByteWriting.h"

// Records both levels write alike.
inline constexpr Word kXlsEof = 0x000A;
inline constexpr Word kXlsHeader = 0x0014;
inline constexpr Word kXlsFooter = 0x0015;
inline constexpr Word kXlsColWidth = 0x0024;
inline constexpr Word kXlsContinue = 0x003C;
inline constexpr Word kXlsCodePage = 0x0042;
inline constexpr Word kXlsObj = 0x005D;
inline constexpr Word kXlsImageData = 0x007F;
inline constexpr Word kXlsCountry = 0x008C;
inline constexpr Word kXlsDimensions = 0x0200;
inline constexpr Word kXlsBlank = 0x0201;
inline constexpr Word kXlsNumber = 0x0203;
inline constexpr Word kXlsLabel = 0x0204;
inline constexpr Word kXlsBoolErr = 0x0205;
inline constexpr Word kXlsFormat = 0x041E;
// The worksheet file's own.
inline constexpr Word kXlsBof4 = 0x0409;
inline constexpr Word kXlsFont4 = 0x0231;
inline constexpr Word kXlsXF4 = 0x0443;
// The workbook's own.
inline constexpr Word kXlsBof8 = 0x0809;
inline constexpr Word kXlsFont8 = 0x0031;
inline constexpr Word kXlsXF8 = 0x00E0;
inline constexpr Word kXlsWindow1 = 0x003D;
inline constexpr Word kXlsColInfo = 0x007D;
inline constexpr Word kXlsBoundSheet = 0x0085;
inline constexpr Word kXlsStyle = 0x0293;
inline constexpr Word kXlsWindow2 = 0x023E;
// The pictures' drawing group (its picture store), and a sheet's drawing of
// the shapes that show them.
inline constexpr Word kXlsDrawingGroup = 0x00EB;
inline constexpr Word kXlsDrawing = 0x00EC;

// The most data one record carries: of a workbook, and of a worksheet file
// (whose readers take no longer record).
inline constexpr size_t kXlsMostRecordData = 8224;
inline constexpr size_t kXlsMostWorksheetRecordData = 2080;

inline void AppendXlsRecord(std::string& out, Word id, std::string_view data) {
  AppendLE16(out, id);
  AppendLE16(out, static_cast<Cardinal>(data.size()));
  out.append(data);
}

// `data` in the record `id` and as many CONTINUE records as it needs, each
// of at most `most` bytes.
inline void AppendXlsLongRecord(std::string& out, Word id, std::string_view data, size_t most) {
  do {
    const size_t size = std::min(most, data.size());
    AppendXlsRecord(out, id, data.substr(0, size));
    data.remove_prefix(size);
    id = kXlsContinue;
  } while (!data.empty());
}
