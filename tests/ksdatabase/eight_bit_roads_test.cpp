// One 8-bit file, one encoding, whichever road reads it: the dataset
// exchange's delimited import, the import's text source and the import
// wizard's preview of the same file decide alike whether it is UTF-8 or in
// the code page, wherever its first character beyond ASCII lies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "component/ksdatabase/dbFunctions.h"
#include "component/ksdatabase/ksVirtualTable.h"
#include "import/readers/ImportFromText.h"
#include "import/readers/TextLines.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/TextConvert.h"
#include "tests/support/temp_folder.h"

namespace {

void Define(TVirtualTable& table) {
  table.AddField(u"ID", ftInteger);
  table.AddField(u"NAME", ftWideString, 60);
  table.Open();
}

// The NAME of the first row and of the last.
std::vector<String> FirstAndLast(TVirtualTable& table) {
  std::vector<String> names;
  table.First();
  names.push_back(table.FieldByName(u"NAME")->AsString());
  table.Last();
  names.push_back(table.FieldByName(u"NAME")->AsString());
  return names;
}

}  // namespace

TEST(EightBitRoads, EveryRoadReadsAFileInTheSameEncoding) {
  // Rows of ASCII names that fill more than the first megabyte.
  std::string megabyte;
  int padRows = 0;
  while (megabyte.size() <= (size_t{1} << 20)) {
    ++padRows;
    megabyte += std::to_string(padRows + 1) + ";" + std::to_string(padRows + 1) + ";'" + std::string(50, 'a') + "'\r\n";
  }
  const std::string utf8Name = "\xC5\xBD" "aba";  // "Žaba" in UTF-8
  const std::string pageName = "\x8E" "aba";       // "Žaba" in code page 1250
  const struct {
    const char* Case;
    std::string First;  // the name of the first row
    bool Pad;           // more than a megabyte of ASCII rows after it
    std::string Last;   // the name of the last row
    bool Utf8;
  } cases[] = {
      {"utf-8 at the start", utf8Name, false, "b", true},
      {"utf-8 after the first megabyte", "a", true, utf8Name, true},
      {"code page at the start", pageName, false, "b", false},
      {"code page after the first megabyte", "a", true, pageName, false},
      {"utf-8, then the code page after a megabyte", utf8Name, true, pageName, false},
      {"a surrogate after a megabyte of utf-8", utf8Name, true, "\xED\xA0\x80", false},
      {"ascii alone", "a", true, "b", false},
  };
  TempFolder folder;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    const int rows = 2 + (c.Pad ? padRows : 0);
    const std::string bytes = "<header>;'ID';'NAME'\r\n1;1;'" + c.First + "'\r\n" + (c.Pad ? megabyte : "") +
                              std::to_string(rows) + ";" + std::to_string(rows) + ";'" + c.Last + "'\r\n";
    const auto read = [&](const std::string& name) { return c.Utf8 ? Utf8ToString(name) : AnsiToString(name); };
    const std::vector<String> expected{read(c.First), read(c.Last)};
    const std::string path = folder.PathOf("names.txt");
    {
      TFileStream out(Utf8ToString(path), fmCreate);
      out.WriteBuffer(bytes.data(), static_cast<Int64>(bytes.size()));
    }

    TksVirtualTable exchanged;
    Define(exchanged);
    const TTextImportResult exchange = TdbFunctions::ImportDatasetFromTxt(&exchanged, Utf8ToString(path), u';');
    EXPECT_EQ(exchange.Appended, rows) << StringToUtf8(exchange.FirstSkipReason);
    EXPECT_TRUE(FirstAndLast(exchanged) == expected) << "dataset exchange";

    TksVirtualTable imported;
    Define(imported);
    TRADerevuFromText source;
    source.SetAnimatedStatus(false);
    source.SetOptions(0);
    source.SetDataSet(&imported);
    source.SetSourceFileName(Utf8ToString(path));
    source.SetFieldDelimiterCustom(u';');
    source.SetTextQualifierCustom(u'\'');
    source.SetRowFirst(2);
    source.Mappings().Add(u"ID=Field2");
    source.Mappings().Add(u"NAME=Field3");
    source.Execute();
    EXPECT_EQ(source.Statistic().TotalAdded, rows);
    EXPECT_TRUE(FirstAndLast(imported) == expected) << "import";

    // The wizard's preview reads the head of the file alone, in the
    // encoding the whole file is in.
    TTextLoadOptions options;
    options.Preview = true;
    options.FieldDelimiter = u';';
    options.TextQualifier = u'\'';
    options.FirstRow = 2;
    options.PreviewRows = 20;
    String captions;
    TTextLines lines;
    TFileStream in(Utf8ToString(path), fmOpenRead | fmShareDenyNone);
    LoadTextFromStream(options, captions, lines, in);
    ASSERT_GE(lines.Count(), 1);
    EXPECT_TRUE(String(lines.Line(0)) == u"1;1;'" + expected[0] + u"'") << "preview";
  }
}
