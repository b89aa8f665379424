// What the Excel readers keep besides values: fonts, the colour palette,
// cell notes and pictures, read from workbooks LibreOffice wrote and
// compared item for item with what xlrd (XLS) and openpyxl (XLSX) read from
// the same files (fixtures/excel/make_looks_fixtures.py).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "import/ImportExceptions.h"
#include "platform/rtl/ByteReader.h"
#include "tests/import/excel_fixture.h"
#include "tests/import/markup_fixture.h"
#include "tests/support/capped_child.h"
#include "tests/support/exception_message.h"
#include "tests/support/file_bytes.h"
#include "tests/support/run_program.h"

namespace excel_looks_test {

// The lines of NAME.looks.txt (or of the fixture of another suffix), each
// split at its TABs.
std::vector<std::vector<std::string>> LooksLines(const std::string& name, const std::string& suffix = ".looks.txt") {
  std::ifstream in(ExcelFixture(name + suffix));
  std::vector<std::vector<std::string>> lines;
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    std::istringstream split(line);
    for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
    lines.push_back(fields);
  }
  return lines;
}

// A TColor as RRGGBB.
std::string Rgb(Integer color) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X%02X%02X", color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
  return text;
}

std::string FontLine(const TCustomMSExcel::TXLSFont& f) {
  std::ostringstream out;
  out << "font\t" << StringToUtf8(f.Name) << '\t' << f.Size << '\t' << f.Bold << '\t' << f.Italic << '\t'
      << f.Underline << '\t' << f.StrikeOut << '\t' << Rgb(f.Color);
  return out.str();
}

std::string Joined(const std::vector<std::string>& fields) {
  std::string line;
  for (size_t i = 0; i < fields.size(); ++i) line += (i ? "\t" : "") + fields[i];
  return line;
}

std::unique_ptr<TCustomMSExcel> LoadWithObjects(const std::string& name) {
  std::unique_ptr<TCustomMSExcel> reader;
  if (TMSExcelX::IsPackageExtension(Utf8ToString(name)))
    reader = std::make_unique<TMSExcelX>();
  else
    reader = std::make_unique<TMSExcel>();
  reader->SetParseItems(ParseItemBit(ipiText) | ParseItemBit(ipiPictures) | ParseItemBit(ipiComments));
  reader->LoadFromFile(Utf8ToString(ExcelFixture(name).string()));
  return reader;
}

class ExcelLooksTest : public testing::TestWithParam<std::string> {};

