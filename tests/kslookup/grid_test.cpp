// The result grid: row counts as pages stream in, pending, distinct and
// highlighted cells as painted, the hit test at row boundaries, sorting by
// header clicks, column spreading, the progress line and the popup size.
#include <QHeaderView>
#include <QImage>
#include <QScrollBar>

#include "ksLookup/KyGrid.h"
#include "ksLookup/KyGridPainter.h"
#include "ksLookup/KyPopupWindow.h"
#include "platform/gui/QtStrings.h"
#include "tests/kslookup/kslookup_fixture.h"
#include "tests/kslookup/table_provider.h"

using namespace kslookuptest;

namespace {

TKyInternalColumnInfo Info(const String& field, bool search) {
  TKyInternalColumnInfo info;
  info.FFieldName = field;
  info.FIsSearchColumn = search;
  return info;
}

const std::vector<std::pair<String, String>> kRows = {
    {u"Dobro", u"Ljubljana"}, {u"Slabo", u"Maribor"}, {u"Abeceda", u"Celje"}, {u"Kabel", u"Kranj"},
    {u"Drevo", u"Koper"},     {u"Hiša", u"Ptuj"},     {u"Okno", u"Bled"},    {u"Miza", u"Izola"}};

// A grid with the provider's three columns, Naziv the search column.
struct GridFixture {
  TableProvider Provider{kRows};
  Form form{420, 260};
  TKyGrid* Grid = new TKyGrid(&form);
  GridFixture() {
    Grid->setGeometry(0, 0, 420, 260);
    Grid->AttachToProvider(&Provider);
    Grid->AddColumn(QStringLiteral("Šifra"), 60, Info(u"Sifra", false));
    Grid->AddColumn(QStringLiteral("Naziv"), 160, Info(u"Naziv", true));
    Grid->AddColumn(QStringLiteral("Kraj"), 140, Info(u"Kraj", false));
    Grid->Setup();
    Grid->DataFieldsAvailableNotification();
  }
  QRect CellRect(int row, int column) const { return Grid->visualRect(Grid->model()->index(row, column)); }
};

int Luminance(QRgb c) { return qGray(c); }

// The darkest pixel inside a rectangle of the image.
int Darkest(const QImage& image, const QRect& r) {
  int darkest = 255;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) darkest = std::min(darkest, Luminance(image.pixel(x, y)));
  return darkest;
}

}  // namespace

TEST(ResultGridTest, RowCountFollowsTheAnnouncedTotalAndThePages) {
  GridFixture f;
  TKyGrid* grid = f.Grid;
  struct Case {
    const char* name;
    Int64 announced;
    bool reliable;
    int rows;
    bool reliableAfter;
  };
  const Case announced[] = {{"capped", 300001, true, 300000, false},
                            {"at the cap", 300000, true, 300000, true},
                            {"estimate", 40, false, 40, false}};
  for (const Case& c : announced) {
    SCOPED_TRACE(c.name);
    grid->DataClearingNotification();
    EXPECT_EQ(grid->RowCount(), 0);
    grid->DataStreamingStartNotification(c.announced, 0, c.reliable);
    EXPECT_EQ(grid->RowCount(), c.rows);
    EXPECT_EQ(grid->RowCountReliable(), c.reliableAfter);
  }
  // A page beyond the rows grows the count by a tenth of the fetch limit.
  grid->DataClearingNotification();
  grid->DataStreamingStartNotification(1000, 0, false);
  f.Provider.Fetched = 8;
  grid->DataAvailableNotification(1499, 80, false);
  EXPECT_EQ(grid->RowCount(), 2500);
  EXPECT_EQ(grid->GetNodeRecNo(1499), 1500);
  EXPECT_EQ(grid->GetNodeRecNo(1420), 1421);
  EXPECT_EQ(grid->GetNodeRecNo(1419), 0);  // not arrived
  // The end of the fetch cuts the estimate down to the rows returned.
  grid->DataStreamingEndNotification(1500);
  EXPECT_EQ(grid->RowCount(), 1500);
  grid->SetTotalRowCount(1200);
  EXPECT_EQ(grid->RowCount(), 1200);
  // Pages arriving after the total is known keep it.
  grid->DataAvailableNotification(1300, 10, false);
  EXPECT_EQ(grid->RowCount(), 1200);
}

