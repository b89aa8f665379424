// The RTF writer: the document's frame, table and escapes, and LibreOffice
// reading the table back with every value, braces, backslashes and
// characters outside the ANSI code page intact.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "export/writers/ExportToRTF.h"
#include "platform/rtl/Picture.h"
#include "tests/export/markup_fixture.h"

using namespace SME;

namespace {

using namespace markup;

class RtfWriterTest : public MarkupTest {};

std::string Between(const std::string& text, const std::string& from, const std::string& to) {
  const size_t a = text.find(from);
  if (a == std::string::npos) return "<" + from + " not found>";
  const size_t b = text.find(to, a + from.size());
  return text.substr(a, b == std::string::npos ? std::string::npos : b + to.size() - a);
}

// A table of one graphic column holding the picture.
void FillRtfPicture(TTestDataSet& ds, const TPicture& picture) {
  ds.FieldDefs().Add(u"P", ftGraphic);
  ds.Open();
  ds.Append();
  ds.FieldByName(u"P")->SetAsBytes(picture.BmpFile());
  ds.Post();
  ds.First();
}

TEST(RtfTwips, MarginsAreScaledBeforeRounding) {
  EXPECT_EQ(GetTwips(2.54f, emCentimeters), 1440);
  EXPECT_EQ(GetTwips(0.5f, emInch), 720);
  EXPECT_EQ(GetTwips(1.25f, emPicas), 90);
  EXPECT_EQ(GetTwips(36.5f, emPoint), 36);  // halves to the even neighbour
}

TEST_F(RtfWriterTest, FrameTableCellsAndEscapes) {
  TTestDataSet ds;
  ds.FieldDefs().Add(u"A", ftWideString, 40);
  ds.FieldDefs().Add(u"B", ftWideString, 40);
  ds.FieldDefs().Add(u"C", ftInteger);
  ds.Open();
  ds.Append();
  ds.FieldByName(u"A")->SetAsString(u"{x} \\y\\");
  ds.FieldByName(u"B")->SetAsString(u"\u010C \u263A \U0001F600\r\nnext");
  ds.FieldByName(u"C")->SetAsInteger(7);
  ds.Post();
  ds.First();
  TRODirezaToRTF writer;
  PrepareWriter(writer, ds, dir / "t.rtf");
  writer.BuildDefaultColumns();
  for (auto& column : writer.Columns) column->Width = 10;
  writer.Columns[2].Alignment = taRightJustify;
  writer.PageSetup.UseDefault = false;
  writer.PageSetup.Measure = emCentimeters;
  writer.PageSetup.LeftMargin = 2.54f;
  writer.PageSetup.Orientation = emLandscape;
  writer.Header = {u"head {1}"};
  writer.Execute();
  ASSERT_EQ(writer.Statistic.Result, erCompleted);

  const std::string rtf = ReadBytes(dir / "t.rtf");
  EXPECT_EQ(rtf.substr(0, 33), "{\\rtf1\\ansi\\ansicpg1250\\uc1\r\n{\\fo");
  EXPECT_EQ(Between(rtf, "{\\fonttbl", "\r\n"), "{\\fonttbl}\r\n");
  EXPECT_EQ(Between(rtf, "{\\colortbl", "\r\n"), "{\\colortbl;}\r\n");
  EXPECT_NE(rtf.find("\\margl1440\\margr0\\margt0\\margb0\r\n\\paperw16840\\paperh11907\r\n"), std::string::npos);
  EXPECT_NE(rtf.find("head \\{1\\} \\par\r\n"), std::string::npos);
  EXPECT_EQ(Between(rtf, "\\cellx", "\\cellx7866\r\n"),
            "\\cellx2646\r\n\\clbrdrl\\brdrth \\clbrdrr\\brdrth \\clbrdrt\\brdrth \\clbrdrb\\brdrth "
            "\\cellx5256\r\n\\clbrdrl\\brdrth \\clbrdrr\\brdrth \\clbrdrt\\brdrth \\clbrdrb\\brdrth \\cellx7866\r\n");
  // Braces and backslashes escaped; the national letter in the code page,
  // the others as \u escapes (a surrogate pair as two); line breaks as \line.
  EXPECT_NE(rtf.find("\\pard\\intbl\\li30\\ri30{\\{x\\} \\\\y\\\\}\\cell"
                     "\\pard\\intbl\\li30\\ri30{\xC8 \\u9786? \\u-10179?\\u-8704?\\line next}\\cell"
                     "\\pard\\intbl\\li30\\ri30\\qr{7}\\cell\\row\r\n"),
            std::string::npos)
      << rtf;
  EXPECT_EQ(rtf.substr(rtf.size() - 12), "\\pard\r\n\\par}");
}

TEST_F(RtfWriterTest, FontAndColourTables) {
  TTestDataSet ds;
  ds.FieldDefs().Add(u"N", ftInteger);
  ds.Open();
  for (int i = 0; i < 12; ++i) {
    ds.Append();
    ds.FieldByName(u"N")->SetAsInteger(i);
    ds.Post();
  }
  ds.First();
  TRODirezaToRTF writer;
  PrepareWriter(writer, ds, dir / "f.rtf");
  writer.Options |= OptionBit(soColorsFonts);
  writer.OnGetCellParams = [](TSMECustomBaseComponent* sender, TField*, String&, TFont& font, TAlignment&,
                              TColor& background, TCellType&) {
    const Integer row = sender->Statistic.CurrentRow;
    font.Name = u"A font with a rather long name number " + IntToStr(row);
    font.Size = 10;
    font.Style = FontStyleBit(fsBold) | FontStyleBit(fsUnderline);
    font.Color = row % 2 == 0 ? clWhite : 0x000000FF;
    background = row % 2 == 0 ? clWhite : 0x00FF0000;
  };
  writer.Execute();
  ASSERT_EQ(writer.Statistic.Result, erCompleted);
  const std::string rtf = ReadBytes(dir / "f.rtf");
  const std::string fonts = Between(rtf, "{\\fonttbl", "}\r\n{\\colortbl");
  size_t lines = 0;
  for (size_t from = 0, at; (at = fonts.find("\r\n", from)) != std::string::npos; from = at + 2) {
    EXPECT_LE(at - from, 254u);
    ++lines;
  }
  EXPECT_GE(lines, 2u) << "twelve long font names take more than one line";
  EXPECT_NE(fonts.find("{\\f11 A font with a rather long name number 11;}"), std::string::npos);
  // White backgrounds and white fonts take no colour entry.
  EXPECT_EQ(Between(rtf, "{\\colortbl", "\r\n"), "{\\colortbl;\\red0\\green0\\blue255;\\red255\\green0\\blue0;}\r\n");
  EXPECT_NE(rtf.find("{\\f0\\fs20\\b\\ul 0}\\cell"), std::string::npos);
  EXPECT_NE(rtf.find("{\\f1\\fs20\\b\\ul\\highlight1\\cf2 1}\\cell"), std::string::npos);
}

TEST_F(RtfWriterTest, PicturesAreDeviceIndependentBitmaps) {
  const TPicture picture = TPicture::FromPixels(2, 1, std::vector<Cardinal>{0xFF0000, 0x0000FF});
  TTestDataSet ds;
  FillRtfPicture(ds, picture);
  ds.Append();
  ds.FieldByName(u"P")->SetAsBytes({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A});
  ds.Post();
  ds.First();
  TRODirezaToRTF writer;
  PrepareWriter(writer, ds, dir / "p.rtf");
  EXPECT_THROW(writer.Execute(), EInvalidGraphic) << "a picture that cannot be converted fails the run";
  EXPECT_FALSE(fs::exists(dir / "p.rtf")) << "and leaves no file";
  ds.Last();
  ds.Delete();
  ds.First();
  writer.Execute();
  const std::string rtf = ReadBytes(dir / "p.rtf");
  EXPECT_NE(rtf.find("\\pard{\\pict\\picw2\\pich1\\dibitmap0 \r\n28000000020000000100000001001800"), std::string::npos)
      << rtf;
  EXPECT_NE(rtf.find("0000FFFF00000000 }\\cell"), std::string::npos);
}

TEST_F(RtfWriterTest, LibreOfficeShowsThePicture) {
  const std::vector<Cardinal> pixels = {0xFF0000, 0x00FF00, 0x0000FF, 0x000000, 0xFFFFFF, 0x808080};
  const TPicture picture = TPicture::FromPixels(3, 2, pixels);
  TTestDataSet ds;
  FillRtfPicture(ds, picture);
  TRODirezaToRTF writer;
  const fs::path file = dir / "picture.rtf";
  PrepareWriter(writer, ds, file);
  writer.Execute();
  ASSERT_EQ(writer.Statistic.Result, erCompleted);
  const fs::path html = LibreOfficeConvert(file, "html", "html", dir);
  if (html.empty()) GTEST_SKIP() << "LibreOffice is not installed or could not convert";
  const std::string page = ReadBytes(html);
  const size_t img = page.find("<img src=\"");
  ASSERT_NE(img, std::string::npos) << page;
  EXPECT_NE(page.find("width=\"3\" height=\"2\"", img), std::string::npos) << page;
  const size_t from = img + 10;
  const std::string name = page.substr(from, page.find('"', from) - from);
  // LibreOffice saves the picture with a wrong file header (its bits offset
  // and size leave out the header itself; Pillow misreads it too), so the
  // DIB behind the header is compared.
  const std::string saved = ReadBytes(dir / name);
  ASSERT_GT(saved.size(), 14u);
  EXPECT_EQ(TPicture::FromBytes(saved.substr(14)).Rgb24(), picture.Rgb24()) << name;
}

// The pixels of the first page of a PDF as pdftoppm renders it (PPM);
// empty when poppler is missing.
struct TRenderedPage {
  int Width = 0, Height = 0;
  std::string Rgb;
  // How many pixels lie within 40 of the colour in each channel.
  size_t Count(Cardinal rgb) const {
    size_t n = 0;
    for (size_t i = 0; i + 2 < Rgb.size(); i += 3) {
      const int d[3] = {static_cast<Byte>(Rgb[i]) - static_cast<int>(rgb >> 16 & 0xFF),
                        static_cast<Byte>(Rgb[i + 1]) - static_cast<int>(rgb >> 8 & 0xFF),
                        static_cast<Byte>(Rgb[i + 2]) - static_cast<int>(rgb & 0xFF)};
      if (std::abs(d[0]) < 40 && std::abs(d[1]) < 40 && std::abs(d[2]) < 40) ++n;
    }
    return n;
  }
};

TRenderedPage RenderPdfFirstPage(const fs::path& pdf, const fs::path& stem) {
  TRenderedPage page;
  if (std::system(("pdftoppm -r 150 -f 1 -l 1 -singlefile '" + pdf.string() + "' '" + stem.string() +
                   "' >/dev/null 2>&1").c_str()) != 0)
    return page;
  const std::string ppm = ReadBytes(stem.string() + ".ppm");
  std::istringstream in(ppm);
  std::string magic;
  int depth = 0;
  in >> magic >> page.Width >> page.Height >> depth;
  in.get();
  if (magic != "P6") return page;
  page.Rgb = ppm.substr(static_cast<size_t>(in.tellg()));
  // A picture to look at, beside the test's output.
  std::system(("pdftoppm -png -r 60 -f 1 -l 1 -singlefile '" + pdf.string() + "' '" + stem.string() +
               "' >/dev/null 2>&1").c_str());
  return page;
}

// With CreateUnlikedPictureType the bitmap is also drawn into a metafile
// of the same size, for readers that take no bitmap picture: the metafile
// picture holds the metafile's bytes after the placeable header, in lower
// case, 64 bytes a line. LibreOffice shows the RTF's picture, and draws the
// metafile itself (as a placeable metafile file) with the bitmap's colours.
TEST_F(RtfWriterTest, APictureIsAlsoWrittenAsAMetafile) {
  // 40 x 20 pixels: red on the left, blue on the right.
  std::vector<Cardinal> pixels(40 * 20);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = i % 40 < 20 ? 0xFF0000 : 0x0000FF;
  const TPicture picture = TPicture::FromPixels(40, 20, pixels);
  TTestDataSet ds;
  FillRtfPicture(ds, picture);
  TRODirezaToRTF writer;
  const fs::path file = dir / "metafile.rtf";
  PrepareWriter(writer, ds, file);
  writer.RTFOptions.CreateUnlikedPictureType = true;
  writer.Execute();
  ASSERT_EQ(writer.Statistic.Result, erCompleted);
  const std::string rtf = ReadBytes(file);
  const std::vector<Byte> metafile = picture.Metafile(96);
  ASSERT_GT(metafile.size(), 22u);
  std::string hex;
  for (size_t i = 22; i < metafile.size(); ++i) {
    if (i > 22 && (i - 22) % 64 == 0) hex += "\r\n";
    static const char digits[] = "0123456789abcdef";
    hex += digits[metafile[i] >> 4];
    hex += digits[metafile[i] & 0xF];
  }
  // 40 x 20 pixels at 96 per inch: 1058 x 529 hundredths of a millimetre.
  const std::string expected = "{\\nonshppict{\\pict \\picw1058\\pich529\\wmetafile8\\blipupi-96 \r\n" + hex + " }}}";
  EXPECT_NE(rtf.find("\\pard{{\\*\\shppict{\\pict\\picw40\\pich20\\dibitmap0 \r\n28000000"), std::string::npos);
  EXPECT_NE(rtf.find(" } }" + expected + "\\cell"), std::string::npos) << Between(rtf, "\\nonshppict", "\r\n");
  // The metafile header after the placeable one: a metafile in memory of
  // version 3, and the StretchDIBits record with SRCCOPY.
  EXPECT_EQ(hex.substr(0, 12), "010009000003");
  EXPECT_NE(hex.find("430f2000cc00"), std::string::npos);

  // Without the option the bitmap stands alone.
  writer.RTFOptions.CreateUnlikedPictureType = false;
  writer.Execute();
  EXPECT_EQ(ReadBytes(file).find("shppict"), std::string::npos);
  writer.RTFOptions.CreateUnlikedPictureType = true;
  writer.Execute();

  if (!HasProgram("pdftoppm")) GTEST_SKIP() << "poppler-utils is not installed";
  const fs::path pdf = LibreOfficeConvert(file, "pdf", "pdf", dir);
  if (pdf.empty()) GTEST_SKIP() << "LibreOffice is not installed or could not convert";
  const TRenderedPage page = RenderPdfFirstPage(pdf, dir / "metafile_rtf");
  ASSERT_FALSE(page.Rgb.empty());
  EXPECT_GT(page.Count(0xFF0000), 100u);
  EXPECT_GT(page.Count(0x0000FF), 100u);

  // The metafile picture alone, as a reader that skips the bitmap takes it:
  // LibreOffice draws it with the bitmap's colours.
  const size_t from = rtf.find("{\\pict \\picw1058");
  ASSERT_NE(from, std::string::npos);
  const fs::path alone = dir / "alone.rtf";
  {
    std::ofstream out(alone, std::ios::binary);
    out << "{\\rtf1\\ansi\r\n" << rtf.substr(from, rtf.find(" }", from) + 2 - from) << "\\par}\r\n";
  }
  const fs::path drawn = LibreOfficeConvert(alone, "pdf", "pdf", dir);
  ASSERT_FALSE(drawn.empty()) << "LibreOffice did not read the metafile picture";
  const TRenderedPage alonePage = RenderPdfFirstPage(drawn, dir / "metafile_alone");
  ASSERT_FALSE(alonePage.Rgb.empty());
  EXPECT_GT(alonePage.Count(0xFF0000), 100u);
  EXPECT_GT(alonePage.Count(0x0000FF), 100u);
  // The left half red, the right half blue, as in the bitmap.
  size_t firstRed = std::string::npos, firstBlue = std::string::npos;
  const std::string& rgb = alonePage.Rgb;
  for (size_t i = 0; i + 2 < rgb.size() && (firstRed == std::string::npos || firstBlue == std::string::npos); i += 3) {
    const size_t x = (i / 3) % static_cast<size_t>(alonePage.Width);
    const Byte r = static_cast<Byte>(rgb[i]), b = static_cast<Byte>(rgb[i + 2]);
    if (r > 200 && b < 60 && firstRed == std::string::npos) firstRed = x;
    if (b > 200 && r < 60 && firstBlue == std::string::npos) firstBlue = x;
  }
  EXPECT_LT(firstRed, firstBlue);
}

TEST_F(RtfWriterTest, LibreOfficeReadsTheTable) {
  const std::vector<Row> rows = HardRows(false);
  FormatSettings.ShortDateFormat = u"yyyy/mm/dd";
  TTestDataSet ds;
  FillHardTable(ds, rows);
  TRODirezaToRTF writer;
  const fs::path file = dir / "people.rtf";
  PrepareWriter(writer, ds, file);
  writer.AddTitle = true;
  writer.Execute();
  ASSERT_EQ(writer.Statistic.Result, erCompleted);

  const fs::path html = LibreOfficeConvert(file, "html", "html", dir);
  if (html.empty()) GTEST_SKIP() << "LibreOffice is not installed or could not convert";
  Cells expected = {{u"ID", u"First Name", u"PRICE", u"BORN", u"NOTES"}};
  // LibreOffice's HTML gives the empty paragraph of an empty cell as a line break.
  const auto cell = [](const String& text) { return text.empty() ? String(u"\n") : text; };
  for (const Row& row : rows)
    expected.push_back({IntToStr(row.Id), cell(Visible(row.Name ? row.Name : u"")), Number(row.Price),
                        cell(row.Born != 0 ? IsoDate(row.Born) : String()), cell(Visible(row.Notes ? row.Notes : u""))});
  EXPECT_EQ(RunCommand("/usr/bin/python3 read_html_tables.py '" + html.string() + "' 2>&1"), Json(expected))
      << ReadBytes(file);
}

TEST(RtfCellBoundaries, AWideTableFitsThePageWithoutBreakingShortValues) {
  const struct {
    const char* name;
    std::vector<Int64> written, least;
    Int64 room;
    std::vector<Int64> boundaries;
  } cases[] = {
      {"fits as written", {1000, 2000}, {500, 500}, 3000, {1000, 3000}},
      {"the rest in proportion", {1000, 3000}, {500, 1000}, 2500, {700, 2500}},
      // ID, NAME, CITY, PRICE, BORN, ACTIVE: the short ones keep their
      // least, the three wide ones share what remains alike.
      {"the wide ones cut alike",
       {2870, 5210, 7810, 4170, 2610, 1310},
       {1390, 2470, 3670, 1990, 1270, 670},
       8604,
       {1390, 3148, 4906, 6664, 7934, 8604}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CellBoundaries(c.written, c.least, c.room), c.boundaries);
  }
}

// A table wider than the page's text is narrowed to it, each column in
// proportion, so that a reader which keeps the widths as written shows
// every column: LibreOffice's PDF of it holds the last column's values
// (at the written widths it left three of six columns off the page).
TEST_F(RtfWriterTest, AWideTableIsNarrowedToThePage) {
  TTestDataSet ds;
  for (const char16_t* name : {u"A", u"B", u"C", u"D", u"E", u"LAST"}) ds.FieldDefs().Add(name, ftString, 20);
  ds.Open();
  ds.Append();
  for (const char16_t* name : {u"A", u"B", u"C", u"D", u"E"}) ds.FieldByName(name)->SetAsString(u"filler");
  ds.FieldByName(u"LAST")->SetAsString(u"Omega");
  ds.Post();
  ds.First();
  const struct {
    TSMEOrientation orientation;
    bool defaultMargins;
    const char* lastBoundary;  // the page's text width
  } cases[] = {
      {emDefault, true, "\\cellx8640\r\n"},     // 12240 - 2 x 1800
      {emLandscape, false, "\\cellx14004\r\n"},       // 16840 - 2 x 1418 (2.5 cm)
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lastBoundary);
    TRODirezaToRTF writer;
    const fs::path file = dir / "wide.rtf";
    PrepareWriter(writer, ds, file);
    writer.AddTitle = true;
    writer.PageSetup.Orientation = c.orientation;
    writer.PageSetup.UseDefault = c.defaultMargins;
    writer.PageSetup.Measure = emCentimeters;
    writer.PageSetup.LeftMargin = writer.PageSetup.RightMargin = 2.5f;
    writer.Execute();
    ASSERT_EQ(writer.Statistic.Result, erCompleted);
    const std::string rtf = ReadBytes(file);
    // Six columns of 20 characters: 6 x 5210 twips written, 31296 in all.
    EXPECT_NE(rtf.find(c.lastBoundary), std::string::npos) << rtf;
    EXPECT_EQ(rtf.find("\\cellx31296"), std::string::npos);
  }
  const fs::path pdf = LibreOfficeConvert(dir / "wide.rtf", "pdf", "pdf", dir);
  if (pdf.empty()) GTEST_SKIP() << "LibreOffice is not installed or could not convert";
  const std::string text = RunCommand("pdftotext -layout '" + pdf.string() + "' - 2>&1");
  EXPECT_NE(text.find("LAST"), std::string::npos) << text;
  EXPECT_NE(text.find("Omega"), std::string::npos) << text;
}

}  // namespace
