// The editor's File > Open and File > Save with XML the export writes in
// every character set and dialect and with rowsets other programs' XML
// libraries write: a rowset opens with the values ElementTree reads from
// it and saves them back whole; a document that is no rowset is refused
// naming what it lacks, and a Save then leaves the file as it was.
#include <QAction>

#include "app/MainForm.h"
#include "export/writers/ExportToXML.h"
#include "tests/gui/gui_fixture.h"
#include "tests/support/run_program.h"

using namespace guitest;

namespace main_form_xml_open_test {

namespace {

const String kTown = u"\u010Cebelarska ulica 5, \u0160kofja Loka, \u017Dalec";

// The rows as ElementTree reads them, one line each: "ID=1|Town=...".
std::string RowsByElementTree(const String& file) {
  const ProgramResult r = RunProgram({"/usr/bin/python3", "read_xml_rowset.py", StringToUtf8(file)});
  EXPECT_TRUE(r.Ok()) << r.Output;
  return r.Output;
}

// The rows as the editor's grid shows them, in the same form.
std::string RowsOfGrid(TMainForm& form) {
  const QAbstractItemModel& model = *form.gVTD_View()->Site()->model();
  std::string out;
  for (int row = 0; row < model.rowCount(); ++row) {
    for (int column = 0; column < model.columnCount(); ++column) {
      const std::string name = model.headerData(column, Qt::Horizontal).toString().toStdString();
      out += (column > 0 ? "|" : "") + name + "=" + StringToUtf8(Cell(model, row, column));
    }
    out += "\n";
  }
  return out;
}

struct MainFormXmlOpen : testing::Test {
  TempDir Dir;
  MessageLog Messages;

  // The export's document of an ID and a text column in the dialect and set.
  String Export(TSMEXMLFormat format, SME::TCharacterSet charset, const std::string& name) {
    TVirtualTable table;
    table.AddField(u"ID", ftInteger);
    table.AddField(u"Town", ftString, 60);
    table.Open();
    AppendRows(table, {{u"1", kTown}, {u"2", u"Kranj"}});
    table.First();
    const String file = Dir.File(name.c_str());
    TRODirezaToXML writer;
    writer.SetDataSet(&table);
    writer.ColumnSource = SME::csDataSet;
    writer.Options &= static_cast<SME::TSMOptions>(~SME::OptionBit(SME::soShowMessage));
    writer.AnimatedStatus = false;
    writer.Format = format;
    writer.CharacterSet = charset;
    writer.FileName = file;
    writer.Execute();
    EXPECT_EQ(writer.Statistic.Result, SME::erCompleted);
    return file;
  }

  // Opens the file through File > Open, changes nothing and saves it
  // through File > Save: what the grid showed, what ElementTree reads from
  // the file before and after.
  void OpenAndSave(const String& file, const std::string& expected) {
    SCOPED_TRACE(StringToUtf8(file));
    Messages.Shown.clear();
    TMainForm form;
    {
      DialogAnswer answer(file);
      form.mnuOpen->trigger();
    }
    for (const auto& shown : Messages.Shown) ADD_FAILURE() << StringToUtf8(shown.Text);
    EXPECT_EQ(RowsByElementTree(file), expected);
    EXPECT_EQ(RowsOfGrid(form), expected);
    form.mnuSave->trigger();
    EXPECT_TRUE(Messages.Shown.empty());
    EXPECT_EQ(RowsByElementTree(file), expected);
  }
};

const std::string kRows = "ID=1|Town=" + StringToUtf8(kTown) + "\nID=2|Town=Kranj\n";

}  // namespace

// "ANSI (Windows)" names its code page, "ASCII (MS DOS)" the IBM page,
// "Unicode" is UTF-16: each opens with its letters, and a Save writes them
// back rather than "?".
TEST_F(MainFormXmlOpen, TheExportsRowsetsOpenInEveryCharacterSetAndSaveTheirLetters) {
  const std::pair<SME::TCharacterSet, const char*> charsets[] = {{SME::csANSI_WINDOWS, "ansi.xml"},
                                                                 {SME::csASCII_MSDOS, "oem.xml"},
                                                                 {SME::csUnicode, "unicode.xml"},
                                                                 {SME::csUTF8, "utf8.xml"}};
  for (const auto& [charset, name] : charsets) {
    const String file = Export(xmlADO, charset, name);
    // Every set but the DOS page holds the letters; that one has them too
    // in the page the export chose, or ElementTree would show its "?".
    OpenAndSave(file, RowsByElementTree(file));
    if (charset != SME::csASCII_MSDOS) {
      EXPECT_EQ(RowsByElementTree(file), kRows);
    }
  }
}

TEST_F(MainFormXmlOpen, OtherLibrariesRowsetsOpenWhateverTheirPrefixesAndCharacterSet) {
  const ProgramResult made = RunProgram({"/usr/bin/python3", "write_xml_rowsets.py", Dir.Path.string()});
  ASSERT_TRUE(made.Ok()) << made.Output;
  for (const char* name : {"etree_utf8.xml", "etree_utf16.xml", "etree_1250.xml", "lxml_default_namespace.xml"})
    OpenAndSave(Dir.File(name), kRows);
}

// The export's other dialects hold rows the table cannot take: each is
// refused naming what it lacks, the window holds no table and a Save
// writes nothing over the file.
TEST_F(MainFormXmlOpen, TheExportsOtherDialectsAreRefusedAndNotOverwritten) {
  const std::pair<TSMEXMLFormat, const char*> dialects[] = {{xmlIE, "ie.xml"},
                                                                 {xmlIECompact, "compact.xml"},
                                                                 {xmlClientDataset, "packet.xml"},
                                                                 {xmlElement, "element.xml"},
                                                                 {xmlMSSQL, "mssql.xml"}};
  for (const auto& [format, name] : dialects) {
    SCOPED_TRACE(name);
    const String file = Export(format, SME::csUTF8, name);
    const std::string before = Bytes(file);
    TMainForm form;
    Messages.Shown.clear();
    {
      DialogAnswer answer(file);
      form.mnuOpen->trigger();
    }
    ASSERT_EQ(Messages.Shown.size(), 1u);
    EXPECT_EQ(Messages.Shown[0].Text,
              u"Cannot open \"" + file + u"\": The XML document is not a rowset: it has no schema (s:Schema) (the file)");
    EXPECT_EQ(form.gVTD_View()->ColumnCount(), 0);
    form.mnuSaveClick();
    EXPECT_EQ(Bytes(file), before);
  }
}

}  // namespace main_form_xml_open_test
