// A large sheet read as an import reads it (its first rows, then each row
// asked for in turn) holds only the rows still to come, also when the sheet
// does not give its size or its columns (XML and binary packages, XLS,
// 1-2-3 and Quattro worksheets); an address book likewise holds
// one contact at a time. The reader runs in a child whose address space is
// capped well below what the whole sheet or book takes.
#include <gtest/gtest.h>

#include <malloc.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "import/ImportExceptions.h"
#include "import/readers/Lotus123.h"
#include "import/readers/MSExcel.h"
#include "import/readers/MSExcelX.h"
#include "import/readers/OpenOfficeCalc.h"
#include "import/readers/QuattroPro.h"
#include "import/readers/WAB.h"
#include "platform/rtl/TextConvert.h"
#include "tests/import/markup_fixture.h"
#include "tests/import/sheet_records_fixture.h"
#include "tests/support/capped_child.h"
#include "tests/support/file_bytes.h"

namespace sheet_memory_test {

constexpr int kRows = 60000;
constexpr int kColumns = 5;
// Every value is this long: the whole sheet held at once takes some
// 100 MB, the cap leaves the reader 48 MB.
const std::string kText(60, 'x');
constexpr rlim_t kHeadroom = rlim_t{48} << 20;

// A document of kRows rows that are all alike: the row is built once and
// repeated.
std::string Repeated(const std::string& head, const std::string& row, const std::string& tail) {
  std::string text = head;
  text.reserve(head.size() + kRows * row.size() + tail.size());
  for (int r = 0; r < kRows; ++r) text += row;
  text += tail;
  return text;
}

std::string XlsxWithoutSize() {
  std::string row = "<row>";
  for (int c = 0; c < kColumns; ++c) row += "<c t=\"inlineStr\"><is><t>" + kText + "</t></is></c>";
  row += "</row>";
  return MakeStoredZip({{"xl/workbook.xml", "<workbook><sheets><sheet name=\"S\"/></sheets></workbook>"},
                        {"xl/worksheets/sheet1.xml",
                         Repeated("<worksheet><sheetData>", row, "</sheetData></worksheet>")}});
}

// The binary form of the same sheet, with its dimension record or without
// it (then its width is measured before the first rows are handed over).
std::string Xlsb(bool withSize) {
  std::string sheet;
  if (withSize) sheet += Biff12(404, Le32(0) + Le32(kRows - 1) + Le32(0) + Le32(kColumns - 1));
  // Every row's cells are the same records.
  std::string cells;
  for (int c = 0; c < kColumns; ++c) cells += Biff12TextCell(static_cast<unsigned>(c), kText);
  sheet.reserve(sheet.size() + kRows * (Biff12Row(0).size() + cells.size()));
  for (int r = 0; r < kRows; ++r) {
    sheet += Biff12Row(static_cast<unsigned>(r));
    sheet += cells;
  }
  return XlsbPackage(sheet);
}

// The sheet as a plain BIFF4 worksheet without its DIMENSIONS record.
std::string XlsWithoutSize() {
  std::string cells;
  cells.reserve(size_t{kRows} * kColumns * Biff4TextCell(0, 0, kText).size());
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kColumns; ++c) cells += Biff4TextCell(static_cast<unsigned>(r), static_cast<unsigned>(c), kText);
  return Biff4Worksheet(cells);
}

// The sheet as a 1-2-3 or Quattro worksheet (neither gives its size).
std::string Worksheet(bool quattro) {
  std::string cells;
  cells.reserve(size_t{kRows} * kColumns * LotusLabel(quattro, 0, 0, kText).size());
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kColumns; ++c)
      cells += LotusLabel(quattro, static_cast<unsigned>(r), static_cast<unsigned>(c), kText);
  return LotusWorksheet(quattro, cells);
}

// The 1-2-3 worksheet written column by column, as some writers do: its
// rows are complete only at its end.
std::string WorksheetByColumns(int rows, int columns, const std::function<std::string(int, int)>& text) {
  std::string cells;
  for (int c = 0; c < columns; ++c)
    for (int r = 0; r < rows; ++r)
      cells += LotusLabel(false, static_cast<unsigned>(r), static_cast<unsigned>(c), text(r, c));
  return LotusWorksheet(false, cells);
}

