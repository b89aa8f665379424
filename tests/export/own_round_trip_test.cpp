// Our own writers and readers meet: one table of field kinds with edge
// values and nulls, written by a target under the program's defaults (with
// its names row) and read back by the import's source of that format with
// its defaults, value for value. Every other test of a writer or a reader stands against other
// programs only, so a value the two sides read differently was found by
// reviews alone.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "export/WizardDlg.h"
#include "import/ImportComponent.h"
#include "import/ImportSources.h"
#include "platform/db/Fields.h"
#include "platform/rtl/DateTimeUtils.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Strings.h"
#include "table/VirtualTable.h"
#include "tests/db/TestDataSet.h"
#include "tests/export/interop.h"
#include "tests/export/wizard_run.h"

namespace own_round_trip_test {

namespace fs = std::filesystem;

namespace {

// One row of the table; a null where the pointer is null or the flag says so.
struct Row {
  Integer Id;
  const char16_t* Name;
  bool HasPrice;
  double Price;
  bool HasBorn;
  TDateTime Born;
};

const Row kRows[] = {
    {1, u"\u017Diga \u010Celik", true, 0.1 + 0.2, true, EncodeDate(2024, 2, 29)},
    {-32768, nullptr, true, -1e-7, false, 0},
    {2147483647, u"a \"q\"; b", false, 0, true, EncodeDate(1900, 3, 1)},
    {0, u"1234", true, 1.7976931348623157e308, true, EncodeDate(2099, 12, 31)},
};

void Fill(TTestDataSet& ds) {
  ds.FieldDefs().Add(u"ID", ftInteger);
  ds.FieldDefs().Add(u"NAME", ftWideString, 20);
  ds.FieldDefs().Add(u"PRICE", ftFloat);
  ds.FieldDefs().Add(u"BORN", ftDate);
  ds.Open();
  for (const Row& r : kRows) {
    ds.Append();
    ds.FieldByName(u"ID")->SetAsInteger(r.Id);
    if (r.Name != nullptr) ds.FieldByName(u"NAME")->SetAsString(r.Name);
    if (r.HasPrice) ds.FieldByName(u"PRICE")->SetAsFloat(r.Price);
    if (r.HasBorn) ds.FieldByName(u"BORN")->SetAsDateTime(r.Born);
    ds.Post();
  }
  ds.First();
}

// What the import read: every row's values as the table holds them.
struct Imported {
  std::vector<SMI::TSMIDataType> Types;
  std::vector<std::vector<Variant>> Rows;
  Integer Errors = 0;
};

// Imports the file with the source's defaults but for its first row of
// values (the names stand above them) into a table whose fields follow the
// columns the source found.
Imported Import(SMI::TTableTypeImport type, const fs::path& file) {
  Imported result;
  TVirtualTable table;
  const std::unique_ptr<TRADerevuBaseComponent> source(ImportSourceOf(type).Component(nullptr, u""));
  source->SetAnimatedStatus(false);
  source->SetOptions(0);
  source->SetMaxScanRows(100);
  // The names are the file's first row, the values follow.
  source->SetRowFirst(2);
  source->SetSourceFileName(Utf8ToString(file.string()));
  source->SetDataSet(&table);
  source->OnCreateStructure = [&](TComponent*, TSMIColumns& columns) {
    table.Close();
    table.DeleteFields();
    for (int c = 0; c < columns.Count(); ++c) {
      result.Types.push_back(columns[c].DataType);
      const String name = columns[c].FieldName;
      switch (columns[c].DataType) {
        case SMI::itFloat: table.AddField(name, ftFloat); break;
        case SMI::itInteger: table.AddField(name, ftLargeint); break;
        case SMI::itBoolean: table.AddField(name, ftBoolean); break;
        case SMI::itDateTime: case SMI::itDate: table.AddField(name, ftDateTime); break;
        default: table.AddField(name, ftWideString, 40); break;
      }
    }
    table.Open();
  };
  source->Execute();
  result.Errors = source->Statistic().TotalErrors;
  for (const String& reason : source->Statistic().ErrorReasons) ADD_FAILURE() << StringToUtf8(reason);
  for (table.First(); !table.Eof(); table.Next()) {
    result.Rows.emplace_back();
    for (int f = 0; f < table.FieldCount(); ++f) result.Rows.back().push_back(table.Fields().Fields(f)->Value());
  }
  return result;
}

// The writers whose files a source of the import reads, each with the
// source that reads it.
struct Pair {
  SME::TTableTypeExport Target;
  SMI::TTableTypeImport Source;
  const char* File;
};

// Not here yet, each for its reason:
// - WK1 and WQ1: their sources type every column as text and carry a
//   number by its display text of 15 digits (0.1 + 0.2 comes back "0,3",
//   the largest double "1,79769313486232E308"), told nowhere; the sources
//   are to read the cells' doubles as the XLS source does.
// - Text in every character set, DBF, Paradox, HTML, SYLK, DIF, LDIF and
//   the XML dialects (the default dialect's import and the rowset's and
//   data packet's dates and times are being mended beside this) are still
//   to be added as rows of this table.
const Pair kPairs[] = {
    {SME::teXLS, SMI::teXLS, "own.xls"},
    {SME::teExcel2007, SMI::teXLS, "own.xlsx"},
};

class OwnRoundTrip : public testing::Test {
 protected:
  void SetUp() override {
    dir = interop::TempDir("own_round_trip");
    saved = FormatSettings;
    FormatSettings = TFormatSettings::Slovene();
  }
  void TearDown() override {
    FormatSettings = saved;
    interop::RemoveTempDir(dir);
  }
  fs::path dir;
  TFormatSettings saved;
};

// Spreadsheets: each cell a number, a text or a date; a null is an empty
// cell, read back as a null.
TEST_F(OwnRoundTrip, SpreadsheetsReadBackByTheImport) {
  for (const Pair& pair : kPairs) {
    SCOPED_TRACE(pair.File);
    TTestDataSet ds;
    Fill(ds);
    TSMEWizardDlg wizard;
    const fs::path file = dir / pair.File;
    PrepareWizard(wizard, ds, pair.Target, file, false);
    wizard.AddTitle = true;
    wizard.ExecuteWithoutDialog();
    ASSERT_EQ(wizard.Statistic.Result, SME::erCompleted);
    const Imported got = Import(pair.Source, file);
    // Each column keeps its kind: numbers, texts and dates.
    EXPECT_EQ(got.Types,
              (std::vector<SMI::TSMIDataType>{SMI::itFloat, SMI::itString, SMI::itFloat, SMI::itDateTime}));
    EXPECT_EQ(got.Errors, 0);
    ASSERT_EQ(got.Rows.size(), std::size(kRows));
    for (size_t k = 0; k < std::size(kRows); ++k) {
      const Row& r = kRows[k];
      const std::vector<Variant>& v = got.Rows[k];
      SCOPED_TRACE(k);
      ASSERT_EQ(v.size(), 4u);
      EXPECT_EQ(v[0].AsInt64(), r.Id);
      EXPECT_EQ(v[1].IsNull() ? String(u"null") : v[1].AsString(), r.Name != nullptr ? String(r.Name) : u"null");
      if (r.HasPrice)
        EXPECT_EQ(v[2].IsNull() ? std::nan("") : v[2].AsDouble(), r.Price);
      else
        EXPECT_TRUE(v[2].IsNull());
      if (r.HasBorn)
        EXPECT_EQ(v[3].IsNull() ? -1.0 : v[3].AsDateTime(), r.Born);
      else
        EXPECT_TRUE(v[3].IsNull());
    }
  }
}

}  // namespace

}  // namespace own_round_trip_test
