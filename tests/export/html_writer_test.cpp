// The HTML writer: the page and table it writes, html5lib reading every
// cell back in each character set, pictures, and LibreOffice turning the
// page into CSV with the same values.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "export/writers/ExportToHTML.h"
#include "export/ExportText.h"
#include "platform/rtl/Picture.h"
#include "tests/export/markup_fixture.h"

using namespace SME;

namespace {

using namespace markup;

class HtmlWriterTest : public MarkupTest {};

std::string ReadCells(const fs::path& file, const char* encoding, bool paragraphs = false) {
  return RunCommand("/usr/bin/python3 read_html_tables.py '" + file.string() + "' " + encoding +
                    (paragraphs ? " --paragraphs" : "") + " 2>&1");
}

Cells Expected(const std::vector<Row>& rows) {
  Cells cells = {{u"ID", u"First Name", u"PRICE", u"BORN", u"NOTES"}};
  for (const Row& row : rows)
    cells.push_back({IntToStr(row.Id), Visible(row.Name ? row.Name : u""), Number(row.Price),
                     row.Born != 0 ? IsoDate(row.Born) : String(), Visible(row.Notes ? row.Notes : u"")});
  return cells;
}

TEST(HtmlFonts, SizesAndColours) {
  const std::pair<Integer, Integer> sizes[] = {{5, -1}, {6, 1}, {9, 2}, {10, 3}, {13, 3}, {14, 4},
                                               {18, 5}, {24, 6}, {35, 6}, {36, -1}};
  for (const auto& [points, size] : sizes) EXPECT_EQ(HTMLFontSize(points), size) << points;
  EXPECT_EQ(HTMLColor(0x00336699, false), u"color=\"#996633\"");
  EXPECT_EQ(HTMLColor(clWindow, true), u"bgcolor=\"#ffffff\"");
  EXPECT_EQ(HTMLColor(clBlack, true), u"");
}

TEST_F(HtmlWriterTest, PageTableAndTemplates) {
  TTestDataSet ds;
  ds.FieldDefs().Add(u"A", ftString, 10);
  ds.FieldDefs().Add(u"B", ftInteger);
  ds.Open();
  ds.Append();
  ds.FieldByName(u"A")->SetAsString(u"x<y");
  ds.FieldByName(u"B")->SetAsInteger(5);
  ds.Post();
  ds.Append();
  ds.Post();
  ds.First();
  struct Case {
    const char* name;
    std::vector<String> pattern;
    bool htmlLines;
    std::string expected;
  };
  const std::string table =
      "<table border=\"1\">\r\n<thead>\r\n<tr>\r\n  <th>A</th>\r\n  <th align=\"right\">B</th>\r\n</tr>\r\n</thead>\r\n"
      "<tbody>\r\n<tr>\r\n  <td>x&lt;y</td>\r\n  <td align=\"right\">5</td>\r\n</tr>\r\n"
      "<tr>\r\n  <td>&nbsp</td>\r\n  <td align=\"right\">&nbsp</td>\r\n</tr>\r\n</tbody>\r\n</table>\r\n\r\n";
  const Case cases[] = {
      {"default page", {}, false,
       "<html>\r\n<head>\r\n<meta http-equiv=\"Content-Type\"\r\ncontent=\"text/html; charset=windows-1250\">\r\n"
       "<meta name=\"GENERATOR\" content=\"RODireza 4.99\">\r\n<title>Data exported by RODireza generator</title>\r\n"
       "</head>\r\n\r\n<body bgcolor=\"#FFFFFF\">\r\n\r\n<p >head &amp; more</p>\r\n" + table +
           "<p >foot</p>\r\n</body>\r\n</html>\r\n"},
      {"a template's body end in the middle of a line", {u"<HTML><Body>", u"<p>before</p></body></html>"}, false,
       "<HTML><Body>\r\n<p>before</p>\r\n<p >head &amp; more</p>\r\n" + table + "<p >foot</p>\r\n</body></html>\r\n"},
      {"a template without a body end: the table after it, header lines as HTML", {u"<div>"}, true,
       "<div>\r\n<b>head</b>\r\n" + table + "foot\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TRODirezaToHTML writer;
    PrepareWriter(writer, ds, dir / "t.htm");
    writer.CharacterSet = csANSI_WINDOWS;
    writer.BuildDefaultColumns();
    writer.Columns[1].Alignment = taRightJustify;
    writer.Columns[1].Title.Alignment = taRightJustify;
    for (auto& column : writer.Columns) column->Width = 0;
    writer.HTMLPattern = c.pattern;
    writer.HeaderFooterWithHTML = c.htmlLines;
    writer.Header = {c.htmlLines ? u"<b>head</b>" : u"head & more"};
    writer.Footer = {u"foot"};
    writer.Execute();
    ASSERT_EQ(writer.Statistic.Result, erCompleted);
    EXPECT_EQ(ReadBytes(dir / "t.htm"), c.expected);
    EXPECT_EQ(writer.HTMLPattern, c.pattern) << "a generated page is dropped again";
  }
}

TEST_F(HtmlWriterTest, Html5libReadsEveryCellInEveryCharacterSet) {
  const std::vector<Row> rows = HardRows(false);
  FormatSettings.ShortDateFormat = u"yyyy/mm/dd";
  const std::pair<TCharacterSet, const char*> charsets[] = {
      {csUTF8, "utf-8"}, {csUnicode, "utf-16"}, {csANSI_WINDOWS, "windows-1250"}, {csASCII_MSDOS, "windows-1250"},
      {csEBCDIC, "windows-1250"}};
  for (const auto& [charset, encoding] : charsets) {
    SCOPED_TRACE(encoding);
    TTestDataSet ds;
    FillHardTable(ds, rows);
    TRODirezaToHTML writer;
    const fs::path file = dir / "people.htm";
    PrepareWriter(writer, ds, file);
    writer.CharacterSet = charset;
    writer.Header = {u"People & <friends>"};
    writer.Execute();
    ASSERT_EQ(writer.Statistic.Result, erCompleted);
    // The encoding is the page's own declaration (html5lib reads it); the
    // one given only for the marked UTF-16 file.
    const std::string cells = ReadCells(file, charset == csUnicode ? "utf-16" : "\"\"", true);
    EXPECT_EQ(cells, "[" + Json(Expected(rows)) + ", [\"People & <friends>\"]]") << ReadBytes(file);
  }
}

// The files a page's pictures are in, as a browser finds them from the page
// (Python's urljoin on the page's file URL), in the order of the page.
std::vector<fs::path> PictureFiles(const fs::path& page) {
  std::vector<fs::path> files;
  std::istringstream lines(RunCommand("/usr/bin/python3 resolve_img_src.py '" + page.string() + "' 2>&1"));
  for (std::string line; std::getline(lines, line);) files.emplace_back(line);
  return files;
}

// Pictures go to files of each page's own beside it, named from the page:
// two pages in one folder, the files of a split run, and a second run of
// the same export each show their own pictures, found from the page's
// folder whatever the folder the export was run from. A file the export
// did not write is never replaced, though it has the name a picture would
// take: the picture takes the next number.
TEST_F(HtmlWriterTest, PicturesGoToFilesOfEachPagesOwnOrAreEmbedded) {
  const auto pictureOf = [](Cardinal shade) {
    return TPicture::FromPixels(3, 2, std::vector<Cardinal>{shade, 2, 3, 4, 5, 6});
  };
  const auto fill = [&](TTestDataSet& ds, Cardinal shade, int rows) {
    ds.FieldDefs().Add(u"P", ftGraphic);
    ds.Open();
    for (int i = 0; i < rows; ++i) {
      ds.Append();
      ds.FieldByName(u"P")->SetAsBytes(pictureOf(shade + static_cast<Cardinal>(i)).BmpFile());
      ds.Post();
    }
    ds.First();
  };
  const auto run = [&](TTestDataSet& ds, const fs::path& page, int rowsPerFile) {
    TRODirezaToHTML writer;
    PrepareWriter(writer, ds, page);
    writer.CharacterSet = csUTF8;
    writer.RowsPerFile = rowsPerFile;
    writer.AddTitle = false;
    writer.Execute();
    ASSERT_EQ(writer.Statistic.Result, erCompleted);
  };
  // Every picture of the page is in the file its link names, the page's own.
  const auto expectShows = [&](const fs::path& page, Cardinal shade, const std::vector<std::string>& names) {
    SCOPED_TRACE(page.string());
    const std::vector<fs::path> files = PictureFiles(page);
    ASSERT_EQ(files.size(), names.size()) << ReadBytes(page);
    for (size_t i = 0; i < files.size(); ++i) {
      EXPECT_EQ(files[i], page.parent_path() / names[i]);
      EXPECT_EQ(TPicture::FromBytes(ReadBytes(files[i])).Rgb24(),
                pictureOf(shade + static_cast<Cardinal>(i)).Rgb24())
          << files[i];
    }
  };
  // The user's own files, of the names pictures had and would have.
  for (const char* own : {"img1.bmp", "pics_img2.bmp"}) {
    std::ofstream(dir / own) << "the user's own " << own;
  }
  TTestDataSet three, two;
  fill(three, 100, 3);
  fill(two, 200, 2);
  run(three, dir / "pics.htm", 2);
  expectShows(dir / "pics.htm", 100, {"pics_img1.bmp", "pics_img3.bmp"});
  expectShows(dir / "pics001.htm", 102, {"pics001_img1.bmp"});
  EXPECT_NE(ReadBytes(dir / "pics.htm").find("<img src=\"pics_img1.bmp\" width=\"3\" height=\"2\"></td>"),
            std::string::npos);
  // A second page in the folder, and the first page's export run again:
  // each shows its own pictures, and no other file is made or replaced.
  run(two, dir / "other.htm", 0);
  const auto before = [&] {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(dir)) files[entry.path().filename().string()] = ReadBytes(entry.path());
    return files;
  }();
  three.First();
  run(three, dir / "pics.htm", 2);
  expectShows(dir / "pics.htm", 100, {"pics_img1.bmp", "pics_img3.bmp"});
  expectShows(dir / "pics001.htm", 102, {"pics001_img1.bmp"});
  expectShows(dir / "other.htm", 200, {"other_img1.bmp", "other_img2.bmp"});
  std::map<std::string, std::string> after;
  for (const auto& entry : fs::directory_iterator(dir)) after[entry.path().filename().string()] = ReadBytes(entry.path());
  EXPECT_EQ(after, before);
  EXPECT_EQ(after["img1.bmp"], "the user's own img1.bmp");
  EXPECT_EQ(after["pics_img2.bmp"], "the user's own pics_img2.bmp");

  // Exported under a name relative to the process's folder, into a folder
  // with a name a link must escape: the link is taken from the page's folder.
  const fs::path sub = dir / "sub #1";
  fs::create_directories(sub);
  const fs::path was = fs::current_path();
  fs::current_path(dir);
  two.First();
  run(two, fs::path("sub #1") / "a page?.htm", 0);
  fs::current_path(was);
  expectShows(sub / "a page?.htm", 200, {"a page?_img1.bmp", "a page?_img2.bmp"});
  EXPECT_NE(ReadBytes(sub / "a page?.htm").find("<img src=\"a%20page%3F_img1.bmp\""), std::string::npos);

  // Embedded, the pictures make no files.
  TRODirezaToHTML writer;
  two.First();
  PrepareWriter(writer, two, dir / "embedded.htm");
  writer.CharacterSet = csUTF8;
  writer.EmbeddedImages = true;
  writer.AddTitle = false;
  writer.Execute();
  ASSERT_EQ(writer.Statistic.Result, erCompleted);
  EXPECT_EQ(PictureFiles(dir / "embedded.htm"), (std::vector<fs::path>{"data", "data"}));
  EXPECT_FALSE(fs::exists(dir / "embedded_img1.bmp"));
  const std::vector<Byte> bmp = pictureOf(200).BmpFile();
  EXPECT_NE(ReadBytes(dir / "embedded.htm")
                .find("<img src=\"data:image/bmp;base64," +
                      StringToUtf8(Encode64(std::string_view(reinterpret_cast<const char*>(bmp.data()), bmp.size()))) +
                      "\" width=\"3\" height=\"2\"></td>"),
            std::string::npos);
}

// A page the user wrote by hand shows his own pictures under the names the
// export's pictures take: replacing the page replaces none of them, and
// the export's pictures take other names. A page the export wrote carries
// its mark, and its pictures are the export's own: the next run names them
// among the files it replaces and writes over them.
TEST_F(HtmlWriterTest, APageWrittenByHandKeepsThePicturesItShows) {
  TTestDataSet ds;
  ds.FieldDefs().Add(u"P", ftGraphic);
  ds.Open();
  const auto pictureOf = [](Cardinal shade) {
    return TPicture::FromPixels(2, 1, std::vector<Cardinal>{shade, 0x00FF00});
  };
  for (Cardinal shade : {0x110000u, 0x220000u}) {
    ds.Append();
    ds.FieldByName(u"P")->SetAsBytes(pictureOf(shade).BmpFile());
    ds.Post();
  }
  const fs::path page = dir / "album.htm", own = dir / "album_img1.bmp";
  std::ofstream(page) << "<html><body><h1>My album</h1><img src=\"album_img1.bmp\"></body></html>\n";
  std::ofstream(own) << "the user's own picture";
  const auto run = [&] {
    ds.First();
    TRODirezaToHTML writer;
    PrepareWriter(writer, ds, page);
    writer.CharacterSet = csUTF8;
    writer.AddTitle = false;
    std::vector<String> replaced = writer.FilesToReplace();
    writer.Execute();
    EXPECT_EQ(writer.Statistic.Result, erCompleted);
    return replaced;
  };
  const auto name = [](const fs::path& path) { return Utf8ToString(path.string()); };
  EXPECT_EQ(run(), std::vector<String>{name(page)});
  EXPECT_EQ(ReadBytes(own), "the user's own picture");
  EXPECT_EQ(PictureFiles(page), (std::vector<fs::path>{dir / "album_img2.bmp", dir / "album_img3.bmp"}));
  EXPECT_NE(ReadBytes(page).find("<!-- pictures of RODireza -->"), std::string::npos);
  // The export's own page: its pictures are named, and replaced in place.
  EXPECT_EQ(run(), (std::vector<String>{name(page), name(dir / "album_img2.bmp"), name(dir / "album_img3.bmp")}));
  EXPECT_EQ(PictureFiles(page), (std::vector<fs::path>{dir / "album_img2.bmp", dir / "album_img3.bmp"}));
  EXPECT_EQ(TPicture::FromBytes(ReadBytes(dir / "album_img3.bmp")).Rgb24(), pictureOf(0x220000).Rgb24());
  EXPECT_EQ(ReadBytes(own), "the user's own picture");
  EXPECT_FALSE(fs::exists(dir / "album_img4.bmp"));
}

TEST_F(HtmlWriterTest, LibreOfficeTurnsThePageIntoTheSameCsv) {
  const std::vector<Row> rows = HardRows(false);
  FormatSettings.ShortDateFormat = u"yyyy/mm/dd";
  TTestDataSet ds;
  FillHardTable(ds, rows);
  TRODirezaToHTML writer;
  const fs::path file = dir / "people.htm";
  PrepareWriter(writer, ds, file);
  writer.CharacterSet = csUTF8;
  writer.Execute();
  ASSERT_EQ(writer.Statistic.Result, erCompleted);
  // Calc's HTML filter, UTF-8 CSV with every text quoted, cells as shown.
  const fs::path csv = LibreOfficeConvert(file, "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,true,true", "csv", dir,
                                          "HTML (StarCalc)");
  if (csv.empty()) GTEST_SKIP() << "LibreOffice is not installed or could not convert";
  const std::string read = RunCommand("/usr/bin/python3 read_csv.py '" + csv.string() + "' utf-8 2>&1");
  // Calc takes numbers and dates as values and shows them in its own way;
  // the texts must come back as they were, and the numbers as the same
  // numbers.
  const Cells expected = Expected(rows);
  for (size_t r = 0; r < expected.size(); ++r) {
    for (size_t c : {size_t{0}, size_t{1}, size_t{4}}) {
      if (expected[r][c]->empty()) continue;  // an empty cell holds a no-break space
      const std::string cell = Json(*expected[r][c]);
      EXPECT_NE(read.find(cell), std::string::npos) << cell << "\n" << read;
    }
  }
  for (const Row& row : rows) EXPECT_NE(read.find(Json(Number(row.Price))), std::string::npos) << read;
}

}  // namespace
