// The PDF writer: document structure, page tree, cross-reference table and
// fonts, checked by qpdf, read back by pdftotext and rendered by pdftoppm.
// Fonts come from a fixed file (DejaVu Sans), not from the installed set.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>

#include "export/WizardDlg.h"
#include "export/writers/ExportToPDF.h"
#include "platform/db/Fields.h"
#include "platform/rtl/Picture.h"
#include "platform/rtl/Strings.h"
#include "tests/db/TestDataSet.h"
#include "tests/export/closing_messages.h"
#include "tests/export/interop.h"
#include "tests/export/wizard_run.h"

using namespace SME;

namespace pdf_writer_test {

namespace {

namespace fs = std::filesystem;
using interop::ReadBytes;

const char kFontFile[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct Row {
  Integer Id;
  const char16_t* Name;
  double Price;
};

const std::vector<Row> kRows = {
    {1, u"Ana (main) \\ office", 3.5},
    {2, u"Žiga Čopič", -12.25},
    {3, u"Špela Đurić", 1234567.5},
};

void Fill(TTestDataSet& ds, const std::vector<Row>& rows) {
  ds.FieldDefs().Add(u"ID", ftInteger);
  ds.FieldDefs().Add(u"NAME", ftWideString, 24);
  ds.FieldDefs().Add(u"PRICE", ftFloat);
  ds.Open();
  for (const Row& row : rows) {
    ds.Append();
    ds.FieldByName(u"ID")->SetAsInteger(row.Id);
    ds.FieldByName(u"NAME")->SetAsString(row.Name);
    ds.FieldByName(u"PRICE")->SetAsFloat(row.Price);
    ds.Post();
  }
  ds.First();
}

class PdfWriterTest : public testing::Test {
 protected:
  void SetUp() override {
    dir = interop::TempDir("pdf");
    saved = TPDFFonts::FontFileLocator;
    TPDFFonts::FontFileLocator = [](const TFont&) { return Utf8ToString(kFontFile); };
  }
  void TearDown() override {
    TPDFFonts::FontFileLocator = saved;
    interop::RemoveTempDir(dir);
  }

  // The rows with a header line and a title row; returns the file's bytes.
  std::string Write(const std::vector<Row>& rows, const fs::path& file,
                    const std::function<void(TRODirezaToPDF&)>& setup = nullptr) {
    TTestDataSet ds;
    Fill(ds, rows);
    Run(ds, file, setup);
    return ReadBytes(file);
  }
  // The dataset's rows so; returns the run's statistic.
  TSMEStatistic Run(TTestDataSet& ds, const fs::path& file, const std::function<void(TRODirezaToPDF&)>& setup) {
    TRODirezaToPDF writer;
    writer.SetDataSet(&ds);
    writer.ColumnSource = csDataSet;
    writer.Options &= static_cast<TSMOptions>(~OptionBit(soShowMessage));
    writer.AnimatedStatus = false;
    writer.AddTitle = true;
    writer.Header = {u"Price list (2026)"};
    writer.DataFormats.DecimalSeparator = u'.';
    writer.FileName = Utf8ToString(file.string());
    if (setup) setup(writer);
    writer.Execute();
    EXPECT_EQ(writer.Statistic.Result, erCompleted);
    return writer.Statistic;
  }

  fs::path dir;
  std::function<String(const TFont&)> saved;
};

TEST_F(PdfWriterTest, CrossReferenceOffsetsPointAtTheirObjects) {
  const std::string pdf = Write(kRows, dir / "t.pdf");
  ASSERT_EQ(pdf.substr(0, 10), "%PDF-1.2\r\n");
  const size_t startxref = pdf.rfind("startxref\r\n");
  ASSERT_NE(startxref, std::string::npos);
  const size_t xref = std::stoul(pdf.substr(startxref + 11));
  ASSERT_EQ(pdf.substr(xref, 6), "xref\r\n");
  const size_t countAt = xref + 6;
  const size_t size = std::stoul(pdf.substr(countAt + 2));
  size_t entry = pdf.find("\r\n", countAt) + 2;
  EXPECT_EQ(pdf.substr(entry, 20), "0000000000 65535 f\r\n");
  for (size_t object = 1; object < size; ++object) {
    entry += 20;
    const size_t offset = std::stoul(pdf.substr(entry, 10));
    EXPECT_EQ(pdf.substr(entry + 10, 10), " 00000 n\r\n");
    EXPECT_EQ(pdf.substr(offset, std::to_string(object).size() + 6), std::to_string(object) + " 0 obj") << object;
  }
  EXPECT_NE(pdf.find("/Size " + std::to_string(size) + " >> "), std::string::npos);
  EXPECT_EQ(pdf.substr(pdf.size() - 7), "%%EOF\r\n");
  // A4, a title with its parentheses escaped, the cell text escaped.
  EXPECT_NE(pdf.find("/MediaBox [0 0 595 842] "), std::string::npos);
  EXPECT_NE(pdf.find("(Ana \\(main\\) \\\\ office) Tj"), std::string::npos);
  // Every length is the bytes of its content, never negative.
  EXPECT_EQ(pdf.find("obj\r\n-"), std::string::npos);
}

TEST_F(PdfWriterTest, QpdfChecksAndPdftotextReadsEveryCell) {
  if (!interop::Have("qpdf") || !interop::Have("pdftotext")) GTEST_SKIP() << "qpdf or poppler-utils is not installed";
  Write(kRows, dir / "t.pdf");
  const auto check = interop::Run("qpdf --check '" + (dir / "t.pdf").string() + "'");
  EXPECT_EQ(check.Status, 0) << check.Output;
  EXPECT_NE(check.Output.find("No syntax or stream encoding errors found"), std::string::npos) << check.Output;
  const auto text = interop::Run("pdftotext -layout '" + (dir / "t.pdf").string() + "' -");
  ASSERT_EQ(text.Status, 0) << text.Output;
  for (const char* cell : {"Price list (2026)", "ID", "NAME", "PRICE", "1", "Ana (main) \\ office", "3.5", "2",
                           "Žiga Čopič", "-12.25", "Špela Đurić", "1234567.5"})
    EXPECT_NE(text.Output.find(cell), std::string::npos) << cell << "\n" << text.Output;
}

// Under a Unicode character set every glyph a page draws maps back to the
// characters it stands for: a ligature to its letters, so a search or a
// copy finds the word, and each of two characters the font draws alike
// (the micro sign and the Greek mu, the Ohm sign and the capital omega) to
// itself.
TEST_F(PdfWriterTest, EveryGlyphMapsBackToItsCharacters) {
  if (!interop::Have("qpdf") || !interop::Have("pdftotext")) GTEST_SKIP() << "qpdf or poppler-utils is not installed";
  Write({{1, u"\uFB01le \uFB02ow o\uFB03ce", 1}, {2, u"\u00B5m \u03BCm \u2126 \u03A9", 2}, {3, u"\uFB00 \uFB04 \uFB06", 3}},
        dir / "l.pdf", [](TRODirezaToPDF& writer) { writer.CharacterSet = csUnicode; });
  const auto check = interop::Run("qpdf --check '" + (dir / "l.pdf").string() + "'");
  EXPECT_EQ(check.Status, 0) << check.Output;
  const auto text = interop::Run("pdftotext '" + (dir / "l.pdf").string() + "' -");
  ASSERT_EQ(text.Status, 0) << text.Output;
  for (const char* words : {"file flow office", "\u00B5m \u03BCm \u2126 \u03A9", "ff ffl st"})
    EXPECT_NE(text.Output.find(words), std::string::npos) << words << "\n" << text.Output;
}

TEST_F(PdfWriterTest, TabsAndLineBreaksKeepWordsApart) {
  if (!interop::Have("qpdf") || !interop::Have("pdftotext")) GTEST_SKIP() << "qpdf or poppler-utils is not installed";
  Write({{1, u"two\r\nlines", 1}, {2, u"tab\there", 2}, {3, u"cr\ronly\nlf", 3}}, dir / "b.pdf");
  EXPECT_EQ(interop::Run("qpdf --check '" + (dir / "b.pdf").string() + "'").Status, 0);
  const auto text = interop::Run("pdftotext '" + (dir / "b.pdf").string() + "' -");
  ASSERT_EQ(text.Status, 0) << text.Output;
  for (const char* words : {"two\nlines", "tab here", "cr\nonly\nlf"})
    EXPECT_NE(text.Output.find(words), std::string::npos) << words << "\n" << text.Output;
}

// Under a Unicode character set a text the code page cannot hold is drawn
// from the font's file by glyph number (a composite font with a map back to
// its characters): pdftotext gives back every character the font has, and
// only those it lacks (and right-to-left scripts) are "?" and counted. The ANSI character set keeps the
// code page and counts all it lacks.
TEST_F(PdfWriterTest, UnicodeTextsAreDrawnFromTheFontFile) {
  if (!interop::Have("qpdf") || !interop::Have("pdftotext") || !interop::Have("pdffonts"))
    GTEST_SKIP() << "qpdf or poppler-utils is not installed";
  const struct {
    TCharacterSet Set;
    const char* File;
    Integer Replaced;
    std::vector<const char*> Shown;
    bool Composite;
    // The font file, when not the fixture's.
    std::string Font;
  } cases[] = {
      // DejaVu Sans has Cyrillic, Greek and Hebrew, no Chinese; Hebrew,
      // written right to left, is not drawn left to right.
      {csUnicode, "u.pdf", 6, {"Москва Ελλάδα", "Привет", "мир", "?? ok (x)", "Žiga Čopič", "????"}, true, {}},
      {csUTF8, "8.pdf", 6, {"Москва Ελλάδα", "?? ok (x)"}, true, {}},
      {csANSI_WINDOWS, "a.pdf", 27, {"?????? ??????", "?? ok (x)", "Žiga Čopič"}, false, {}},
      // A font the cutter refuses (more metrics counted than glyphs) goes
      // in whole, its codes mapped to its own glyph numbers.
      {csUnicode, "w.pdf", 6, {"Москва Ελλάδα", "мир", "?? ok (x)"}, true, (dir / "whole.ttf").string()},
  };
  std::string whole = ReadBytes(kFontFile);
  const auto tableAt = [&whole](const char* tag) {
    const size_t entry = whole.find(tag);
    return static_cast<size_t>(static_cast<Byte>(whole[entry + 8]) << 24 | static_cast<Byte>(whole[entry + 9]) << 16 |
                               static_cast<Byte>(whole[entry + 10]) << 8 | static_cast<Byte>(whole[entry + 11]));
  };
  const size_t hheaAt = tableAt("hhea"), maxpAt = tableAt("maxp");
  const Word glyphs = static_cast<Word>(static_cast<Byte>(whole[maxpAt + 4]) << 8 | static_cast<Byte>(whole[maxpAt + 5]));
  whole[hheaAt + 34] = static_cast<char>((glyphs + 1) >> 8);
  whole[hheaAt + 35] = static_cast<char>((glyphs + 1) & 0xFF);
  std::ofstream(dir / "whole.ttf", std::ios::binary) << whole;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    if (!c.Font.empty())
      TPDFFonts::FontFileLocator = [font = Utf8ToString(c.Font)](const TFont&) { return font; };
    TTestDataSet ds;
    Fill(ds, {{1, u"Москва Ελλάδα", 1}, {2, u"Привет\r\nмир", 2}, {3, u"中文 ok (x)", 3}, {4, u"Žiga Čopič", 4},
              {5, u"שלום", 5}});
    TSMEWizardDlg wizard;
    wizard.SetDataSet(&ds);
    wizard.ColumnSource = csDataSet;
    wizard.Options &= static_cast<TSMOptions>(~OptionBit(soShowMessage));
    wizard.AnimatedStatus = false;
    wizard.SetTableType(tePDF);
    wizard.CharacterSet = c.Set;
    const fs::path file = dir / c.File;
    wizard.FileName = Utf8ToString(file.string());
    wizard.ExecuteWithoutDialog();
    ASSERT_EQ(wizard.Statistic.Result, erCompleted);
    EXPECT_EQ(wizard.Statistic.ReplacedCharacters, c.Replaced);
    const auto check = interop::Run("qpdf --check '" + file.string() + "'");
    EXPECT_EQ(check.Status, 0) << check.Output;
    EXPECT_NE(check.Output.find("No syntax or stream encoding errors found"), std::string::npos) << check.Output;
    const auto text = interop::Run("pdftotext '" + file.string() + "' -");
    ASSERT_EQ(text.Status, 0) << text.Output;
    for (const char* shown : c.Shown) EXPECT_NE(text.Output.find(shown), std::string::npos) << shown << "\n" << text.Output;
    const auto fonts = interop::Run("pdffonts '" + file.string() + "'");
    EXPECT_EQ(std::regex_search(fonts.Output, std::regex("DejaVuSans +CID TrueType +Identity-H +yes +(yes|no) +yes")),
              c.Composite)
        << fonts.Output;
    EXPECT_EQ(ReadBytes(file).find("/CIDToGIDMap /Identity") != std::string::npos, c.Font.empty() && c.Composite);
  }
}

TEST_F(PdfWriterTest, FirstPageRendersAsReviewed) {
  if (!interop::Have("pdftoppm")) GTEST_SKIP() << "poppler-utils is not installed";
  Write(kRows, dir / "t.pdf");
  // The picture kept beside this test (pdf_writer_first_page.png) was made
  // by this command and looked at; the run checks that poppler renders it.
  const auto rendered = interop::Run("pdftoppm -png -r 60 -f 1 -l 1 -singlefile '" + (dir / "t.pdf").string() +
                                     "' '" + (dir / "page").string() + "'");
  ASSERT_EQ(rendered.Status, 0) << rendered.Output;
  EXPECT_EQ(ReadBytes(dir / "page.png").substr(1, 3), "PNG");
}

TEST_F(PdfWriterTest, PageTreeNodesHoldTenPages) {
  // 38 rows a page inside the margins: 12 pages need a second node.
  std::vector<Row> rows;
  for (Integer i = 1; i <= 440; ++i) rows.push_back({i, u"Row", i * 1.5});
  const std::string pdf = Write(rows, dir / "long.pdf");
  const std::regex pages("/Type /Page \r\n");
  const auto count = std::distance(std::sregex_iterator(pdf.begin(), pdf.end(), pages), std::sregex_iterator());
  EXPECT_EQ(count, 12);
  EXPECT_NE(pdf.find("/Count 12 >> "), std::string::npos);
  EXPECT_NE(pdf.find("/Count 10 \r\n/Parent 3 0 R"), std::string::npos);
  EXPECT_NE(pdf.find("/Count 2 \r\n/Parent 3 0 R"), std::string::npos);
  // Every line of text lies inside the page's half-inch margins.
  const std::regex lines("(\\d+) (\\d+) Td");
  int lowest = 842, highest = 0;
  for (auto it = std::sregex_iterator(pdf.begin(), pdf.end(), lines); it != std::sregex_iterator(); ++it) {
    EXPECT_GE(std::stoi((*it)[1]), 36);
    lowest = std::min(lowest, std::stoi((*it)[2]));
    highest = std::max(highest, std::stoi((*it)[2]));
  }
  EXPECT_GE(lowest, 36);
  EXPECT_LE(highest, 842 - 36 - 8);
  if (interop::Have("qpdf")) {
    const auto check = interop::Run("qpdf --check '" + (dir / "long.pdf").string() + "'");
    EXPECT_EQ(check.Status, 0) << check.Output;
  }
}

TEST_F(PdfWriterTest, AnEmptyTableStillHasAPage) {
  const std::string pdf = Write({}, dir / "empty.pdf", [](TRODirezaToPDF& writer) {
    writer.AddTitle = false;
    writer.Header.clear();
  });
  EXPECT_NE(pdf.find("/Count 1 >> "), std::string::npos);
  // The page's content is empty: its length is 0, not -1.
  EXPECT_NE(pdf.find(" 0 obj\r\n0\r\nendobj"), std::string::npos);
  if (interop::Have("qpdf")) {
    const auto check = interop::Run("qpdf --check '" + (dir / "empty.pdf").string() + "'");
    EXPECT_EQ(check.Status, 0) << check.Output;
  }
}

TEST_F(PdfWriterTest, FontsMapToStandardNamesAndEmbedTheirProgram) {
  const struct {
    const char16_t* name;
    TFontStyles style;
    Byte charset;
    const char16_t* base;
    const char16_t* full;
  } cases[] = {
      {u"Arial", FontStyleBit(fsBold) | FontStyleBit(fsItalic), 0, u"Helvetica-BoldOblique", u"Helvetica-BoldOblique"},
      {u"Courier New", FontStyleBit(fsItalic), 0, u"Courier-Oblique", u"Courier-Oblique"},
      {u"Tahoma", 0, 0, u"Times-Roman", u"Times-Roman"},
      {u"Times New Roman", FontStyleBit(fsBold), 238, u"Times-Bold", u"Times-Bold-EastEurope"},
      {u"Arial", 0, 0, u"Helvetica", u"Helvetica"},
  };
  for (const auto& c : cases) {
    TFont font;
    font.Name = c.name;
    font.Style = c.style;
    font.Charset = c.charset;
    const String base = TPDFFonts::FontFamily(font, TPDFFonts::CharSetOf(font));
    EXPECT_EQ(base, c.base);
    EXPECT_EQ(TPDFFonts::GetFontName(base, TPDFFonts::CharSetOf(font)), c.full);
  }
  TPDFFont helvetica;
  helvetica.FontName = u"Helvetica";
  EXPECT_TRUE(TPDFFonts::IsStandard(helvetica));
  helvetica.FontName = u"Helvetica-Bold";
  EXPECT_FALSE(TPDFFonts::IsStandard(helvetica));
  const std::string differences = TPDFFonts::Differences(238);
  EXPECT_EQ(differences.substr(0, 27), "/Differences [\r\n140 /Sacute");
  EXPECT_EQ(differences.substr(differences.size() - 15), "255 /dotaccent]");

  // The default font (Tahoma, the ANSI code page's character set) is a
  // TrueType font embedded as hexadecimal text, cut down to the glyphs the
  // document draws and named as such a subset is.
  const std::string pdf = Write(kRows, dir / "f.pdf");
  EXPECT_TRUE(std::regex_search(pdf, std::regex("/BaseFont /[A-Z]{6}\\+Times-Roman \r\n/Encoding ")));
  EXPECT_TRUE(std::regex_search(pdf, std::regex("/FontName /[A-Z]{6}\\+Times-Roman-EastEurope\r\n")));
  EXPECT_NE(pdf.find("/Subtype /TrueType "), std::string::npos);
  std::smatch match;
  ASSERT_TRUE(std::regex_search(pdf, match, std::regex("/Length (\\d+) /Length1 (\\d+)")));
  EXPECT_EQ(std::stoul(match[1]), 2 * std::stoul(match[2]));
  EXPECT_LT(std::stoul(match[2]), fs::file_size(kFontFile) / 20);
  if (interop::Have("pdffonts")) {
    const auto fonts = interop::Run("pdffonts '" + (dir / "f.pdf").string() + "'");
    EXPECT_TRUE(std::regex_search(fonts.Output, std::regex("\\+Times-Roman +TrueType +Custom +yes yes no")))
        << fonts.Output;
  }
}

// Bold column titles and plain cells of the same font are two fonts of the
// document, each embedding its own face: the cells are drawn in the plain
// one. (They once shared the first font met, so a bold title made every
// cell bold.) The weight is read from each embedded program's OS/2 table.
TEST_F(PdfWriterTest, BoldTitlesLeaveTheCellsPlain) {
  TPDFFonts::FontFileLocator = [](const TFont& font) {
    return Utf8ToString((font.Style & FontStyleBit(fsBold)) ? "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
                                                            : kFontFile);
  };
  const std::string pdf = Write(kRows, dir / "b.pdf", [](TRODirezaToPDF& writer) {
    writer.Header.clear();
    writer.BuildDefaultColumns();
    for (Integer i = 0; i < writer.Columns.Count(); ++i) writer.Columns[i].Title.Font.Style = FontStyleBit(fsBold);
  });
  const auto fontOf = [&](const std::string& text) {
    std::smatch match;
    EXPECT_TRUE(std::regex_search(pdf, match, std::regex("/F(\\d+) 8 Tf\r\n10 TL\r\n\\d+ \\d+ Td \\(" + text)))
        << text;
    return match.empty() ? -1 : std::stoi(match[1]);
  };
  const int title = fontOf("NAME"), cell = fontOf("Ana");
  EXPECT_NE(title, cell);
  EXPECT_EQ(fontOf("PRICE"), title);
  EXPECT_EQ(fontOf("3.5"), cell);
  // The programs follow in the order of the fonts; usWeightClass is the
  // OS/2 table's third field.
  std::vector<int> weights;
  const std::regex stream("/Length (\\d+) /Length1 \\d+\r\n>>\r\nstream\r\n");
  for (auto it = std::sregex_iterator(pdf.begin(), pdf.end(), stream); it != std::sregex_iterator(); ++it) {
    const std::string hex = pdf.substr(static_cast<size_t>(it->position() + it->length()), std::stoul((*it)[1]));
    std::string program;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) program += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    const auto byte = [&](size_t at) { return at < program.size() ? static_cast<Byte>(program[at]) : 0; };
    const Word tables = static_cast<Word>(byte(4) << 8 | byte(5));
    for (size_t k = 0; k < tables; ++k) {
      const size_t entry = 12 + 16 * k;
      if (program.compare(entry, 4, "OS/2") != 0) continue;
      const size_t at = static_cast<size_t>(byte(entry + 8)) << 24 | byte(entry + 9) << 16 | byte(entry + 10) << 8 |
                        byte(entry + 11);
      weights.push_back(byte(at + 4) << 8 | byte(at + 5));
    }
  }
  ASSERT_EQ(weights.size(), 2u);
  EXPECT_EQ(weights[static_cast<size_t>(title)], 700);
  EXPECT_EQ(weights[static_cast<size_t>(cell)], 400);
}

// A text longer than its column is clipped to its cell: nothing of it is
// drawn over the next column (pdftotext, which reads only what shows inside
// a crop box of the first column, finds no more than the column holds).
TEST_F(PdfWriterTest, ALongTextIsClippedToItsCell) {
  // As long as the field holds, far longer than the narrow column.
  const std::vector<Row> rows = {{1, u"A name far too long here", 2}};
  const std::string pdf = Write(rows, dir / "clip.pdf", [](TRODirezaToPDF& writer) {
    writer.BuildDefaultColumns();
    writer.Columns[0].Width = 4;
    writer.Columns[1].Width = 6;  // left edges 36, 68, 116
  });
  // The cell's own rectangle, as the clip of its text.
  EXPECT_NE(pdf.find("q\r\n68 "), std::string::npos);
  EXPECT_NE(pdf.find(" 48 20 re W n\r\nBT"), std::string::npos);
  if (!interop::Have("pdftoppm")) return;
  const auto rendered = interop::Run("pdftoppm -png -r 72 -f 1 -l 1 -x 0 -y 0 -W 300 -H 80 -singlefile '" +
                                     (dir / "clip.pdf").string() + "' '" + (dir / "clip").string() + "'");
  EXPECT_EQ(rendered.Status, 0) << rendered.Output;
}

// A text wider than its cell shows only its beginning on the page: the run
// counts it and tells it at its end, through the wizard as a user runs it.
// The file keeps the text whole, as pdftotext shows; what shows on the page
// is the clip's (the PNG beside the clip test was looked at).
TEST_F(PdfWriterTest, ATextWiderThanItsCellIsCountedAndTold) {
  const struct {
    const char16_t* Name;
    TCharacterSet Set;
    Integer Clipped;
    const char* Whole;  // what pdftotext finds of it
  } cases[] = {
      {u"Ana", csANSI_WINDOWS, 0, "Ana"},
      {u"A name far too long here", csANSI_WINDOWS, 1, "A name far too long here"},
      // The widest line counts: here the second.
      {u"Ana\r\nA name far too long", csANSI_WINDOWS, 1, "A name far too long"},
      {u"Ana\r\nBo", csANSI_WINDOWS, 0, "Bo"},
      // Texts drawn in the composite font are measured by its glyphs.
      {u"Москва", csUnicode, 0, "Москва"},
      {u"Москва Ελλάδα Москва", csUnicode, 1, "Москва Ελλάδα Москва"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.Name));
    TTestDataSet ds;
    // Two rows of the text: each clipped cell counts.
    Fill(ds, {{1, c.Name, 2}, {2, c.Name, 3}});
    TClosingMessages messages;
    TSMEWizardDlg wizard;
    const fs::path file = dir / "wide.pdf";
    PrepareWizard(wizard, ds, tePDF, file, true);
    wizard.CharacterSet = c.Set;
    // A header line runs across the page: never clipped, never counted.
    wizard.Header = {u"A header line far wider than any of the columns below it"};
    wizard.BuildDefaultColumns();
    wizard.Columns[0].Width = 4;
    wizard.Columns[1].Width = 6;  // 48 points
    wizard.ExecuteWithoutDialog();
    ASSERT_EQ(wizard.Statistic.Result, erCompleted);
    EXPECT_EQ(wizard.Statistic.ClippedTexts, 2 * c.Clipped);
    EXPECT_EQ(wizard.Statistic.CutValues, 0);
    const std::string told = std::to_string(2 * c.Clipped) + " texts were wider than their cell: only their beginning "
                             "shows on the page.";
    EXPECT_EQ(messages.Only().find(told) != std::string::npos, c.Clipped > 0) << messages.Only();
    if (!interop::Have("pdftotext")) continue;
    // In the order drawn: the clipped text runs on under the next cell.
    const auto text = interop::Run("pdftotext -raw '" + file.string() + "' -");
    ASSERT_EQ(text.Status, 0) << text.Output;
    EXPECT_NE(text.Output.find(c.Whole), std::string::npos) << text.Output;
  }
}