TEST_P(ExcelLooksTest, FontsPaletteNotesAndPicturesAreWhatAnIndependentReaderReads) {
  const std::string name = GetParam();
  const auto reader = LoadWithObjects(name);
  std::vector<std::string> wantFonts, wantNotes;
  std::vector<std::string> wantPalette;
  size_t wantPicture = 0;
  for (std::vector<std::string> fields : LooksLines(name)) {
    if (fields[0] == "font") {
      if (fields[7] == "-") fields[7] = "000000";  // automatic: the text colour, black
      wantFonts.push_back(Joined(fields));
    } else if (fields[0] == "palette") {
      wantPalette.assign(fields.begin() + 2, fields.end());
    } else if (fields[0] == "note") {
      wantNotes.push_back(Joined(fields));
    } else if (fields[0] == "picture") {
      wantPicture = std::stoul(fields[1]);
    }
  }
  ASSERT_FALSE(wantFonts.empty());
  ASSERT_FALSE(wantNotes.empty());

  std::vector<std::string> fonts;
  for (const auto& font : reader->Fonts) fonts.push_back(FontLine(font));
  EXPECT_EQ(fonts, wantFonts);

  std::vector<std::string> palette;
  for (Integer color : reader->ColorPalette()) palette.push_back(Rgb(color));
  EXPECT_EQ(palette, wantPalette);
  EXPECT_EQ(reader->ColorPaletteCount(), wantPalette.size());

  // Each note through its anchor: the cell it belongs to and its author.
  std::vector<std::string> notes;
  std::vector<Byte> picture;
  for (Integer i = 0; i < reader->SharedObjects.Count(); ++i) {
    const smi::TXLSSharedObject& object = reader->SharedObjects[i];
    EXPECT_EQ(reader->SharedObjects.GetIndexByID(object.ID), i);
    if (const auto* note = dynamic_cast<const smi::TXLNoteSharedObject*>(&object)) {
      const smi::TXLSObjectInSheet* anchor = reader->ObjectsInSheet.FindForSharedObject(note);
      ASSERT_NE(anchor, nullptr);
      EXPECT_EQ(anchor->SheetIndex, 0);
      EXPECT_EQ(note->TextLen, note->Text().size());
      std::string text = StringToUtf8(note->Text());
      for (size_t at; (at = text.find('\n')) != std::string::npos;) text.replace(at, 1, "\\n");
      notes.push_back("note\t" + std::to_string(anchor->Range.FirstRow - 1) + "\t" +
                      std::to_string(anchor->Range.FirstCol - 1) + "\t" + StringToUtf8(anchor->Author) + "\t" + text);
    } else {
      picture = object.Data;
    }
  }
  EXPECT_EQ(notes, wantNotes);

  if (wantPicture != 0) {
    std::ifstream in(ExcelFixture(name + ".picture.png"), std::ios::binary);
    const std::vector<Byte> want{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_EQ(want.size(), wantPicture);
    EXPECT_EQ(picture, want);
    // The picture's anchor: the cell openpyxl placed it at, E3 (the
    // picture of four by three pixels does not reach the next one).
    bool anchored = false;
    for (Integer i = 0; i < reader->ObjectsInSheet.Count(); ++i) {
      const smi::TXLSObjectInSheet& anchor = reader->ObjectsInSheet[i];
      const Integer index = reader->SharedObjects.GetIndexByID(anchor.SharedIndex);
      if (index >= 0 && dynamic_cast<smi::TXLPictureSharedObject*>(&reader->SharedObjects[index]) != nullptr) {
        EXPECT_EQ(StringToUtf8(anchor.Ref()), "E3");
        anchored = true;
      }
    }
    EXPECT_TRUE(anchored);
  }
}

INSTANTIATE_TEST_SUITE_P(Workbooks, ExcelLooksTest,
                         testing::Values("libreoffice_looks.xls", "libreoffice_looks.xlsx"),
                         [](const testing::TestParamInfo<std::string>& info) {
                           return info.param.substr(info.param.rfind('.') + 1);
                         });

// Pictures, notes and VBA are read only when asked: a plain import keeps the
// values and fonts and nothing of the drawing records.
TEST(ExcelLooks, ObjectsAreReadOnlyWhenAsked) {
  for (const std::string name : {"libreoffice_looks.xls", "libreoffice_looks.xlsx"}) {
    auto reader = ExcelReaderFor(name);
    reader->LoadFromFile(Utf8ToString(ExcelFixture(name).string()));
    const auto& excel = dynamic_cast<const TCustomMSExcel&>(*reader);
    EXPECT_EQ(excel.SharedObjects.Count(), 0) << name;
    EXPECT_EQ(excel.ObjectsInSheet.Count(), 0) << name;
    EXPECT_FALSE(excel.Fonts.empty()) << name;
  }
}

// A package whose sheet parts are numbered otherwise than the sheets (the
// first sheet's part is sheet2.xml, as after sheets were moved), with a
// note on each sheet or on the second alone (in comments1.xml, as the
// first comments part is named): every note goes to the sheet whose part
// names its comments part, as the cells do, and as openpyxl places them.
void ExpectNotesOnTheirSheets(bool firstHasNote) {
  const std::string ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
  const std::string r = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  const std::string rels = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  auto relationship = [&](const std::string& id, const std::string& type, const std::string& target) {
    return "<Relationship Id=\"" + id + "\" Type=\"" + r + "/" + type + "\" Target=\"" + target + "\"/>";
  };
  auto sheet = [&](const std::string& text) {
    return "<worksheet " + ns + "><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>" + text +
           "</t></is></c></row></sheetData></worksheet>";
  };
  auto comments = [&](const std::string& author, const std::string& ref, const std::string& text) {
    return "<comments " + ns + "><authors><author>" + author + "</author></authors><commentList><comment ref=\"" + ref +
           "\" authorId=\"0\"><text><r><t>" + text + "</t></r></text></comment></commentList></comments>";
  };
  std::string types = "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                      "<Override PartName=\"/xl/workbook.xml\" "
                      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>";
  for (const char* part : {"/xl/worksheets/sheet1.xml", "/xl/worksheets/sheet2.xml"})
    types += std::string("<Override PartName=\"") + part +
             "\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
  for (const char* part : {"/xl/comments1.xml", "/xl/comments2.xml"})
    types += std::string("<Override PartName=\"") + part +
             "\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.comments+xml\"/>";
  types += "</Types>";
  const std::string package = MakeStoredZip({
      {"[Content_Types].xml", types},
      {"_rels/.rels", rels + relationship("rId1", "officeDocument", "xl/workbook.xml") + "</Relationships>"},
      {"xl/workbook.xml", "<workbook " + ns + " xmlns:r=\"" + r +
                              "\"><sheets><sheet name=\"First\" sheetId=\"1\" r:id=\"rId2\"/>"
                              "<sheet name=\"Second\" sheetId=\"2\" r:id=\"rId1\"/></sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels", rels + relationship("rId1", "worksheet", "worksheets/sheet1.xml") +
                                         relationship("rId2", "worksheet", "worksheets/sheet2.xml") + "</Relationships>"},
      {"xl/worksheets/sheet1.xml", sheet("second sheet")},
      {"xl/worksheets/sheet2.xml", sheet("first sheet")},
      {"xl/worksheets/_rels/sheet1.xml.rels", rels + relationship("rId1", "comments", "../comments1.xml") + "</Relationships>"},
      {"xl/worksheets/_rels/sheet2.xml.rels",
       rels + (firstHasNote ? relationship("rId1", "comments", "../comments2.xml") : "") + "</Relationships>"},
      {"xl/comments1.xml", comments("Ann", "C3", "on the second sheet")},
      {"xl/comments2.xml", comments("Bob", "B2", "on the first sheet")},
  });
  const auto path = std::filesystem::temp_directory_path() / (std::to_string(::getpid()) + "moved_sheets.xlsx");
  WriteFileBytes(path, package);
  TMSExcelX reader;
  reader.SetParseItems(ParseItemBit(ipiText) | ParseItemBit(ipiComments));
  reader.LoadFromFile(Utf8ToString(path.string()));
  ASSERT_EQ(reader.Sheets.Count(), 2);
  EXPECT_EQ(VarToStr(reader.Sheets[0].Cells.GetValue(0, 0)), u"first sheet");
  // Each note: its sheet, cell, author and text.
  std::vector<std::string> notes;
  for (Integer i = 0; i < reader.SharedObjects.Count(); ++i) {
    const auto& note = dynamic_cast<const smi::TXLNoteSharedObject&>(reader.SharedObjects[i]);
    const smi::TXLSObjectInSheet* anchor = reader.ObjectsInSheet.FindForSharedObject(&note);
    ASSERT_NE(anchor, nullptr);
    notes.push_back(std::to_string(anchor->SheetIndex) + " " + StringToUtf8(anchor->Ref()) + " " +
                    StringToUtf8(anchor->Author) + " " + StringToUtf8(note.Text()));
  }
  std::sort(notes.begin(), notes.end());
  std::vector<std::string> want = {"1 C3 Ann on the second sheet"};
  if (firstHasNote) want.insert(want.begin(), "0 B2 Bob on the first sheet");
  EXPECT_EQ(notes, want);

  static const char* const kScript =
      "import sys, openpyxl\n"
      "for i, ws in enumerate(openpyxl.load_workbook(sys.argv[1]).worksheets):\n"
      "    for row in ws.iter_rows():\n"
      "        for c in row:\n"
      "            if c.comment: print(i, c.coordinate, c.comment.author, c.comment.text)\n";
  const ProgramResult openpyxl = RunProgram({"/usr/bin/python3", "-c", kScript, path.string()});
  std::filesystem::remove(path);
  if (!openpyxl.Ok()) GTEST_SKIP() << "python3-openpyxl is not installed: " << openpyxl.Output;
  std::vector<std::string> theirs;
  std::istringstream lines(openpyxl.Output);
  for (std::string line; std::getline(lines, line);) theirs.push_back(line);
  std::sort(theirs.begin(), theirs.end());
  EXPECT_EQ(notes, theirs);
}

TEST(ExcelLooks, NotesGoToTheSheetWhosePartNamesThem) {
  for (const bool firstHasNote : {true, false}) {
    SCOPED_TRACE(firstHasNote ? "a note on each sheet" : "a note on the second sheet alone");
    ExpectNotesOnTheirSheets(firstHasNote);
  }
}

}  // namespace excel_looks_test

