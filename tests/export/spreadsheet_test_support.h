// What the spreadsheet writer tests share: a writer set up over a dataset,
// the files' bytes, and the BIFF records of an .xls file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "export/writers/ExportToCustomXLS.h"
#include "export/writers/ExportToText.h"
#include "platform/db/Fields.h"
#include "platform/rtl/Picture.h"
#include "platform/rtl/Strings.h"
#include "tests/db/TestDataSet.h"

inline void PrepareSpreadsheetWriter(TRODirezaToCustomXLS& writer, TTestDataSet& ds,
                                     const std::filesystem::path& file) {
  writer.SetDataSet(&ds);
  writer.ColumnSource = SME::csDataSet;
  writer.Options &= static_cast<TSMOptions>(~OptionBit(SME::soShowMessage));
  writer.AnimatedStatus = false;
  writer.FileName = Utf8ToString(file.string());
}

// A table of an integer ID and a picture P: record 1 holds `picture`,
// record 2 none, record 3 a PNG (which is not decoded), record 4 `picture`
// again. Pictures are at rows 0 and 3 of column 1.
inline void FillPictureDataSet(TTestDataSet& ds, const TPicture& picture) {
  ds.FieldDefs().Add(u"ID", ftInteger);
  ds.FieldDefs().Add(u"P", ftGraphic);
  ds.Open();
  for (int id = 1; id <= 4; ++id) {
    ds.Append();
    ds.FieldByName(u"ID")->SetAsInteger(id);
    if (id == 1 || id == 4) ds.FieldByName(u"P")->SetAsBytes(picture.BmpFile());
    if (id == 3) ds.FieldByName(u"P")->SetAsBytes({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A});
    ds.Post();
  }
  ds.First();
}

// A picture of 40 x 20 pixels: red on the left, blue on the right, with a
// black first row, so that orientation and colour order both show.
inline TPicture TwoColourPicture() {
  std::vector<Cardinal> pixels;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 40; ++x) pixels.push_back(y == 0 ? 0x000000 : x < 20 ? 0xFF0000 : 0x0000FF);
  return TPicture::FromPixels(40, 20, pixels);
}

inline std::string FileBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct BiffRecord {
  uint16_t Id;
  std::string Data;
};

// The records of a BIFF stream; a truncated record ends the list.
inline std::vector<BiffRecord> BiffRecords(const std::string& bytes) {
  std::vector<BiffRecord> records;
  size_t at = 0;
  while (at + 4 <= bytes.size()) {
    const auto u16 = [&](size_t p) {
      return static_cast<uint16_t>(static_cast<unsigned char>(bytes[p]) | static_cast<unsigned char>(bytes[p + 1]) << 8);
    };
    const uint16_t id = u16(at), length = u16(at + 2);
    if (at + 4 + length > bytes.size()) break;
    records.push_back({id, bytes.substr(at + 4, length)});
    at += 4 + length;
  }
  return records;
}

inline uint16_t Word16(const std::string& data, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(data[at]) | static_cast<unsigned char>(data[at + 1]) << 8);
}

// A dataset of integer fields F1..Fn with the given rows (each value the
// row number times 100 plus the column).
inline void FillWideDataSet(TTestDataSet& ds, int fields, int rows) {
  for (int f = 1; f <= fields; ++f) ds.FieldDefs().Add(u"F" + IntToStr(f), ftInteger);
  ds.Open();
  for (int r = 1; r <= rows; ++r) {
    ds.Append();
    for (int f = 0; f < fields; ++f) ds.Fields()[f]->SetAsInteger(r * 100 + f);
    ds.Post();
  }
  ds.First();
}

// A long table of every kind of cell: ID (the row's number), NAME (a text
// of its own in each row, with letters of the code page and, every 7,777th
// row, one outside it), KIND (two texts that repeat), PRICE (a fraction),
// BORN (a date), ACTIVE (a boolean) and NOTE (empty but in every fifth row).
inline void FillLongDataSet(TTestDataSet& ds, int rows) {
  ds.FieldDefs().Add(u"ID", ftInteger);
  ds.FieldDefs().Add(u"NAME", ftWideString, 40);
  ds.FieldDefs().Add(u"KIND", ftWideString, 10);
  ds.FieldDefs().Add(u"PRICE", ftFloat);
  ds.FieldDefs().Add(u"BORN", ftDate);
  ds.FieldDefs().Add(u"ACTIVE", ftBoolean);
  ds.FieldDefs().Add(u"NOTE", ftWideString, 20);
  ds.Open();
  for (int r = 1; r <= rows; ++r) {
    ds.Append();
    ds.Fields()[0]->SetAsInteger(r);
    ds.Fields()[1]->SetAsString((r % 7777 == 0 ? u"\U0001F600 " : u"\u0158\u00E1dek \u20AC") + IntToStr(r));
    ds.Fields()[2]->SetAsString(r % 2 == 0 ? u"even" : u"odd");
    ds.Fields()[3]->SetAsFloat(r / 8.0);
    ds.Fields()[4]->SetAsDateTime(36526 + r % 3000);
    ds.Fields()[5]->SetAsBoolean(r % 3 == 0);
    if (r % 5 == 0) ds.Fields()[6]->SetAsString(u"note " + IntToStr(r));
    ds.Post();
  }
  ds.First();
}

// Our CSV of a table: comma-separated, quoted texts, "." decimals, the
// column titles first.
inline void ExportTableCsv(TTestDataSet& ds, const std::filesystem::path& file, SME::TCharacterSet characterSet) {
  TRODirezaToText writer;
  writer.SetDataSet(&ds);
  writer.ColumnSource = SME::csDataSet;
  writer.Options &= static_cast<TSMOptions>(~OptionBit(SME::soShowMessage));
  writer.AnimatedStatus = false;
  writer.FileName = Utf8ToString(file.string());
  writer.Separator = u",";
  writer.TextQualifier = u"\"";
  writer.CharacterSet = characterSet;
  writer.AddTitle = true;
  writer.DataFormats.DecimalSeparator = u'.';
  writer.Execute();
  ASSERT_EQ(writer.Statistic.Result, SME::erCompleted);
}
