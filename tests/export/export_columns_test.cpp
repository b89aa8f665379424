// Export columns, the field-type mapping and the row sources.
#include <gtest/gtest.h>

#include "export/ExportGrid.h"
#include "export/RowSources.h"
#include "tests/export/export_fixture.h"

using namespace SME;

namespace {

// A column added to an empty collection gets index 0 and points back at its owner. BandIndex -1
// leaves it under no band, which is how the band test below keeps its first column out of band 0.
TEST(ExportColumns, NewColumnHasItsDefaults) {
  TSMEColumns columns;
  TSMEColumn& column = columns.Add();
  EXPECT_EQ(column.FieldName, u"");
  EXPECT_EQ(column.Width, 0);
  EXPECT_EQ(column.DataType, ctString);
  EXPECT_EQ(column.ColumnKind, ckField);
  EXPECT_EQ(column.BandIndex, -1);
  EXPECT_TRUE(column.Visible);
  EXPECT_EQ(column.Color, clWhite);
  EXPECT_EQ(column.Alignment, taLeftJustify);
  EXPECT_EQ(column.Title.Color, clSilver);
  EXPECT_EQ(column.Title.Alignment, taLeftJustify);
  EXPECT_EQ(column.Index(), 0);
  EXPECT_EQ(column.Collection(), &columns);
}

// ColumnByFieldName returns the index of the first column whose name matches exactly. With "NAME"
// at indexes 1 and 2 the answer is 1. "Name" differs only in case and still gives -1, as does the
// empty name.
TEST(ExportColumns, ColumnByFieldNameIsCaseSensitive) {
  TSMEColumns columns;
  columns.Add().FieldName = u"ID";
  columns.Add().FieldName = u"NAME";
  columns.Add().FieldName = u"NAME";
  EXPECT_EQ(columns.ColumnByFieldName(u"NAME"), 1);
  EXPECT_EQ(columns.ColumnByFieldName(u"Name"), -1);
  EXPECT_EQ(columns.ColumnByFieldName(u""), -1);
}

// Assign copies every setting, FieldName included, but leaves the target's bound Field null. The
// target also keeps its own place in the collection, index 1, rather than taking the source's.
TEST(ExportColumns, AssignCopiesSettingsButNotTheField) {
  TTestDataSet ds;
  FillExportDataSet(ds, {});
  TSMEColumns columns;
  TSMEColumn& source = columns.Add();
  source.FieldName = u"PRICE";
  source.Width = 12;
  source.Precision = 2;
  source.DataType = ctDouble;
  source.ColumnKind = ckConstant;
  source.BandIndex = 3;
  source.Visible = false;
  source.Title.Caption = u"Price";
  source.Title.Font.Style = FontStyleBit(fsBold);
  // Binding the source to a real field lets the test show that the binding is what Assign leaves
  // out.
  source.Field = ds.FieldByName(u"PRICE");
  TSMEColumn& target = columns.Add();
  target.Assign(source);
  EXPECT_EQ(target.FieldName, u"PRICE");
  EXPECT_EQ(target.Width, 12);
  EXPECT_EQ(target.Precision, 2);
  EXPECT_EQ(target.DataType, ctDouble);
  EXPECT_EQ(target.ColumnKind, ckConstant);
  EXPECT_EQ(target.BandIndex, 3);
  EXPECT_FALSE(target.Visible);
  EXPECT_EQ(target.Title.Caption, u"Price");
  EXPECT_EQ(target.Title.Font, source.Title.Font);
  EXPECT_EQ(target.Field, nullptr);
  EXPECT_EQ(target.Index(), 1);

  // ClearFields resets the Field of every column in the collection, so the source, which was never
  // assigned to, loses its binding too.
  columns.ClearFields();
  EXPECT_EQ(source.Field, nullptr);
}

// GetItemCaption picks its text by the display mode. dfFull joins name and caption with "  :  ".
// When the caption equals the field name, dfFull gives the name only once.
TEST(ExportColumns, ItemCaption) {
  TSMEColumns columns;
  TSMEColumn& column = columns.Add();
  column.FieldName = u"CUST_NO";
  column.Title.Caption = u"Customer";
  EXPECT_EQ(column.GetItemCaption(dfFull), u"CUST_NO  :  Customer");
  EXPECT_EQ(column.GetItemCaption(dfFieldCaption), u"Customer");
  EXPECT_EQ(column.GetItemCaption(dfFieldName), u"CUST_NO");
  column.Title.Caption = u"CUST_NO";
  EXPECT_EQ(column.GetItemCaption(dfFull), u"CUST_NO");
}

TEST(ExportColumns, MergedColumnsUnderABand) {
  TSMEColumns columns;
  // band of each column; the third is hidden
  const Integer bands[] = {-1, 0, 0, 0, 1};
  // By index the bands are 0:-1, 1:0, 2:0, 3:0 and 4:1; column 3 is then hidden.
  for (Integer band : bands) columns.Add().BandIndex = band;
  columns[3].Visible = false;
  // MergedColStart gives the index of the first column carrying the band: band 0 starts at 1, band
  // 1 at 4, and band 7, carried by no column, gives -1.
  EXPECT_EQ(columns.MergedColStart(0), 1);
  // MergedColCount counts the visible columns that run from the start index under the same band.
  // Columns 1 and 2 count, and hidden column 3 ends the run at 2.
  EXPECT_EQ(columns.MergedColCount(0, 1), 2);  // stops at the hidden column
  EXPECT_EQ(columns.MergedColStart(1), 4);
  EXPECT_EQ(columns.MergedColCount(1, 4), 1);
  EXPECT_EQ(columns.MergedColStart(7), -1);
  EXPECT_EQ(columns.MergedColCount(0, 0), 0);   // the start column is not under the band
  EXPECT_EQ(columns.MergedColCount(0, 9), 0);   // past the last column
  EXPECT_EQ(columns.MergedColCount(0, -5), 0);
}

// GroupIsChanged compares the current value with the previous one only once Expression is set.
// Equal values give false. A differing value, or a null previous value, gives true.
TEST(ExportColumns, GroupingChangesOnlyWithAnExpression) {
  TSMEGroupings groupings;
  TSMEGrouping& grouping = groupings.Add();
  grouping.FCurrValue = Variant(1);
  grouping.FPrevValue = Variant(1);
  EXPECT_FALSE(grouping.GroupIsChanged());  // no expression
  grouping.Expression = u"ID";
  EXPECT_FALSE(grouping.GroupIsChanged());
  grouping.FCurrValue = Variant(2);
  EXPECT_TRUE(grouping.GroupIsChanged());
  grouping.FPrevValue = Variant();
  EXPECT_TRUE(grouping.GroupIsChanged());
  // InitPrevDataValues empties the previous value. As the step above shows, a null previous value
  // counts as changed, so the next comparison reports a change.
  groupings.InitPrevDataValues();
  EXPECT_TRUE(grouping.FPrevValue.IsNull());
}

TEST(ExportColumns, ValueTypes) {
  struct Case {
    TFieldType type;
    Variant value;
    bool blankIfZero;
    TCellType expected;
  };
  // The rows trace GetValueType. Integer kinds give ctInteger, and with blankIfZero a zero, the
  // text "0", null or empty value gives ctBlank. A LongWord gives ctString. A false boolean stays
  // ctBoolean. A date with blankIfZero gives ctString unless it is zero, which gives ctBlank. Blob
  // kinds give ctBLOB even when null. An empty wide string stays ctString.
  const Case cases[] = {
      {ftInteger, Variant(0), false, ctInteger},
      {ftInteger, Variant(0), true, ctBlank},
      {ftInteger, Variant(5), true, ctInteger},
      {ftSmallint, Variant(u"0"), true, ctBlank},
      {ftLargeint, Variant::Null(), true, ctBlank},
      {ftAutoInc, Variant(), true, ctBlank},
      {ftLongWord, Variant(7), false, ctString},
      {ftBoolean, Variant(false), true, ctBoolean},
      {ftFloat, Variant(0.0), true, ctBlank},
      {ftFloat, Variant(u"0.00"), true, ctDouble},  // only the text "0" is zero
      {ftFMTBcd, Variant(1.5), false, ctDouble},
      {ftCurrency, Variant(2.0), true, ctCurrency},
      {ftDate, Variant::FromDateTime(45000), false, ctDate},
      {ftDate, Variant::FromDateTime(45000), true, ctString},
      {ftDate, Variant::FromDateTime(0), true, ctBlank},
      {ftTime, Variant::FromDateTime(0.5), false, ctTime},
      {ftDateTime, Variant::FromDateTime(45000.5), false, ctDateTime},
      {ftBlob, Variant::Null(), true, ctBLOB},
      {ftTypedBinary, Variant::Null(), false, ctBLOB},
      {ftWideMemo, Variant::Null(), false, ctMEMO},
      {ftGraphic, Variant::Null(), false, ctGraphic},
      {ftWideString, Variant(u""), true, ctString},
      {ftGuid, Variant::Null(), false, ctString},
  };
  for (const Case& c : cases) {
    // Several rows share a field type, so the trace carries the blank flag too to tell them apart.
    SCOPED_TRACE(testing::Message() << "field type " << int(c.type) << " blank " << c.blankIfZero);
    EXPECT_EQ(GetValueType(c.type, c.value, c.blankIfZero), c.expected);
  }
}

TEST(ExportColumns, CellTypeToFieldType) {
  // The mapping is not one-to-one: ctBlank and ctString both give ftString, and ctMEMO gives
  // ftMemo while ftWideMemo is not produced.
  const std::pair<TCellType, TFieldType> cases[] = {
      {ctInteger, ftInteger}, {ctDouble, ftFloat},   {ctDateTime, ftDateTime}, {ctDate, ftDate},
      {ctCurrency, ftCurrency}, {ctTime, ftTime},    {ctMEMO, ftMemo},         {ctGraphic, ftGraphic},
      {ctBoolean, ftBoolean}, {ctBLOB, ftBlob},      {ctBlank, ftString},      {ctString, ftString},
  };
  for (auto [cell, field] : cases) {
    SCOPED_TRACE(int(cell));
    EXPECT_EQ(CellType2FieldType(cell), field);
  }
}

// ---------------------------------------------------------------------------
// Row sources

class RowSourceTest : public testing::Test {
 protected:
  void SetUp() override {
    // The fields come in the order ID, NAME, PRICE, BORN. Row 2 has a zero price and row 3 a zero
    // date, for the blank-if-zero cases.
    FillExportDataSet(ds, {{1, u"one", 1.5, 45000}, {2, u"two", 0, 45001}, {3, u"three", 3.25, 0}});
  }

