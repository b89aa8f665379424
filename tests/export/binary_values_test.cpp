// Bytes and VarBytes values on the wizard's road: every target writes them,
// as two hexadecimal digits a byte (the SQL script as a binary literal, a
// Paradox table in its own byte types), and each target's reader finds them.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "export/WizardDlg.h"
#include "platform/db/Fields.h"
#include "platform/rtl/Picture.h"
#include "platform/rtl/Strings.h"
#include "tests/db/TestDataSet.h"
#include "tests/export/closing_messages.h"
#include "tests/export/interop.h"
#include "tests/export/paradox_read_back.h"

using namespace SME;

namespace binary_values_test {

namespace {

namespace fs = std::filesystem;

void Fill(TTestDataSet& ds) {
  ds.FieldDefs().Add(u"ID", ftInteger);
  ds.FieldDefs().Add(u"B", ftBytes, 4);
  ds.FieldDefs().Add(u"VB", ftVarBytes, 8);
  ds.Open();
  for (int id = 1; id <= 2; ++id) {
    ds.Append();
    ds.FieldByName(u"ID")->SetAsInteger(id);
    if (id == 1) {
      ds.FieldByName(u"B")->SetAsBytes({0x00, 0xFF, 0x10, 0x7F});
      ds.FieldByName(u"VB")->SetAsBytes({0xCA, 0xFE});
    }
    ds.Post();
  }
  ds.First();
}

class BinaryValuesTest : public testing::Test {
 protected:
  void SetUp() override { dir = interop::TempDir("binary"); }
  void TearDown() override { interop::RemoveTempDir(dir); }

  // Runs the wizard's export to the target; the run must end well.
  fs::path Export(TTableTypeExport target, const std::string& name) {
    TTestDataSet ds;
    Fill(ds);
    TSMEWizardDlg wizard;
    wizard.SetDataSet(&ds);
    wizard.ColumnSource = csDataSet;
    wizard.Options &= static_cast<TSMOptions>(~OptionBit(soShowMessage));
    wizard.AnimatedStatus = false;
    wizard.AddTitle = true;
    wizard.SetTableType(target);
    wizard.TableName = u"bin";
    wizard.SQLOptions.AddCreateTable = true;
    wizard.SQLOptions.CommitTerm.clear();  // sqlite runs each statement in a transaction of its own
    const fs::path file = dir / name;
    wizard.FileName = Utf8ToString(file.string());
    wizard.ExecuteWithoutDialog();
    EXPECT_EQ(wizard.Statistic.Result, erCompleted) << name;
    return file;
  }

