// Texts longer than a fixed-size field of the target: each keeps its
// beginning, as the format's field size has it, and the run counts it and
// tells it at its end. Run through the wizard as a user runs it; the files
// are read by programs of their own (dbfread, pspp-convert, pxlib).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "platform/db/Fields.h"
#include "platform/rtl/Strings.h"
#include "tests/db/TestDataSet.h"
#include "tests/export/closing_messages.h"
#include "tests/export/interop.h"
#include "tests/export/wizard_run.h"
#include "tests/support/build_path.h"

using namespace SME;

namespace cut_texts_test {

namespace fs = std::filesystem;

// Two rows; NAME holds up to 20 characters, its column is narrowed to 5 in
// the wizard; a constant column of width 5 holds a longer text. (SPSS and
// Paradox name a variable or field after a column's field name, the DBF
// writer after its caption.)
void Fill(TTestDataSet& ds) {
  ds.FieldDefs().Add(u"ID", ftInteger);
  ds.FieldDefs().Add(u"NAME", ftWideString, 20);
  ds.Open();
  for (const auto& [id, name] : {std::pair{1, u"Ana"}, std::pair{2, u"Žiga Čopič"}}) {
    ds.Append();
    ds.FieldByName(u"ID")->SetAsInteger(id);
    ds.FieldByName(u"NAME")->SetAsString(name);
    ds.Post();
  }
  ds.First();
}

TEST(CutTextsTest, ATextLongerThanItsFieldKeepsItsBeginningAndIsTold) {
  const fs::path dir = interop::TempDir("cut_texts");
  const struct {
    TTableTypeExport Target;
    const char* File;
    // The reader's command (the file's path follows) and what it reads.
    std::function<std::string(const fs::path&)> Read;
    const char* Expected;
    Integer Cut;
  } cases[] = {
      // The DBF field is as wide as the column.
      {teDBase, "t.dbf",
       [](const fs::path& file) {
         return interop::HavePython("dbfread") ? "/usr/bin/python3 read_dbf.py '" + file.string() + "'" : "";
       },
       "{\"fields\": [\"ID\", \"NAME\", \"CITY\"], \"records\": [[1, \"Ana\", \"Ljubl\"], "
       "[2, \"\\u017diga\", \"Ljubl\"]]}\n",
       3},
      // So is the SPSS string variable.
      {teSPSS, "t.sav",
       [](const fs::path& file) {
         return interop::Have("pspp-convert")
                    ? "pspp-convert '" + file.string() + "' '" + file.string() + ".csv' && cat '" + file.string() + ".csv'"
                    : "";
       },
       "id,name,ljubljan\n1,Ana,Ljubl\n2,Žiga,Ljubl\n", 3},
#ifdef READ_PARADOX
      // A Paradox Alpha field takes its size from the field, from the
      // column only where there is none.
      {teParadox, "t.db",
       [](const fs::path& file) {
         return BesideTestExecutable(READ_PARADOX) + " '" + file.string() + "' | iconv -f cp1250 -t utf-8";
       },
       "ID:4\tNAME:1\tLjubljana:1\n1\tAna\tLjubl\n2\tŽiga Čopič\tLjubl\n", 2},
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    TTestDataSet ds;
    Fill(ds);
    TClosingMessages messages;
    TSMEWizardDlg wizard;
    const fs::path file = dir / c.File;
    PrepareWizard(wizard, ds, c.Target, file, true);
    wizard.BuildDefaultColumns();
    wizard.Columns[1].Width = 5;
    TSMEColumn& city = wizard.Columns.Add();
    city.ColumnKind = ckConstant;
    city.FieldName = u"Ljubljana";
    city.Title.Caption = u"CITY";
    city.DataType = ctString;
    city.Width = 5;
    wizard.ExecuteWithoutDialog();
    ASSERT_EQ(wizard.Statistic.Result, erCompleted);
    EXPECT_EQ(wizard.Statistic.CutValues, c.Cut);
    EXPECT_NE(messages.Only().find(std::to_string(c.Cut) +
                                   " texts or pictures were longer than the file holds in a cell: only their "
                                   "beginning was written."),
              std::string::npos)
        << messages.Only();
    const std::string command = c.Read(file);
    if (command.empty()) continue;
    const interop::Result read = interop::Run(command);
    ASSERT_EQ(read.Status, 0) << read.Output;
    EXPECT_EQ(read.Output, c.Expected);
  }
  interop::RemoveTempDir(dir);
}

}  // namespace cut_texts_test