std::string OdsWithoutColumns() {
  std::string row = "<table:table-row>";
  for (int c = 0; c < kColumns; ++c) row += "<table:table-cell><text:p>" + kText + "</text:p></table:table-cell>";
  row += "</table:table-row>";
  return MakeStoredZip({{"content.xml",
                         Repeated("<office:document-content><office:body><office:spreadsheet>"
                                  "<table:table table:name=\"S\">",
                                  row, "</table:table></office:spreadsheet></office:body></office:document-content>")}});
}

TEST(SheetMemory, LargeSheetsWithoutTheirSizeAreReadInBoundedMemory) {
  struct TCase {
    const char* Name;
    std::function<std::string()> Make;
    std::function<std::unique_ptr<TSpreadSheetFile>()> Reader;
  };
  const TCase cases[] = {
      {"sheet.xlsx", XlsxWithoutSize, [] { return std::make_unique<TMSExcelX>(); }},
      {"sheet.ods", OdsWithoutColumns, [] { return std::make_unique<TSMIOpenOfficeSpreadsheet>(); }},
      {"sized.xlsb", [] { return Xlsb(true); }, [] { return std::make_unique<TMSExcelX>(); }},
      {"sheet.xlsb", [] { return Xlsb(false); }, [] { return std::make_unique<TMSExcelX>(); }},
      {"sheet.xls", XlsWithoutSize, [] { return std::make_unique<TMSExcel>(); }},
      {"sheet.wk1", [] { return Worksheet(false); }, [] { return std::make_unique<TLotus123>(); }},
      {"sheet.wq1", [] { return Worksheet(true); }, [] { return std::make_unique<TQuattroPro>(); }},
      {"columns.wk1", [] { return WorksheetByColumns(kRows, kColumns, [](int, int) { return kText; }); },
       [] { return std::make_unique<TLotus123>(); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const auto path = std::filesystem::temp_directory_path() / (std::to_string(::getpid()) + c.Name);
    WriteFileBytes(path, c.Make());
    malloc_trim(0);
    const int status = RunInCappedChild(kHeadroom, [&] {
      // One allocation arena: the reading threads' own arenas would take
      // the address space the cap is about.
      mallopt(M_ARENA_MAX, 1);
      std::unique_ptr<TSpreadSheetFile> reader = c.Reader();
      reader->SetSheetIndex(0);
      reader->RowsOnDemand = 2;
      reader->LoadFromFile(Utf8ToString(path.string()));
      const TSpreadSheetCells& cells = reader->Sheets[0].Cells;
      // The width of every row before the first one is read.
      if (cells.UsedColCount != kColumns) return false;
      for (Integer r = 0; r < kRows; ++r) {
        reader->LoadRowsThrough(r);
        if (VarToStr(cells.GetValue(kColumns - 1, r)) != Utf8ToString(kText)) return false;
      }
      return true;
    });
    std::filesystem::remove(path);
    EXPECT_EQ(status, 0);
  }
}

// Reads the book's rows in order, as an import does; last receives each
// row's display name as it comes.
void ReadBookRows(const std::filesystem::path& path, String& last) {
  TSMIWAB reader;
  reader.RowsOnDemand = 2;
  reader.LoadFromFile(Utf8ToString(path.string()));
  const TSpreadSheetCells& cells = reader.Sheets[0].Cells;
  const Integer name = reader.FindColumn(u"DISPLAY_NAME");
  for (Integer r = 0;; ++r) {
    reader.LoadRowsThrough(r);
    if (r >= cells.UsedRowCount) break;
    last = VarToStr(cells.GetValue(name, r));
  }
}

// 20,000 contacts held at once take some 80 MB; the last one's name shows
// every row came, and a book cut after them fails at its end, naming the
// file, however far behind the first rows the cut lies.
TEST(SheetMemory, AnAddressBookIsReadOneContactAtATime) {
  constexpr int kContacts = 20000;
  std::string book;
  for (int i = 1; i <= kContacts; ++i) {
    const std::string n = std::to_string(i);
    book += "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Family" + n + ";Given" + n + ";;;\r\nFN:Given" + n + " Family" + n +
            "\r\nTEL;TYPE=WORK:+386 1 " + n + "\r\nEMAIL:person" + n + "@example.org\r\nNOTE:" + kText +
            "\r\nEND:VCARD\r\n";
  }
  for (const bool cut : {false, true}) {
    SCOPED_TRACE(cut ? "cut" : "whole");
    const auto path = std::filesystem::temp_directory_path() / (std::to_string(::getpid()) + "book.vcf");
    WriteFileBytes(path, cut ? book + "BEGIN:VCARD\r\nFN:Last\r\n" : book);
    malloc_trim(0);
    const int status = RunInCappedChild(kHeadroom, [&] {
      String last;
      try {
        ReadBookRows(path, last);
      } catch (const ESMIFileFormatException& e) {
        return cut && last == u"Given20000 Family20000" &&
               e.Message().find(u"book.vcf: the file is cut: contact 20001 ends before its END:VCARD") != String::npos;
      }
      return !cut && last == u"Given20000 Family20000";
    });
    std::filesystem::remove(path);
    EXPECT_EQ(status, 0);
  }
}

// A book whose file is larger than the cap is read as its contacts are
// asked for: the file's bytes are never held whole.
TEST(SheetMemory, AnAddressBookLargerThanTheCapIsReadPieceByPiece) {
  // "Name N" filled to 1,000 characters: the UTF-8 file takes some 100 MB,
  // the UTF-16 one (fewer contacts) 60 MB, whose text as one string would
  // take all of the cap.
  auto value = [](int i) {
    std::string text = "Name " + std::to_string(i);
    text.resize(1000, 'x');
    return text;
  };
  for (const auto& [name, contacts] : {std::pair{"large.vcf", 100000}, {"utf16.vcf", 30000}}) {
    SCOPED_TRACE(name);
    const bool utf16 = std::string(name) == "utf16.vcf";
    std::string book;
    book.reserve(size_t{static_cast<size_t>(contacts)} * 1048 * (utf16 ? 2 : 1) + 2);
    if (utf16) book += "\xFF\xFE";
    for (int i = 0; i < contacts; ++i) {
      const std::string card = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:" + value(i) + "\r\nEND:VCARD\r\n";
      if (!utf16) {
        book += card;
        continue;
      }
      // Each character's high byte is the zero the resize fills in.
      const size_t at = book.size();
      book.resize(at + 2 * card.size());
      char* unit = book.data() + at;
      for (const char c : card) {
        *unit = c;
        unit += 2;
      }
    }
    const auto path = std::filesystem::temp_directory_path() / (std::to_string(::getpid()) + name);
    WriteFileBytes(path, book);
    book = std::string();
    malloc_trim(0);
    const int status = RunInCappedChild(kHeadroom, [&, contacts = contacts] {
      mallopt(M_ARENA_MAX, 1);
      String last;
      ReadBookRows(path, last);
      return last == Utf8ToString(value(contacts - 1));
    });
    std::filesystem::remove(path);
    EXPECT_EQ(status, 0);
  }
}

// A comments part of two million notes (a self-closing element each, some
// 70 MB stored) held whole takes some 500 MB: the reader refuses the file
// once its notes pass their bound, naming the part and saying that the
// workbook is not read, within a cap that leaves the notes their bound and
// little more.
TEST(SheetMemory, NotesPastTheirBoundAreRefused) {
  constexpr int kNotes = 2000000;
  std::string notes = "<comments><authors><author>A</author></authors><commentList>";
  notes.reserve(size_t{kNotes} * 36 + 64);
  for (int i = 0; i < kNotes; ++i) notes += "<comment ref=\"A1\" authorId=\"0\"/>";
  notes += "</commentList></comments>";
  const std::string rels =
      "<Relationships><Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
      "relationships/comments\" Target=\"../comments1.xml\"/></Relationships>";
  const auto path = std::filesystem::temp_directory_path() / (std::to_string(::getpid()) + "notes.xlsx");
  WriteFileBytes(path, MakeStoredZip({{"xl/workbook.xml", "<workbook><sheets><sheet name=\"S\"/></sheets></workbook>"},
                                      {"xl/worksheets/sheet1.xml", "<worksheet><sheetData/></worksheet>"},
                                      {"xl/worksheets/_rels/sheet1.xml.rels", rels},
                                      {"xl/comments1.xml", notes}}));
  notes = std::string();
  malloc_trim(0);
  const int status = RunInCappedChild(rlim_t{128} << 20, [&] {
    mallopt(M_ARENA_MAX, 1);
    TMSExcelX reader;
    reader.SetParseItems(ParseItemBit(ipiText) | ParseItemBit(ipiComments));
    try {
      reader.LoadFromFile(Utf8ToString(path.string()));
    } catch (const ESMIFileFormatException& e) {
      return e.Message() == u"The notes in xl/comments1.xml and the parts before it take more than 64 MB: the "
                            u"workbook is not read, neither its notes nor its cells.";
    }
    return false;
  });
  std::filesystem::remove(path);
  EXPECT_EQ(status, 0);
}

}  // namespace sheet_memory_test