  // Walk reads ID from the dataset, not from the source, so it works only for sources that move
  // the dataset's cursor. The cap of 10 ends the loop for a source whose Eof never turns true.
  std::vector<Integer> Walk(TSMECustomDataEngine& source) {
    std::vector<Integer> ids;
    source.First();
    while (!source.Eof() && ids.size() < 10) {
      ids.push_back(ds.FieldByName(u"ID")->AsInteger());
      source.Next();
    }
    return ids;
  }

  TTestDataSet ds;
  TSMEColumns columns;
  TSMEColumnBands bands;
};

// FillColumns empties the bands and the columns, then makes one column per dataset field and calls
// OnFillColumns with the collection. Each column takes the field's label, size, precision,
// visibility and type, and an integer column is right-justified.
TEST_F(RowSourceTest, DatasetColumnsFromTheFields) {
  static_cast<TFloatField*>(ds.FieldByName(u"PRICE"))->SetPrecision(4);
  ds.FieldByName(u"NAME")->SetDisplayLabel(u"Name");
  ds.FieldByName(u"BORN")->SetVisible(false);
  // This band exists only so the test can show that FillColumns removes it.
  bands.Add();
  TSMEDatasetDataEngine source(nullptr, &ds);
  TSMEColumns* filled = nullptr;
  source.OnFillColumns = [&](TSMEColumns* sender) { filled = sender; };
  source.FillColumns(columns, bands, false);
  EXPECT_EQ(filled, &columns);
  EXPECT_EQ(bands.Count(), 0);
  ASSERT_EQ(columns.Count(), 4);
  const TSMEColumn& name = columns[1];
  EXPECT_EQ(name.FieldName, u"NAME");
  EXPECT_EQ(name.Title.Caption, u"Name");
  EXPECT_EQ(name.Width, ds.FieldByName(u"NAME")->Size());  // characters, not the bytes of its storage
  EXPECT_EQ(name.Title.Font.Style, FontStyleBit(fsBold));
  EXPECT_EQ(name.Title.Color, clSilver);
  EXPECT_EQ(name.DataType, ctString);
  EXPECT_EQ(columns[0].DataType, ctInteger);
  EXPECT_EQ(columns[0].Alignment, taRightJustify);
  EXPECT_EQ(columns[2].DataType, ctDouble);
  EXPECT_EQ(columns[2].Precision, 4);
  EXPECT_EQ(columns[3].DataType, ctDate);
  EXPECT_FALSE(columns[3].Visible);

  static_cast<TFloatField*>(ds.FieldByName(u"PRICE"))->SetPrecision(15);
  // With true as the last argument the columns come in reverse field order: BORN, PRICE, NAME, ID.
  source.FillColumns(columns, bands, true);
  ASSERT_EQ(columns.Count(), 4);
  EXPECT_EQ(columns[0].FieldName, u"BORN");
  EXPECT_EQ(columns[1].FieldName, u"PRICE");
  // A float field left at precision 15 gives the column precision 0.
  EXPECT_EQ(columns[1].Precision, 0);  // the default precision means none
  EXPECT_EQ(columns[3].FieldName, u"ID");
}

// A dataset with no fields, and a source with no dataset at all, both empty the columns already
// present. The source with no dataset is also at Eof with a record count of 0.
TEST_F(RowSourceTest, DatasetWithoutFieldsGivesNoColumns) {
  TTestDataSet empty;
  TSMEDatasetDataEngine source(nullptr, &empty);
  columns.Add();
  source.FillColumns(columns, bands, false);
  EXPECT_EQ(columns.Count(), 0);
  TSMEDatasetDataEngine none;
  columns.Add();
  none.FillColumns(columns, bands, false);
  EXPECT_EQ(columns.Count(), 0);
  EXPECT_TRUE(none.Eof());
  EXPECT_EQ(none.RecordCount(), 0);
}

// The dataset is moved to row 2 before SavePosition, so RestorePosition after the full walk must
// bring it back there. Across count, walk and restore, each of the three events fires once, in
// this order.
TEST_F(RowSourceTest, DatasetSourceWalksRowsAndRestoresThePosition) {
  TSMEDatasetDataEngine source(nullptr, &ds);
  std::vector<std::string> events;
  source.OnBeforeExecute = [&](TSMECustomDataEngine*) { events.push_back("before"); };
  source.OnAfterExecute = [&](TSMECustomDataEngine*) { events.push_back("after"); };
  source.OnFirst = [&](TSMECustomDataEngine*) { events.push_back("first"); };
  ds.Next();
  source.SavePosition();
  EXPECT_EQ(source.RecordCount(), 3);
  EXPECT_EQ(Walk(source), (std::vector<Integer>{1, 2, 3}));
  source.RestorePosition();
  EXPECT_EQ(ds.FieldByName(u"ID")->AsInteger(), 2);
  EXPECT_EQ(events, (std::vector<std::string>{"before", "first", "after"}));

  TSMEColumn& column = columns.Add();
  column.FieldName = u"NAME";
  // GetFieldValue reads from the current row, row 2 after the restore. It also binds column.Field
  // to the dataset field it found.
  EXPECT_EQ(source.GetFieldValue(column).AsString(), u"two");
  EXPECT_EQ(column.Field, ds.FieldByName(u"NAME"));
  column.FieldName = u"MISSING";
  column.Field = nullptr;
  // An unknown field name gives a null value, and DataTypeByColumn falls back to ftString for it.
  EXPECT_TRUE(source.GetFieldValue(column).IsNull());
  EXPECT_EQ(source.FindFieldByColumn(nullptr), nullptr);
  EXPECT_EQ(source.DataTypeByColumn(column), ftString);
}

// With FSelectedRecords set, the dataset source offers only the dataset's current row: the count
// is 1 and the walk visits ID 2 alone.
TEST_F(RowSourceTest, DatasetSourceWithSelectedRecordsGivesTheCurrentRow) {
  TSMEDatasetDataEngine source(nullptr, &ds);
  source.FSelectedRecords = true;
  ds.Next();
  EXPECT_EQ(source.RecordCount(), 1);
  EXPECT_EQ(Walk(source), (std::vector<Integer>{2}));
}

// The saved row is deleted before the restore, so RestorePosition cannot find it and leaves the
// cursor on row 1, where First put it.
TEST_F(RowSourceTest, RestoringAPositionWhoseRowWasDeletedLeavesTheDatasetWhereItIs) {
  TSMEDatasetDataEngine source(nullptr, &ds);
  ds.Last();
  source.SavePosition();
  ds.Delete();
  ds.First();
  source.RestorePosition();
  EXPECT_EQ(ds.FieldByName(u"ID")->AsInteger(), 1);
}

// The base source answers from its events. First calls OnFirst, OnCount supplies RecordCount, and
// an OnNext that sets abort marks the source canceled and makes Eof true. With no field behind it,
// GetFieldValue gives null.
TEST_F(RowSourceTest, CustomSourceAnswersFromItsEvents) {
  TSMECustomDataEngine source;
  Integer firsts = 0;
  source.OnFirst = [&](TSMECustomDataEngine*) { ++firsts; };
  source.OnCount = [](TSMECustomDataEngine*, Integer& count) { count = 42; };
  source.OnNext = [](TSMECustomDataEngine*, bool& abort) { abort = true; };
  source.First();
  source.Next();
  EXPECT_EQ(firsts, 1);
  EXPECT_TRUE(source.IsCanceled);
  EXPECT_EQ(source.RecordCount(), 42);
  EXPECT_TRUE(source.Eof());
  EXPECT_FALSE(source.SelectedRecordIsSupported());
  EXPECT_TRUE(source.GetFieldValue(columns.Add()).IsNull());
}

// A grid of two columns over the dataset, with rows 3 and 1 selected.
class FakeGrid : public IExportGrid {
 public:
  // The grid holds the dataset by reference, so it must not outlive the dataset it reports.
  explicit FakeGrid(TDataSet& ds) : FDataSet(ds) {}
  String GridName() const override { return u"Grid1"; }
  TDataSet* GridDataSet() const override { return &FDataSet; }
  Integer GridColumnCount() const override { return static_cast<Integer>(Columns.size()); }
  // at() throws on an index outside the column list.
  TExportGridColumn GridColumn(Integer index) const override { return Columns.at(static_cast<size_t>(index)); }
  Integer SelectedRowCount() const override { return static_cast<Integer>(Selected.size()); }
  TBookmark SelectedRow(Integer index) const override { return Selected.at(static_cast<size_t>(index)); }