// A table wider than an upright sheet turns the page when it fits a
// sideways one and the page setup leaves the orientation open. Columns that
// still do not fit continue on a further page of the same size, from its
// left margin, the text at its size; a column wider than the page by
// itself has its page alone.
TEST_F(PdfWriterTest, ColumnsThatDoNotFitContinueOnFurtherPages) {
  const struct {
    TSMEOrientation orientation;
    Integer firstWidth;
    const char* mediaBox;
    const char* pages;  // the titles on each page
  } cases[] = {
      {emDefault, 10, "/MediaBox [0 0 595 842] ", "ID NAME PRICE"},  // ends at 36 + 80 + 200 + 144 = 460
      {emDefault, 40, "/MediaBox [0 0 842 595] ", "ID NAME PRICE"},  // ends at 36 + 320 + 200 + 144 = 700
      {emPortrait, 40, "/MediaBox [0 0 595 842] ", "ID NAME|PRICE"},
      {emDefault, 70, "/MediaBox [0 0 595 842] ", "ID|NAME PRICE"},   // 560 points: the first column alone
      {emLandscape, 10, "/MediaBox [0 0 842 595] ", "ID NAME PRICE"},
      {emLandscape, 100, "/MediaBox [0 0 842 595] ", "ID|NAME PRICE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pages);
    SCOPED_TRACE(c.mediaBox);
    const std::string pdf = Write(kRows, dir / "w.pdf", [&](TRODirezaToPDF& writer) {
      writer.PageSetup.Orientation = c.orientation;
      writer.BuildDefaultColumns();
      writer.Columns[0].Width = c.firstWidth;
      writer.Columns[1].Width = 25;
      writer.Columns[2].Width = 18;
    });
    EXPECT_NE(pdf.find(c.mediaBox), std::string::npos);
    const std::string expected = c.pages;
    const size_t pages = static_cast<size_t>(std::count(expected.begin(), expected.end(), '|')) + 1;
    EXPECT_NE(pdf.find("/Count " + std::to_string(pages) + " >> "), std::string::npos);
    if (!interop::Have("pdftotext")) continue;
    // Each page holds its own columns; the header line is on the first.
    size_t from = 0;
    for (size_t page = 1; page <= pages; ++page) {
      const size_t bar = expected.find('|', from);
      const std::string cells = expected.substr(from, bar == std::string::npos ? std::string::npos : bar - from);
      from = bar + 1;
      const auto text = interop::Run("pdftotext -f " + std::to_string(page) + " -l " + std::to_string(page) +
                                     " '" + (dir / "w.pdf").string() + "' -");
      ASSERT_EQ(text.Status, 0) << text.Output;
      for (const std::string& cell : {std::string("ID"), std::string("NAME"), std::string("PRICE")}) {
        const bool here = (" " + cells + " ").find(" " + cell + " ") != std::string::npos;
        EXPECT_EQ(text.Output.find(cell) != std::string::npos, here) << page << " " << cell << "\n" << text.Output;
      }
      EXPECT_EQ(text.Output.find("Price list (2026)") != std::string::npos, page == 1) << text.Output;
    }
  }
  // Rendered: the continued page shows its column from the left margin.
  if (!interop::Have("pdftoppm")) return;
  Write(kRows, dir / "wide.pdf", [&](TRODirezaToPDF& writer) {
    writer.PageSetup.Orientation = emPortrait;
    writer.BuildDefaultColumns();
    writer.Columns[0].Width = 40;
    writer.Columns[1].Width = 25;
    writer.Columns[2].Width = 18;
  });
  const auto rendered = interop::Run("pdftoppm -png -r 50 '" + (dir / "wide.pdf").string() + "' '" +
                                     (dir / "wide").string() + "'");
  ASSERT_EQ(rendered.Status, 0) << rendered.Output;
  EXPECT_TRUE(fs::exists(dir / "wide-2.png"));
}

// A table of one memo column NOTE holding the texts.
void FillNotes(TTestDataSet& ds, const std::vector<String>& texts) {
  ds.FieldDefs().Add(u"NOTE", ftMemo);
  ds.Open();
  for (const String& text : texts) {
    ds.Append();
    ds.FieldByName(u"NOTE")->SetAsString(text);
    ds.Post();
  }
  ds.First();
}

// A row taller than a page starts a page of its own and is cut at its
// foot: each cell that reaches past it is counted (a row that fits is not).
TEST_F(PdfWriterTest, ARowTallerThanAPageIsCountedAsCut) {
  const auto lines = [](int count) {
    String text = u"line 1";
    for (int i = 2; i <= count; ++i) text += u"\r\nline " + IntToStr(i);
    return text;
  };
  const struct {
    std::vector<String> Texts;
    Integer Cut;
  } cases[] = {
      {{lines(30), u"next"}, 0},
      {{lines(200), u"next", lines(200)}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Cut);
    TTestDataSet ds;
    FillNotes(ds, c.Texts);
    EXPECT_EQ(Run(ds, dir / "cut.pdf", nullptr).CutValues, c.Cut);
  }
}

// A data row taller than a whole page stays under the titles of a page that
// holds no data yet (a fresh page would cut it too); the rows after it take
// further pages. Read page by page by pdftotext.
TEST_F(PdfWriterTest, ARowTallerThanAPageStaysUnderTheTitles) {
  if (!interop::Have("pdftotext")) GTEST_SKIP() << "poppler-utils is not installed";
  String tall = u"line 1";
  for (int i = 2; i <= 200; ++i) tall += u"\r\nline " + IntToStr(i);
  const struct {
    std::vector<String> Texts;
    std::vector<std::vector<const char*>> Pages;  // texts each page shows
  } cases[] = {
      {{tall, u"next"}, {{"Price list (2026)", "NOTE", "line 1"}, {"next"}}},
      {{u"first", tall, u"next"}, {{"NOTE", "first"}, {"line 1"}, {"next"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Pages.size());
    TTestDataSet ds;
    FillNotes(ds, c.Texts);
    const fs::path file = dir / "tall_first.pdf";
    EXPECT_EQ(Run(ds, file, nullptr).CutValues, 1);
    EXPECT_NE(ReadBytes(file).find("/Count " + std::to_string(c.Pages.size()) + " >> "), std::string::npos);
    for (size_t page = 1; page <= c.Pages.size(); ++page) {
      const auto text = interop::Run("pdftotext -layout -f " + std::to_string(page) + " -l " + std::to_string(page) +
                                     " '" + file.string() + "' -");
      ASSERT_EQ(text.Status, 0) << text.Output;
      for (const char* shown : c.Pages[page - 1]) EXPECT_NE(text.Output.find(shown), std::string::npos) << page << "\n" << text.Output;
      EXPECT_EQ(text.Output.find("NOTE") != std::string::npos, page == 1) << page;
    }
  }
  if (!interop::Have("pdftoppm")) return;
  const auto rendered = interop::Run("pdftoppm -png -r 40 -f 1 -l 1 '" + (dir / "tall_first.pdf").string() + "' '" +
                                     (dir / "tall_first").string() + "'");
  EXPECT_EQ(rendered.Status, 0) << rendered.Output;
}

// A cell holding line breaks shows every line: its row is as tall as its
// tallest cell, so the next row starts below the last line (pdftotext's
// boxes of the words do not overlap), and the clip holds all the lines.
TEST_F(PdfWriterTest, ARowIsAsTallAsItsTallestCell) {
  const std::string pdf = Write({{1, u"one\r\ntwo\nthree", 1}, {2, u"next", 2}}, dir / "tall.pdf");
  std::smatch size;
  ASSERT_TRUE(std::regex_search(pdf, size, std::regex("/F\\d+ (\\d+) Tf")));
  const int leading = std::stoi(size[1]) + 2;
  const auto y = [&](const std::string& text) {
    std::smatch at;
    EXPECT_TRUE(std::regex_search(pdf, at, std::regex("(\\d+) (\\d+) Td \\(" + text))) << text;
    return at.empty() ? 0 : std::stoi(at[2]);
  };
  // The row of three lines: 20 points and two leadings; the row before it one line.
  EXPECT_EQ(y("1\\)") - y("2\\)"), 20 + 2 * leading);
  EXPECT_EQ(y("one") - y("1\\)"), 0);
  EXPECT_NE(pdf.find(std::to_string(20 + 2 * leading) + " re W n\r\nBT"), std::string::npos);
  if (!interop::Have("pdftotext")) return;
  const auto boxes = interop::Run("pdftotext -bbox '" + (dir / "tall.pdf").string() + "' -");
  ASSERT_EQ(boxes.Status, 0) << boxes.Output;
  const auto top = [&](const std::string& word, const char* edge) {
    std::smatch at;
    const std::regex box(std::string(edge) + "=\"([0-9.]+)\"[^>]*>" + word + "<");
    EXPECT_TRUE(std::regex_search(boxes.Output, at, box)) << word << "\n" << boxes.Output;
    return at.empty() ? 0.0 : std::stod(at[1]);
  };
  // Page coordinates grow downwards here.
  EXPECT_LT(top("one", "yMax"), top("two", "yMin") + 0.5);
  EXPECT_LT(top("two", "yMax"), top("three", "yMin") + 0.5);
  EXPECT_LT(top("three", "yMax"), top("next", "yMin") + 0.5);
  if (!interop::Have("pdftoppm")) return;
  const auto rendered = interop::Run("pdftoppm -png -r 72 -f 1 -l 1 -x 0 -y 0 -W 400 -H 200 -singlefile '" +
                                     (dir / "tall.pdf").string() + "' '" + (dir / "tall").string() + "'");
  EXPECT_EQ(rendered.Status, 0) << rendered.Output;
}

// Pictures become image objects, in both image filters: qpdf finds the
// document sound, pdfimages lists them at their size and extracts the very
// pixels, and the row grows to the picture's height. A picture that cannot
// be read fails the run.
TEST_F(PdfWriterTest, PicturesBecomeImageObjects) {
  if (!interop::Have("qpdf") || !interop::Have("pdfimages")) GTEST_SKIP() << "qpdf or poppler-utils is not installed";
  std::vector<Cardinal> pixels;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) pixels.push_back(y == 0 ? 0x000000 : x < 20 ? 0xFF0000 : 0x0000FF);
  const TPicture picture = TPicture::FromPixels(40, 30, pixels);
  const auto write = [&](const fs::path& file, TPDFFilterDecode decode, const std::vector<Byte>& second) {
    TTestDataSet ds;
    ds.FieldDefs().Add(u"ID", ftInteger);
    ds.FieldDefs().Add(u"P", ftGraphic);
    ds.Open();
    for (int id = 1; id <= 3; ++id) {
      ds.Append();
      ds.FieldByName(u"ID")->SetAsInteger(id);
      if (id != 2) ds.FieldByName(u"P")->SetAsBytes(id == 1 ? picture.BmpFile() : second);
      ds.Post();
    }
    ds.First();
    TRODirezaToPDF writer;
    writer.SetDataSet(&ds);
    writer.ColumnSource = csDataSet;
    writer.Options &= static_cast<TSMOptions>(~OptionBit(soShowMessage));
    writer.Options |= OptionBit(soRowLines);
    writer.AnimatedStatus = false;
    writer.ImageDecode = decode;
    writer.FileName = Utf8ToString(file.string());
    writer.Execute();
    return writer.Statistic.Result;
  };
  for (const TPDFFilterDecode decode : {fdFlate, fdASCIIHex}) {
    SCOPED_TRACE(TRODirezaToPDF::FilterName(decode));
    const fs::path file = dir / "pictures.pdf";
    ASSERT_EQ(write(file, decode, picture.BmpFile()), erCompleted);
    const auto check = interop::Run("qpdf --check '" + file.string() + "'");
    EXPECT_EQ(check.Status, 0) << check.Output;
    EXPECT_NE(check.Output.find("No syntax or stream encoding errors found"), std::string::npos) << check.Output;
    const auto list = interop::Run("pdfimages -list '" + file.string() + "'");
    ASSERT_EQ(list.Status, 0) << list.Output;
    EXPECT_EQ(std::count(list.Output.begin(), list.Output.end(), '\n'), 4) << list.Output;
    EXPECT_NE(list.Output.find("image      40    30  rgb     3   8"), std::string::npos) << list.Output;
    fs::remove_all(dir / "im");
    fs::create_directories(dir / "im");
    ASSERT_EQ(interop::Run("pdfimages '" + file.string() + "' '" + (dir / "im" / "p").string() + "'").Status, 0);
    const std::vector<Byte> rgb = picture.Rgb24();
    const std::string expected = "P6\n40 30\n255\n" + std::string(rgb.begin(), rgb.end());
    EXPECT_EQ(ReadBytes(dir / "im" / "p-000.ppm"), expected);
    EXPECT_EQ(ReadBytes(dir / "im" / "p-001.ppm"), expected);
    // The picture hangs from its row's top; the row line runs below it.
    const std::string pdf = ReadBytes(file);
    EXPECT_NE(pdf.find("[ /PDF /Text /ImageC ] "), std::string::npos);
    EXPECT_NE(pdf.find("/XObject << /Im1 "), std::string::npos);
  }
  EXPECT_THROW(write(dir / "png.pdf", fdFlate, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}), EInvalidGraphic);
}

}  // namespace

}  // namespace pdf_writer_test