namespace excel_looks_test {

// The modules of vba_project.vba.txt: name, stream name and source (CR LF
// line ends, as the project stores them).
std::vector<std::array<std::string, 3>> ExpectedModules() {
  std::ifstream in(ExcelFixture("vba_project.vba.txt"));
  std::vector<std::array<std::string, 3>> modules;
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("module\t", 0) == 0) {
      const size_t tab = line.find('\t', 7);
      modules.push_back({line.substr(7, tab - 7), line.substr(tab + 1), ""});
    } else {
      modules.back()[2] += line + "\r\n";
    }
  }
  return modules;
}

class ExcelVBATest : public testing::TestWithParam<std::string> {};

// No program installed here writes a VBA project: the fixture script builds
// the compound file and the compressed project from the formats' published
// descriptions (make_vba_fixtures.py), and xlrd checks the container.
TEST_P(ExcelVBATest, ModulesAndTheirSourceAreReadFromTheProject) {
  const std::string name = GetParam();
  std::unique_ptr<TCustomMSExcel> reader;
  if (TMSExcelX::IsPackageExtension(Utf8ToString(name)))
    reader = std::make_unique<TMSExcelX>();
  else
    reader = std::make_unique<TMSExcel>();
  reader->SetParseItems(ParseItemBit(ipiText) | ParseItemBit(ipiVBA));
  reader->LoadFromFile(Utf8ToString(ExcelFixture(name).string()));

  const auto want = ExpectedModules();
  ASSERT_EQ(reader->VBAProjectItems.size(), want.size());
  std::string source;
  for (size_t i = 0; i < want.size(); ++i) {
    const auto& item = reader->VBAProjectItems[i];
    EXPECT_EQ(StringToUtf8(item.ModuleName), want[i][0]);
    EXPECT_EQ(StringToUtf8(item.ModuleID), want[i][0]);
    EXPECT_EQ(StringToUtf8(item.Entry), want[i][1]);
    EXPECT_EQ(item.Offset, 37u);
    EXPECT_EQ(StringToUtf8(item.Body), want[i][2]) << want[i][0];
    source += "'===================================\r\n'  Macro(s) from " + want[i][0] +
              "\r\n'===================================\r\n" + want[i][2] + "\r\n\r\n";
  }
  EXPECT_EQ(StringToUtf8(reader->VBAMacroSource()), source);
  EXPECT_EQ(reader->VBAProject().rfind("ID=\"{5DD90D76-4904-47A2-AF0D-D69B4673604E}\"\r\n", 0), 0u);
  // The values are read as ever beside the project.
  EXPECT_GT(reader->Sheets.Count(), 0);
}