TEST(ResultGridTest, PendingDistinctAndHighlightedCellsAsPainted) {
  GridFixture f;
  TKyGrid* grid = f.Grid;
  f.Provider.Fetched = 4;
  grid->DataStreamingStartNotification(8, 0, true);
  grid->DataAvailableNotification(2, 3, false);  // rows 1..3
  grid->DataAvailableNotification(3, 1, true);   // row 4: the distinct row
  grid->HighlightText = QStringLiteral("AB");
  grid->DroppedDownByUserTyping = true;
  f.form.show();

  EXPECT_EQ(grid->GetNodeText(5, 0), u"(čakam)");
  EXPECT_EQ(grid->GetNodeText(5, 1), u"");
  bool pending = false, distinct = false;
  EXPECT_EQ(grid->GetNodeText(3, 1, nullptr, &pending, &distinct), u"Kabel");
  EXPECT_TRUE(distinct);
  EXPECT_FALSE(pending);

  SavePicture(f.form, "grid_pending_distinct_highlight");
  const QImage image = grid->viewport()->grab().toImage();
  // Arrived text is dark; a pending row's "(čakam)" is grey.
  const QRect arrived = f.CellRect(0, 1).adjusted(2, 2, -2, -2);
  const QRect waiting = f.CellRect(5, 0).adjusted(2, 2, -2, -2);
  EXPECT_LT(Darkest(image, arrived), 80);
  const int grey = Darkest(image, waiting);
  EXPECT_GT(grey, 90);
  EXPECT_LT(grey, 200);
  // The distinct row has a black line along its bottom edge.
  const QRect kabel = f.CellRect(3, 2);
  EXPECT_EQ(image.pixel(kabel.center().x(), kabel.bottom()), qRgb(0, 0, 0));
  // "Slabo" shows "ab" inverted: a dark band just above the letters where
  // the plain cells are light.
  const QRect slabo = f.CellRect(1, 1);
  const QFontMetrics fm(GridCellFont(grid));
  const int x0 = slabo.left() + 2 + fm.horizontalAdvance(QStringLiteral("Sl"));
  const int bandTop = slabo.top() + (slabo.height() - fm.height()) / 2 + 1;
  const int matchWidth = fm.horizontalAdvance(QStringLiteral("ab"));
  for (int x = x0 + 1; x < x0 + matchWidth - 1; ++x) EXPECT_LT(Luminance(image.pixel(x, bandTop)), 80) << x;
  EXPECT_GT(Luminance(image.pixel(slabo.left() + 3, bandTop)), 180);
  // "Dobro" holds no "ab": no band.
  const QRect dobro = f.CellRect(0, 1);
  EXPECT_GT(Luminance(image.pixel(x0 + 2, dobro.top() + (bandTop - slabo.top()))), 180);
}

TEST(ResultGridTest, MatchPositionsAreTheCellTextsOwn) {
  struct Case {
    const char* cell;
    const char* typed;
    int start;
  };
  // Upper-casing "ß" gives two letters; the match still starts where the
  // cell text has it.
  const Case cases[] = {{"Slabo", "AB", 2}, {"ßab", "AB", 1}, {"Straße 5", "5", 7}, {"Dobro", "ab", -1}, {"x", "", -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cell);
    int start = -1, length = 0;
    const bool found = FindMatch(QString::fromUtf8(c.cell), QString::fromUtf8(c.typed), start, length);
    EXPECT_EQ(found, c.start >= 0);
    if (found) {
      EXPECT_EQ(start, c.start);
      EXPECT_EQ(length, int(QString::fromUtf8(c.typed).size()));
    }
  }
}