  std::vector<TExportGridColumn> Columns;
  // The source visits the bookmarks in this order, so the order of the pushes decides the walk.
  std::vector<TBookmark> Selected;

 private:
  TDataSet& FDataSet;
};

// The grid source builds each column from the grid's column: caption, colour, and the field's
// display width. A column with no field gets width 10 and ctString.
TEST_F(RowSourceTest, GridSourceTakesColumnsAndSelectedRowsFromTheGrid) {
  FakeGrid grid(ds);
  TExportGridColumn name;
  name.FieldName = u"NAME";
  name.Field = ds.FieldByName(u"NAME");
  name.TitleCaption = u"Name";
  name.Color = 0x00112233;
  TExportGridColumn unbound;
  unbound.FieldName = u"NOTE";
  grid.Columns = {name, unbound};
  ds.Last();
  grid.Selected.push_back(ds.GetBookmark());
  ds.First();
  grid.Selected.push_back(ds.GetBookmark());

  TSMEDBGridDataEngine source(nullptr, &grid);
  source.FillColumns(columns, bands, false);
  ASSERT_EQ(columns.Count(), 2);
  EXPECT_EQ(columns[0].Title.Caption, u"Name");
  EXPECT_EQ(columns[0].Color, 0x00112233u);
  EXPECT_EQ(columns[0].Width, ds.FieldByName(u"NAME")->DisplayWidth());
  EXPECT_EQ(columns[1].Width, 10);
  EXPECT_EQ(columns[1].DataType, ctString);

  EXPECT_EQ(source.RecordCount(), 3);
  // Without selection the source walks all three rows. With FSelectedRecords it counts the
  // bookmarks and visits them in their stored order, 3 then 1. An empty selection walks nothing
  // rather than falling back to every row.
  EXPECT_EQ(Walk(source), (std::vector<Integer>{1, 2, 3}));
  source.FSelectedRecords = true;
  EXPECT_EQ(source.RecordCount(), 2);
  EXPECT_EQ(Walk(source), (std::vector<Integer>{3, 1}));
  grid.Selected.clear();
  EXPECT_EQ(Walk(source), (std::vector<Integer>{}));
}

}  // namespace