INSTANTIATE_TEST_SUITE_P(Workbooks, ExcelVBATest, testing::Values("vba_project.xls", "vba_project.xlsm"),
                         [](const testing::TestParamInfo<std::string>& info) {
                           return info.param.substr(info.param.rfind('.') + 1);
                         });

std::string Decompressed(const std::vector<Byte>& bytes) {
  TByteReader in(bytes.data(), bytes.size());
  return DecompressVBA(in);
}

TEST(ExcelVBA, DamagedCompressedDataIsRefused) {
  // Each: a signature byte, then a chunk header (size - 3 in 12 bits, 3 in
  // the next three, bit 15: compressed) and tokens.
  const struct {
    const char* What;
    std::vector<Byte> Bytes;
  } cases[] = {
      {"nothing at all", {}},
      {"another signature", {0x02, 0x03, 0xB0, 0x00, 'a', 'b'}},
      {"a chunk header without its 3", {0x01, 0x03, 0x80, 0x00, 'a', 'b'}},
      {"a copy token before any byte", {0x01, 0x03, 0xB0, 0x01, 0x00, 0x00}},
      {"a copy token reaching before the chunk", {0x01, 0x04, 0xB0, 0x02, 'a', 0x00, 0x10}},
      {"a token cut short", {0x01, 0x02, 0xB0, 0x02, 'a', 0x00}},
  };
  for (const auto& c : cases) EXPECT_THROW(Decompressed(c.Bytes), ESMIFileFormatException) << c.What;
}