  fs::path dir;
};

std::string Python(const std::string& script, const std::string& arguments) {
  return interop::Run("/usr/bin/python3 " + script + " " + arguments).Output;
}

TEST_F(BinaryValuesTest, EveryTargetWritesTheBytesAsHexadecimalDigits) {
  struct Case {
    TTableTypeExport Target;
    const char* Name;
    std::function<std::string(const fs::path&)> Read;
  };
  const auto quoted = [](const fs::path& file) { return "'" + file.string() + "'"; };
  const auto ssconvert = [&](const fs::path& file) {
    const fs::path csv = file.string() + ".csv";
    interop::Run("ssconvert " + quoted(file) + " " + quoted(csv));
    return interop::ReadBytes(csv);
  };
  const Case cases[] = {
      {teText, "t.txt", [&](const fs::path& f) { return Python("read_csv.py", quoted(f) + " utf-16 '\t'"); }},
      {teHTML, "h.htm", [&](const fs::path& f) { return Python("read_html_tables.py", quoted(f)); }},
      {teXLS, "x.xls", [&](const fs::path& f) { return Python("read_xls.py", quoted(f)); }},
      {teExcel2007, "x.xlsx", [&](const fs::path& f) { return Python("read_xlsx.py", quoted(f)); }},
      {teSYLK, "s.slk", ssconvert},
      {teDIF, "d.dif", ssconvert},
      {teWKS, "w.wk1", ssconvert},
      {teSPSS, "s.sav",
       [&](const fs::path& f) {
         interop::Run("pspp-convert " + quoted(f) + " " + quoted(f.string() + ".csv"));
         return interop::ReadBytes(f.string() + ".csv");
       }},
      {teSQL, "s.sql", [&](const fs::path& f) { return Python("run_sql.py", "sqlite " + quoted(f) + " utf-16 bin"); }},
      {teLDIF, "l.ldif", [&](const fs::path& f) { return Python("read_ldif.py", quoted(f)); }},
      {teJSON, "j.json", [&](const fs::path& f) { return Python("read_json.py", quoted(f) + " utf-16"); }},
      {teXML, "x.xml", [&](const fs::path& f) { return Python("read_xml.py", quoted(f)); }},
      {teDBase, "d.dbf", [&](const fs::path& f) { return Python("read_dbf.py", quoted(f) + " cp1252"); }},
      {tePDF, "p.pdf", [&](const fs::path& f) { return interop::Run("pdftotext " + quoted(f) + " -").Output; }},
      {teParadox, "p.db",
       [&](const fs::path& f) {
         std::string cells;
         for (const auto& record : ReadParadoxBack(f.string()).Exact)
           for (const std::string& cell : record) cells += cell + ";";
         return cells;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string read = c.Read(Export(c.Target, c.Name));
    if (c.Target == teParadox) {
      // The table's own byte types hold the very bytes.
      EXPECT_NE(read.find(std::string("1;\x00\xFF\x10\x7F;\xCA\xFE;", 10)), std::string::npos) << read;
      continue;
    }
    if (c.Target == teSQL) {
      // Binary literals: the database holds the very bytes.
      EXPECT_NE(read.find("b'\\\\x00\\\\xff\\\\x10\\\\x7f'"), std::string::npos) << read;
      EXPECT_NE(read.find("b'\\\\xca\\\\xfe'"), std::string::npos) << read;
      continue;
    }
    EXPECT_NE(read.find("00FF107F"), std::string::npos) << read;
    EXPECT_NE(read.find("CAFE"), std::string::npos) << read;
  }
  // RTF and WQ1 through LibreOffice.
  const fs::path rtf = Export(teRTF, "r.rtf");
  const fs::path wq1 = Export(teQuattro, "q.wq1");
  for (const fs::path& converted : {interop::LibreOfficeConvert({wq1}, interop::kLibreOfficeCsv, "csv", dir)[0],
                                    interop::LibreOfficeConvert({rtf}, "txt:Text (encoded):UTF8", "txt", dir)[0]}) {
    SCOPED_TRACE(converted.string());
    const std::string read = interop::ReadBytes(converted);
    EXPECT_NE(read.find("00FF107F"), std::string::npos) << read;
    EXPECT_NE(read.find("CAFE"), std::string::npos) << read;
  }
}

// A character the 8-bit file's code page does not hold is written as "?"
// and counted, so the run can tell the user; a "?" of the text is not. The
// DOS code page counts its own; EBCDIC also what it writes as "."; HTML
// loses none. The database tables count alike.
// A Blob field holding a bitmap, other bytes (NULs among them) and nothing,
// on the wizard's road to files whose cells hold text. The bitmap is drawn
// where the format draws pictures (RTF, HTML, XLSX); other bytes are left
// out and counted, and the run says so; no raw byte reaches a cell.
// LibreOffice and openpyxl read the pictures back.
TEST_F(BinaryValuesTest, BlobsInCellsOfTextAreDrawnOrLeftOutAndCounted) {
  const TPicture picture = TPicture::FromPixels(2, 1, std::vector<Cardinal>{0xFF0000, 0x0000FF});
  const std::vector<Byte> other = {0x00, 0x01, 'P', 'K', 0x03, 0x04, 0xFF, 0x00, 'R', 'A', 'W'};
  const auto fill = [&](TTestDataSet& ds) {
    ds.FieldDefs().Add(u"ID", ftInteger);
    ds.FieldDefs().Add(u"DATA", ftBlob);
    ds.Open();
    for (int id = 1; id <= 3; ++id) {
      ds.Append();
      ds.FieldByName(u"ID")->SetAsInteger(id);
      if (id == 1) ds.FieldByName(u"DATA")->SetAsBytes(picture.BmpFile());
      if (id == 2) ds.FieldByName(u"DATA")->SetAsBytes(other);
      ds.Post();
    }
    ds.First();
  };
  const struct {
    TTableTypeExport Target;
    const char* File;
    Integer LeftOut;
    const char* Told;
  } cases[] = {
      {teText, "blob.txt", 2, "2 binary values were left out: a cell of this file holds text, not bytes."},
      {teRTF, "blob.rtf", 1, "1 binary value was left out: a cell of this file holds text, not bytes."},
      {teHTML, "blob.htm", 1, "1 binary value was left out"},
      {teExcel2007, "blob.xlsx", 1, "1 binary value was left out"},
      {teXLS, "blob.xls", 1, "1 binary value was left out"},
      {teSYLK, "blob.slk", 2, "2 binary values were left out"},
      {teDIF, "blob.dif", 2, "2 binary values were left out"},
      {teWKS, "blob.wk1", 2, "2 binary values were left out"},
      {teQuattro, "blob.wq1", 2, "2 binary values were left out"},
      {tePDF, "blob.pdf", 1, "1 binary value was left out"},
      {teSPSS, "blob.sav", 2, "2 binary values were left out"},
  };
  for (const auto& c : cases) {
    for (const bool stringRoad : {false, true}) {
      SCOPED_TRACE(std::string(c.File) + (stringRoad ? " on the string road" : " typed"));
      TTestDataSet ds;
      fill(ds);
      TClosingMessages messages;
      TSMEWizardDlg wizard;
      wizard.SetDataSet(&ds);
      wizard.ColumnSource = csDataSet;
      wizard.AnimatedStatus = false;
      wizard.SetTableType(c.Target);
      wizard.CharacterSet = csUTF8;
      wizard.AddTitle = true;
      const fs::path file = dir / c.File;
      wizard.FileName = Utf8ToString(file.string());
      if (stringRoad)
        wizard.OnGetCellParams = [](TSMECustomBaseComponent*, TField*, String&, TFont&, TAlignment&, TColor&,
                                    TCellType&) {};
      wizard.ExecuteWithoutDialog();
      ASSERT_EQ(wizard.Statistic.Result, erCompleted);
      EXPECT_EQ(wizard.Statistic.OmittedBlobs, c.LeftOut);
      EXPECT_NE(messages.Only().find(c.Told), std::string::npos) << messages.Only();
      const std::string bytes = interop::ReadBytes(file);
      // XLSX and PDF files are compressed; the binary formats hold NULs of
      // their own.
      if (c.Target != teExcel2007 && c.Target != tePDF) {
        EXPECT_EQ(bytes.find("RAW"), std::string::npos);
      }
      if (c.Target == teText || c.Target == teRTF || c.Target == teHTML || c.Target == teSYLK || c.Target == teDIF) {
        EXPECT_EQ(bytes.find('\0'), std::string::npos);
      }
      if (c.Target == teText) {
        EXPECT_EQ(bytes.find("BM"), std::string::npos);
        EXPECT_EQ(bytes, "\xEF\xBB\xBFID\tDATA\r\n1\t\r\n2\t\r\n3\t\r\n") << bytes;
      }
      if (c.Target == teRTF) {
        EXPECT_NE(bytes.find("\\pict\\picw2\\pich1\\dibitmap0"), std::string::npos);
      }
      if (c.Target == teHTML) {
        EXPECT_NE(bytes.find("<img src="), std::string::npos);
        EXPECT_EQ(bytes.find("<img src=", bytes.find("<img src=") + 1), std::string::npos);
      }
      if (c.Target == teExcel2007 && interop::HavePython("openpyxl")) {
        const auto read = interop::Run("/usr/bin/python3 read_xlsx_pictures.py '" + file.string() + "'");
        EXPECT_EQ(read.Output, "OneCellAnchor 1 1 2 1 FF0000 0000FF\n");
      }
    }
  }
  // LibreOffice draws the RTF file's picture and shows no bytes.
  if (interop::Have("soffice")) {
    const fs::path html = interop::LibreOfficeConvert({dir / "blob.rtf"}, "html", "html", dir).front();
    const std::string page = interop::ReadBytes(html);
    const size_t img = page.find("<img src=\"");
    ASSERT_NE(img, std::string::npos) << page;
    EXPECT_EQ(page.find("<img src=\"", img + 1), std::string::npos) << page;
    EXPECT_EQ(page.find("RAW"), std::string::npos) << page;
  }
}

TEST(ReplacedCharactersTest, EightBitTargetsCountWhatBecameAQuestionMark) {
  const fs::path dir = interop::TempDir("replaced");
  struct Case {
    TTableTypeExport Target;
    TCharacterSet Set;
    Integer Replaced;
  };
  const Case cases[] = {{teDBase, csUnicode, 2}, {teSYLK, csUnicode, 2},     {teWKS, csUnicode, 2},
                        {tePDF, csANSI_WINDOWS, 2}, {teXLS, csANSI_WINDOWS, 2}, {teDBase, csASCII_MSDOS, 2},
                        {teText, csASCII_MSDOS, 2}, {teText, csEBCDIC, 4},
                        // HTML is written in the ANSI code page, with references for the rest.
                        {teHTML, csASCII_MSDOS, 0},
                        // A Paradox table is written in the ANSI code page whatever the set.
                        {teParadox, csUnicode, 2}, {teParadox, csANSI_WINDOWS, 2}, {teParadox, csASCII_MSDOS, 2},
                        {teParadox, csEBCDIC, 2},
                        // ODBC tables take the set's text; Unicode loses none.
                        {teADO, csUnicode, 0}, {teADO, csANSI_WINDOWS, 2}, {teADO, csASCII_MSDOS, 2},
                        {teADO, csEBCDIC, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Target));
    SCOPED_TRACE(static_cast<int>(c.Set));
    TTestDataSet ds;
    ds.FieldDefs().Add(u"NAME", ftWideString, 20);
    ds.Open();
    ds.Append();
    ds.FieldByName(u"NAME")->SetAsString(u"\u4E2D? \u010Ce\u0161 \u05D0");
    ds.Post();
    ds.First();
    TSMEWizardDlg wizard;
    wizard.SetDataSet(&ds);
    wizard.ColumnSource = csDataSet;
    wizard.Options &= static_cast<TSMOptions>(~OptionBit(soShowMessage));
    wizard.AnimatedStatus = false;
    wizard.SetTableType(c.Target);
    wizard.CharacterSet = c.Set;
    wizard.FileName = Utf8ToString((dir / "replaced").string());
    if (c.Target == teADO) {
      wizard.FileName = Utf8ToString("Driver=SQLite3;Database=" + (dir / "odbc.db").string());
      wizard.TableName = u"t" + IntToStr(static_cast<int>(c.Set));
    }
    wizard.ExecuteWithoutDialog();
    ASSERT_EQ(wizard.Statistic.Result, erCompleted);
    EXPECT_EQ(wizard.Statistic.ReplacedCharacters, c.Replaced);
  }
  if (interop::Have("sqlite3")) {
    const std::string db = "sqlite3 '" + (dir / "odbc.db").string() + "' ";
    EXPECT_EQ(interop::Run(db + "'SELECT NAME FROM t4'").Output, "\u4E2D? \u010Ce\u0161 \u05D0\n");
    EXPECT_EQ(interop::Run(db + "'SELECT NAME FROM t0'").Output, "?? \u010Ce\u0161 ?\n");
  }
  interop::RemoveTempDir(dir);
}

}  // namespace

}  // namespace binary_values_test
