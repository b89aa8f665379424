// Sheets built from the record layouts of the binary spreadsheet formats,
// for tests that need a shape (a size, an order, a missing record) no
// program writes on demand: BIFF12 records of an XLSB package, BIFF4
// records of a plain XLS worksheet, and the records of 1-2-3 and Quattro
// worksheets as our writers lay them out.
#pragma once

#include <cstring>
#include <string>
#include <utility>

#include "tests/import/markup_fixture.h"

inline std::string Le32(unsigned v) {
  std::string out(4, '\0');
  for (int i = 0; i < 4; ++i) out[static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i) & 0xFF);
  return out;
}

inline std::string Le16(unsigned v) { return Le32(v).substr(0, 2); }

// A BIFF12 record: its type in one or two bytes, its length in groups of
// 7 bits, its data.
inline std::string Biff12(unsigned type, const std::string& data = {}) {
  std::string out(1, static_cast<char>(type & 0xFF));
  out.reserve(data.size() + 8);
  if (type > 0xFF) out += static_cast<char>(type >> 8);
  size_t n = data.size();
  do {
    out += static_cast<char>((n & 0x7F) | (n > 0x7F ? 0x80 : 0));
    n >>= 7;
  } while (n != 0);
  out += data;
  return out;
}

// A 32-bit character count and UTF-16 units (the texts here are ASCII).
inline std::string Biff12Text(const std::string& text) {
  std::string out = Le32(static_cast<unsigned>(text.size()));
  out.reserve(out.size() + 2 * text.size());
  for (char c : text) {
    out += c;
    out += '\0';
  }
  return out;
}

inline std::string Biff12Row(unsigned row) { return Biff12(0, Le32(row) + std::string(13, '\0')); }
inline std::string Biff12TextCell(unsigned col, const std::string& text) {
  return Biff12(6, Le32(col) + Le32(0) + Biff12Text(text));
}
// An RK number cell holding an integer.
inline std::string Biff12IntegerCell(unsigned col, unsigned value) {
  return Biff12(2, Le32(col) + Le32(0) + Le32(value << 2 | 2));
}

// An XLSB package of one sheet whose part holds `records` between the
// sheet's begin and end records.
inline std::string XlsbPackage(const std::string& records) {
  std::string sheet = Biff12(385);
  sheet.reserve(sheet.size() + records.size() + 2);
  sheet += records;
  sheet += Biff12(386);
  return MakeStoredZip({{"xl/workbook.bin", Biff12(412, Le32(0) + Le32(1) + Biff12Text("rId1") + Biff12Text("S"))},
                        {"xl/worksheets/sheet1.bin", std::move(sheet)}});
}

// A BIFF2 to BIFF8 record: type, length, data.
inline std::string Biff(unsigned type, const std::string& data = {}) {
  std::string out = Le16(type);
  out.reserve(4 + data.size());
  out += Le16(static_cast<unsigned>(data.size()));
  out += data;
  return out;
}

// BIFF4 cells: a text (LABEL) and a number (NUMBER) with cell format 0.
inline std::string Biff4TextCell(unsigned row, unsigned col, const std::string& text) {
  return Biff(0x0204, Le16(row) + Le16(col) + Le16(0) + Le16(static_cast<unsigned>(text.size())) + text);
}
inline std::string Biff4NumberCell(unsigned row, unsigned col, double value) {
  std::string bytes(8, '\0');
  std::memcpy(bytes.data(), &value, 8);
  return Biff(0x0203, Le16(row) + Le16(col) + Le16(0) + bytes);
}

// A plain BIFF4 worksheet (no DIMENSIONS record unless `records` has one).
inline std::string Biff4Worksheet(const std::string& records) {
  std::string sheet = Biff(0x0409, Le16(0) + Le16(0x0010));
  sheet.reserve(sheet.size() + records.size() + 4);
  sheet += records;
  sheet += Biff(0x000A);
  return sheet;
}

// A 1-2-3 (quattro false) or Quattro worksheet of the records, with the
// version records our writers write.
inline std::string LotusWorksheet(bool quattro, const std::string& records) {
  std::string sheet = Biff(0, Le16(quattro ? 0x5120 : 0x0404));
  sheet.reserve(sheet.size() + records.size() + 4);
  sheet += records;
  sheet += Biff(1);
  return sheet;
}

// A left-aligned label: format, column, row, the prefix and (in Quattro) the
// text's length, the text and its zero byte.
inline std::string LotusLabel(bool quattro, unsigned row, unsigned col, const std::string& text) {
  const std::string length = quattro ? std::string(1, static_cast<char>(text.size())) : std::string();
  return Biff(15, std::string(1, '\0') + Le16(col) + Le16(row) + "'" + length + text + std::string(1, '\0'));
}