std::unique_ptr<TMSExcel> LoadWithProject(const std::string& name) {
  auto reader = std::make_unique<TMSExcel>();
  reader->SetParseItems(ParseItemBit(ipiText) | ParseItemBit(ipiVBA));
  reader->LoadFromFile(Utf8ToString(ExcelFixture(name).string()));
  return reader;
}

// A project whose module list is damaged is refused as other damage to the
// project is: read as it stood, a list cut after its first records gave a
// project of fewer modules, or of none, as success. So is a project whose
// source passes what the reader keeps (64 MB as kept, two bytes a
// character): four modules of 16 MB each.
TEST(ExcelVBA, DamagedOrOversizedProjectsAreRefused) {
  const struct {
    const char* Name;
    const char* Reason;
  } cases[] = {
      {"vba_dir_cut.xls", "module list ends before its end record"},
      {"vba_dir_no_end.xls", "module list ends before its end record"},
      {"vba_dir_count.xls", "module list names 2 modules where its count says 3"},
      {"vba_too_large.xls", "source is larger than a project holds"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(ExceptionMessage([&] { LoadWithProject(c.Name); }),
              std::string("Invalid file version or file format. (the VBA project's ") + c.Reason + ")");
  }
}

// A project's source is kept once, in its modules: two modules of 16 MB
// each (64 MB kept) take 82 MB above the process where keeping it three
// times took 291 MB (twice as UTF-16: the modules and the whole text
// besides, and the decompressed bytes grown by doubling). The whole text
// is made when asked for.
TEST(ExcelVBA, AProjectsSourceIsKeptOnce) {
  constexpr size_t kModule = size_t{16} << 20;
  const int status = RunInCappedChild(rlim_t{112} << 20, [&] {
    const auto reader = LoadWithProject("vba_large.xls");
    bool whole = reader->VBAProjectItems.size() == 2;
    for (const auto& item : reader->VBAProjectItems)
      whole = whole && item.Body.size() == kModule && item.Body.rfind(u"x = x + 1 ' ok\r\n", 0) == 0;
    if (!whole) std::fprintf(stderr, "the modules were not read whole\n");
    return whole;
  });
  EXPECT_EQ(status, 0);
  const auto reader = LoadWithProject("vba_large.xls");
  const String source = reader->VBAMacroSource();
  EXPECT_EQ(source.rfind(u"'===================================\r\n'  Macro(s) from Big1\r\n", 0), 0u);
  EXPECT_NE(source.find(u"'  Macro(s) from Big2\r\n'===================================\r\nx = x + 1 ' ok\r\n"),
            String::npos);
  // Per module: two rules, the heading with its name, five line ends.
  EXPECT_EQ(source.size(), 2 * (kModule + 2 * 36 + 17 + 4 + 10));
}

TEST(ExcelVBA, ChunksStoredRawAndCompressedJoin) {
  // A raw chunk (bit 15 clear: 4096 bytes as they are), then a compressed
  // one: a literal "x" and a copy token of offset 1, length 5 ("xxxxx").
  std::vector<Byte> bytes = {0x01, 0xFF, 0x3F};
  std::string want;
  for (int i = 0; i < 4096; ++i) {
    bytes.push_back(static_cast<Byte>('a' + i % 26));
    want += static_cast<char>('a' + i % 26);
  }
  for (Byte b : {Byte{0x03}, Byte{0xB0}, Byte{0x02}, Byte{'x'}, Byte{0x02}, Byte{0x00}}) bytes.push_back(b);
  want += "xxxxxx";
  EXPECT_EQ(Decompressed(bytes), want);
}

}  // namespace excel_looks_test

