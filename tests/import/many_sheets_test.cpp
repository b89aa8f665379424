// A workbook of many sheets costs the time and memory of its parts, not of
// its sheets times its parts: a notes part that every sheet names is read
// once, each sheet finds its part among many relationships by id, and a
// part that many sheets name is refused, not read once for each. Each read
// runs in a child whose address space and time are capped.
#include <gtest/gtest.h>

#include <malloc.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "import/ImportExceptions.h"
#include "import/readers/MSExcelX.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/TextConvert.h"
#include "tests/import/markup_fixture.h"
#include "tests/support/capped_child.h"
#include "tests/support/file_bytes.h"

namespace many_sheets_test {

constexpr const char* kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// The body in a child with 256 MB above what the process uses, stopped
// after `seconds`.
int RunCapped(unsigned seconds, const std::function<bool()>& body) {
  malloc_trim(0);
  return RunInCappedChild(rlim_t{256} << 20, [&] {
    ::alarm(seconds);
    mallopt(M_ARENA_MAX, 1);
    return body();
  });
}

// The workbook of fixtures/excel/make_shared_notes_fixture.py: 100 sheets
// whose relationships name one comments part of 16 MB, read whole: every
// sheet gets the one note, and the part is read once.
TEST(ManySheets, ANotesPartEverySheetNamesIsReadOnce) {
  const int status = RunCapped(20, [] {
    TMSExcelX reader;
    reader.SetParseItems(ParseItemBit(ipiText) | ParseItemBit(ipiComments));
    reader.LoadFromFile(u"fixtures/excel/shared_notes.xlsx");
    if (reader.Sheets.Count() != 100 || reader.ObjectsInSheet.Count() != 100) return false;
    for (Integer i = 0; i < 100; ++i) {
      const smi::TXLSObjectInSheet& anchor = reader.ObjectsInSheet[i];
      const Integer object = reader.SharedObjects.GetIndexByID(anchor.SharedIndex);
      if (object < 0) return false;
      const auto* note = dynamic_cast<const smi::TXLNoteSharedObject*>(&reader.SharedObjects[object]);
      if (anchor.SheetIndex != i || anchor.Author != u"A" || anchor.Range.FirstRow != 2 ||
          anchor.Range.FirstCol != 2 || note == nullptr || note->Text() != u"shared")
        return false;
    }
    return true;
  });
  EXPECT_EQ(status, 0);
}

// 20,000 sheets among 100,000 relationships of the workbook: matched one by
// one, some two billion comparisons; by id, a moment. Only the first
// sheet's part is in the package.
TEST(ManySheets, SheetsFindTheirPartsAmongManyRelationshipsById) {
  constexpr int kSheets = 20000;
  constexpr int kOthers = 80000;
  std::string workbook = "<workbook xmlns:r=\"" + std::string(kRel) + "\"><sheets>";
  std::string rels = "<Relationships>";
  for (int i = 1; i <= kOthers; ++i)
    rels += "<Relationship Id=\"rIdLink" + std::to_string(i) + "\" Type=\"" + kRel +
            "/hyperlink\" Target=\"https://example.org/\" TargetMode=\"External\"/>";
  for (int i = 1; i <= kSheets; ++i) {
    const std::string n = std::to_string(i);
    workbook += "<sheet name=\"S" + n + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
    rels += "<Relationship Id=\"rId" + n + "\" Type=\"" + kRel + "/worksheet\" Target=\"worksheets/part" + n + ".xml\"/>";
  }
  workbook += "</sheets></workbook>";
  rels += "</Relationships>";
  const auto path = std::filesystem::temp_directory_path() / (std::to_string(::getpid()) + "many_rels.xlsx");
  WriteFileBytes(path, MakeStoredZip({{"xl/workbook.xml", workbook},
                                      {"xl/_rels/workbook.xml.rels", rels},
                                      {"xl/worksheets/part1.xml",
                                       "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>first</t>"
                                       "</is></c></row></sheetData></worksheet>"}}));
  workbook = rels = std::string();
  const int status = RunCapped(20, [&] {
    TMSExcelX reader;
    reader.SetSheetIndex(0);
    reader.LoadFromFile(Utf8ToString(path.string()));
    return reader.Sheets.Count() == kSheets && VarToStr(reader.Sheets[0].Cells.GetValue(0, 0)) == u"first";
  });
  std::filesystem::remove(path);
  EXPECT_EQ(status, 0);
}

// 2,000 sheets naming one part of 2,000 rows would hold 4 million rows on
// the all-sheets road: the workbook is refused, naming two of the sheets
// and the part, on that road and on the one-sheet road alike.
TEST(ManySheets, APartManySheetsNameIsRefused) {
  constexpr int kSheets = 2000;
  std::string workbook = "<workbook xmlns:r=\"" + std::string(kRel) + "\"><sheets>";
  for (int i = 1; i <= kSheets; ++i)
    workbook += "<sheet name=\"S" + std::to_string(i) + "\" sheetId=\"" + std::to_string(i) + "\" r:id=\"rId1\"/>";
  workbook += "</sheets></workbook>";
  std::string rows;
  for (int r = 1; r <= 2000; ++r)
    rows += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\"><v>" + std::to_string(r) +
            "</v></c></row>";
  const auto path = std::filesystem::temp_directory_path() / (std::to_string(::getpid()) + "shared_part.xlsx");
  WriteFileBytes(path, MakeStoredZip({{"xl/workbook.xml", workbook},
                                      {"xl/_rels/workbook.xml.rels",
                                       "<Relationships><Relationship Id=\"rId1\" Type=\"" + std::string(kRel) +
                                           "/worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>"},
                                      {"xl/worksheets/sheet1.xml",
                                       "<worksheet><sheetData>" + rows + "</sheetData></worksheet>"}}));
  for (const Integer sheet : {-1, 0}) {
    SCOPED_TRACE(sheet);
    const int status = RunCapped(20, [&] {
      TMSExcelX reader;
      reader.SetSheetIndex(sheet);
      try {
        reader.LoadFromFile(Utf8ToString(path.string()));
      } catch (const ESMIFileFormatException& e) {
        return e.Message() == u"Sheets \"S1\" and \"S2\" name the same part xl/worksheets/sheet1.xml: the workbook is "
                              u"damaged and is not read.";
      }
      return false;
    });
    EXPECT_EQ(status, 0);
  }
  std::filesystem::remove(path);
}

}  // namespace many_sheets_test