TEST(ResultGridTest, HitTestIsExactAtRowBoundaries) {
  GridFixture f;
  TKyGrid* grid = f.Grid;
  grid->DataStreamingStartNotification(200, 0, true);
  f.form.show();
  const int h = grid->RowHeight();
  ASSERT_GT(h, 4);
  struct Case {
    int offset, y, row;
  };
  const Case cases[] = {{0, 0, 0},          {0, h - 1, 0},         {0, h, 1},         {5, h - 6, 0},
                        {5, h - 5, 1},      {5, 2 * h - 5, 2},     {h - 1, 0, 0},     {h - 1, 1, 1},
                        {3 * h, 0, 3},      {3 * h, -1, 2},        {0, 200 * h, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "offset " << c.offset << " y " << c.y);
    grid->verticalScrollBar()->setValue(c.offset);
    ASSERT_EQ(grid->verticalScrollBar()->value(), c.offset);
    EXPECT_EQ(grid->GetNodeAt(0, c.y), c.row);
    // The view's own hit test agrees.
    if (c.y >= 0 && c.row >= 0) {
      EXPECT_EQ(grid->indexAt(QPoint(2, c.y)).row(), c.row);
    }
  }
  // In list coordinates, the last pixel of row r (1-based) finds row r.
  for (int r = 1; r < 5; ++r) EXPECT_EQ(grid->GetNodeAtFast(0, r * h - 1, false), r - 1);
}

TEST(ResultGridTest, HeaderClicksSetTheSortOrderAndReload) {
  GridFixture f;
  TKyGrid* grid = f.Grid;
  grid->DefaultSort = {{-1, u"Naziv", dsdAscending}};
  auto order = [&] {
    std::string s;
    for (const TKySQLOrderByField& c : grid->SortColumns().ToOrderBy().Fields) {
      s += StringToUtf8(c.FieldName) + (c.SortDirection == dsdAscending ? "+ " : "- ");
      EXPECT_EQ(c.Weight, 3);
    }
    return s;
  };
  struct Step {
    int column;
    Qt::KeyboardModifiers mods;
    const char* expected;
  };
  const Step steps[] = {
      {0, Qt::NoModifier, "Sifra+ "},
      {0, Qt::NoModifier, "Sifra- "},
      {2, Qt::ShiftModifier, "Sifra- Kraj- "},        // a new column takes the last direction
      {2, Qt::ShiftModifier, "Sifra- Kraj+ "},        // the last one toggles
      {0, Qt::ShiftModifier, "Kraj+ Sifra- "},        // not the last: keeps its direction, moves to the end
      {1, Qt::NoModifier, "Naziv- "},                 // without Shift the order starts again
      {1, Qt::ControlModifier, "Naziv+ "},            // the only column off: the data source's order
      {2, Qt::ControlModifier, "Naziv+ "},            // not in the order: nothing to remove
  };
  int n = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(n++);
    const size_t reloads = f.Provider.Reloads.size();
    grid->DoHeaderClick(s.column, s.mods);
    EXPECT_EQ(order(), s.expected);
    ASSERT_EQ(f.Provider.Reloads.size(), reloads + 1);
    EXPECT_EQ(f.Provider.Reloads.back().GetCount(), grid->SortColumns().Count());
  }
  EXPECT_EQ(grid->SortColumnIndex, -1);
  // One column only: a Shift click replaces it.
  grid->SetMultiSort(false);
  grid->DoHeaderClick(0, Qt::ShiftModifier);
  EXPECT_EQ(order(), "Naziv+ ");
  grid->DoHeaderClick(1, Qt::NoModifier);
  grid->SetMultiSort(true);
  // A source that cannot sort ignores the clicks.
  grid->SortByHeaderClick = false;
  const size_t reloads = f.Provider.Reloads.size();
  grid->DoHeaderClick(2, Qt::NoModifier);
  EXPECT_EQ(f.Provider.Reloads.size(), reloads);
}