namespace excel_looks_test {

// Excel 95's fonts (8-bit names without an option byte) as gnumeric wrote
// them and xlrd reads them: name, points, bold, italic (xlrd's stand-in at
// index 4 left out).
TEST(ExcelLooks, Excel95FontsAreWhatXlrdReads) {
  TMSExcel reader;
  reader.LoadFromFile(Utf8ToString(ExcelFixture("gnumeric_biff7.xls").string()));
  std::vector<std::string> fonts;
  for (const auto& f : reader.Fonts)
    fonts.push_back(StringToUtf8(f.Name) + " " + std::to_string(f.Size) + " " + std::to_string(f.Bold) + " " +
                    std::to_string(f.Italic));
  const std::vector<std::string> want = {"Sans 10 0 0", "Calibri 11 0 0", "Sans 10 0 0", "Sans 10 0 0",
                                         "Sans 10 0 0"};
  EXPECT_EQ(fonts, want);
}

}  // namespace excel_looks_test

namespace excel_looks_test {

// The fill colour of each cell's format, as xlrd reads it from a BIFF8
// workbook LibreOffice wrote and a BIFF7 one gnumeric wrote
// (make_fill_fixtures.py): the pattern colour through the workbook's
// palette, colours outside the default palette among them; no colour for a
// cell without a fill, or filled in one of the system's colours, as
// gnumeric fills every cell.
class ExcelFillsTest : public testing::TestWithParam<std::string> {};

TEST_P(ExcelFillsTest, EachCellFormatsFillIsWhatXlrdReads) {
  const std::string name = GetParam();
  TMSExcel reader;
  reader.LoadFromFile(Utf8ToString(ExcelFixture(name).string()));
  const auto lines = LooksLines(name, ".fills.txt");
  ASSERT_EQ(lines.size(), 14u);
  std::vector<std::string> fills, want;
  for (const auto& fields : lines) {
    want.push_back(Joined(fields));
    const Integer row = std::stoi(fields[0]), col = std::stoi(fields[1]);
    const TSMICell* cell = reader.Sheets[0].Cells.GetCell(col, row);
    ASSERT_NE(cell, nullptr) << row << " " << col;
    const smi::TXLSFormat* format = reader.GetXLSFormat(cell->FormatIndex);
    ASSERT_NE(format, nullptr) << row << " " << col;
    fills.push_back(fields[0] + "\t" + fields[1] + "\t" + std::to_string(cell->FormatIndex) + "\t" +
                    (format->Background == -1 ? std::string("-") : Rgb(format->Background)));
  }
  EXPECT_EQ(fills, want);
}

INSTANTIATE_TEST_SUITE_P(Workbooks, ExcelFillsTest,
                         testing::Values("libreoffice_fills.xls", "gnumeric_fills95.xls"),
                         [](const testing::TestParamInfo<std::string>& info) {
                           return info.param.substr(0, info.param.find('_'));
                         });

}  // namespace excel_looks_test