TEST(ResultGridTest, SortMarksInTheHeaderPicture) {
  GridFixture f;
  f.Grid->DataStreamingStartNotification(8, 0, true);
  f.Grid->DataAvailableNotification(7, 8, false);
  f.Grid->DoHeaderClick(1, Qt::NoModifier);
  f.Grid->DoHeaderClick(2, Qt::ShiftModifier);
  f.form.show();
  SavePicture(f.form, "grid_sort_marks");
  EXPECT_EQ(f.Grid->SortColumns().Count(), 2);
}

TEST(ResultGridTest, AutoResizeSpreadsTheFreeWidth) {
  GridFixture f;
  TKyGrid* grid = f.Grid;
  grid->setColumnWidth(0, 90);
  grid->setColumnWidth(1, 100);
  grid->setColumnWidth(2, 100);
  grid->AutoResizeColumns(300);  // no rows: nothing
  EXPECT_EQ(grid->TotalColumnWidth(), 290);
  grid->DataStreamingStartNotification(3, 0, true);
  grid->AutoResizeColumns(300);
  EXPECT_EQ(grid->columnWidth(0), 93);
  EXPECT_EQ(grid->columnWidth(1), 103);
  EXPECT_EQ(grid->columnWidth(2), 104);
  grid->AutoResizeColumns(290);  // narrower: they shrink
  EXPECT_EQ(grid->TotalColumnWidth(), 290);
}

TEST(ResultGridTest, ProgressLine) {
  struct Step {
    int current, total;
    bool reliable;
    Int64 now;
    const char* text;
  };
  const Step steps[] = {{-1, 0, false, 1000, "Povezujem..."},
                        {80, 500, true, 1100, "Prenašam... (80 of 500)"},
                        {160, 0, false, 1200, "Prenašam... (160)"},
                        {-2, 500, true, 3345, "Prenešenih 500 zapisov v 2.35 sekundah."},
                        {-1, 0, false, 5000, "Povezujem..."},
                        {-2, 0, true, 5010, "Ni zapisov, ki bi ustrezali vnosu."}};
  TKyPopupProgress progress;
  for (const Step& s : steps) {
    progress.Record(s.current, s.total, s.reliable, s.now);
    EXPECT_EQ(progress.Text().toStdString(), s.text);
  }
}

TEST(ResultGridTest, PopupSizeFollowsRowsAndColumns) {
  TableProvider provider(kRows);
  auto* grid = new TKyGrid();
  grid->AttachToProvider(&provider);
  grid->AddColumn(QStringLiteral("Naziv"), 150, Info(u"Naziv", true));
  grid->AddColumn(QStringLiteral("Kraj"), 120, Info(u"Kraj", false));
  grid->Setup();
  TKyPopupEditPopupWindow window(grid);
  grid->DataStreamingStartNotification(3, 0, true);
  const int fixed = grid->horizontalHeader()->height() + window.PanelHeight() + 2;
  TKyPopupSizeInput input;
  input.ComboWidth = 200;
  QSize size = CalculatePopupSize(&window, input);
  EXPECT_EQ(size.height(), 3 * grid->RowHeight() + fixed);  // 8 rows asked, 3 there
  EXPECT_EQ(size.width(), 270 + 2);
  input.ComboWidth = 400;
  EXPECT_EQ(CalculatePopupSize(&window, input).width(), 400);  // never narrower than the combo box
  grid->DataStreamingStartNotification(50, 0, true);
  size = CalculatePopupSize(&window, input);
  EXPECT_EQ(size.height(), 8 * grid->RowHeight() + fixed);
  // An empty result: the panel alone, wide enough for its message.
  window.SetPanelOnly(true);
  input.ComboWidth = 100;
  size = CalculatePopupSize(&window, input);
  EXPECT_EQ(size.height(), window.PanelHeight() + 2);
  EXPECT_GE(size.width(), window.fontMetrics().horizontalAdvance(QString::fromUtf16(cNoRowsText)) + 50);
}
