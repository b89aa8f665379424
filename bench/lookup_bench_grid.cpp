// `lookup_bench grid`: the lookup's result grid and combo box, offscreen:
//   keystroke_ms        a typed key to the first painted popup rows, typing
//                       timeout 0, over the scripted cursor that answers
//                       after a fixed 20 ms (so the rest is our overhead);
//   grow_ms             300,000 rows announced, then 300 pages of 1,000 rows
//                       arriving, each followed by a paint;
//   plain_view_grow_ms  the same rows fed to a plain QTableView over a model
//                       of record numbers, as the yardstick;
//   jump_paint_ms       a jump to the middle of the rows and its paint.
// Paints are renders of the viewport into a picture.
#include <QAbstractTableModel>
#include <QApplication>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <chrono>
#include <cstdio>

#include "controls/ksControlsUnit.h"
#include "ksLookup/KyGrid.h"
#include "ksLookup/KyLookupComboBox.h"
#include "ksLookup/KyLookupUnit.h"
#include "ksLookup/core/KyConnectionPool.h"
#include "ksLookup/core/KyDataSource.h"
#include "ksLookup/core/KyLookupGlobals.h"
#include "tests/kslookup/table_provider.h"
#include "tests/kslookup_core/scripted_cursor.h"
#include "tests/support/sql_dialects.h"

using namespace kslookuptest;

namespace {

// Pages times PageRows is 300 times 1,000, which is exactly Announced, so the last page fills the
// last announced row.
constexpr int Announced = 300000, PageRows = 1000, Pages = 300;

// Milliseconds elapsed since start, as a double so that times under a millisecond keep their
// fraction.
double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The yardstick: a plain model of record numbers growing the same way.
struct PlainModel : QAbstractTableModel {
  // One record number per row; 0 means the row has not arrived yet, and Grow fills new rows with
  // 0.
  std::vector<std::uint32_t> Rows;
  TVirtualTable* Table;
  explicit PlainModel(TVirtualTable* table) : Table(table) {}
  int rowCount(const QModelIndex&) const override { return int(Rows.size()); }
  int columnCount(const QModelIndex&) const override { return 3; }
  // Rows still at 0 show the waiting text in column 0 and nothing in the other columns. Any other
  // number moves the table's cursor before the field is read, wrapping around the table: with
  // 3,000 records, record number 3,001 maps to (3000 % 3000) + 1 = 1.
  QVariant data(const QModelIndex& index, int role) const override {
    if (role != Qt::DisplayRole) return {};
    const std::uint32_t recNo = Rows[size_t(index.row())];
    if (recNo == 0) return index.column() == 0 ? QStringLiteral("(čakam)") : QString();
    Table->SetRecNo(Integer((recNo - 1) % std::uint32_t(Table->RecordCount()) + 1));
    return QString::fromStdU16String(Table->Fields()[index.column()]->DisplayText());
  }
  void Grow(int count) {
    // The inserted rows run from the current size up to count - 1. The first call starts from an
    // empty vector, so Grow(300000) announces rows 0 to 299,999.
    beginInsertRows(QModelIndex(), int(Rows.size()), count - 1);
    Rows.resize(size_t(count), 0);
    endInsertRows();
  }
};

// The rows of a 300,000-row result, served from a table of a few thousand
// that repeats (the paints read only the rows on screen).
struct CyclingProvider : TableProvider {
  Int64 Distinct;
  // The base constructor's Fetched, the rows the table really holds, is kept as Distinct. Fetched
  // is then raised to the announced count, so the provider reports 300,000 rows fetched.
  CyclingProvider(const std::vector<std::pair<String, String>>& names, Int64 announced) : TableProvider(names) {
    Distinct = Fetched;
    Fetched = announced;
  }
  // A row that is not fetched leaves the table where it is and returns its current record number.
  // A fetched row is mapped into the distinct rows: with Distinct 3,000, record 4,500 lands on
  // record 1,500, and 4,500 is still returned.
  Integer JumpTo(Integer recNo) override {
    if (!IsRecNoFetched(recNo)) return Table->RecNo();
    Table->SetRecNo(Integer((recNo - 1) % Distinct + 1));
    return recNo;
  }
};

std::vector<std::pair<String, String>> Names(int count) {
  std::vector<std::pair<String, String>> rows;
  for (int i = 0; i < count; ++i)
    rows.push_back({u"Partner " + IntToStr(i * 7919 % 100000), u"Kraj " + IntToStr(i % 211)});
  return rows;
}

double GridGrow(TableProvider& provider, TKyGrid& grid) {
  grid.AttachToProvider(&provider);
  const auto start = std::chrono::steady_clock::now();
  grid.DataClearingNotification();
  // The start notification announces all 300,000 rows before any page arrives. The per-page paints
  // therefore run over a grid that already has its full height.
  grid.DataStreamingStartNotification(Announced, 0, false);
  grid.DataFieldsAvailableNotification();
  for (int page = 1; page <= Pages; ++page) {
    // The first argument is page * 1000 - 1, which is 999 for page 1 and 299,999 for page 300, one
    // below Announced.
    grid.DataAvailableNotification(Int64(page) * PageRows - 1, PageRows, false);
    grid.viewport()->grab();
  }
  // The end notification comes after the loop and falls outside no timing, because Since is read
  // after it.
  grid.DataStreamingEndNotification(Announced);
  return Since(start);
}

double PlainGrow(TVirtualTable* table, QTableView& view, PlainModel& model) {
  const auto start = std::chrono::steady_clock::now();
  // All rows are announced at once, as in GridGrow, before the loop fills them page by page.
  model.Grow(Announced);
  for (int page = 1; page <= Pages; ++page) {
    const int last = page * PageRows - 1;
    // Page 1 sets rows 0 to 999 to record numbers 1 to 1,000. Those rows are nonzero from then on,
    // so data reads real text for them.
    for (int r = last - PageRows + 1; r <= last; ++r) model.Rows[size_t(r)] = std::uint32_t(r + 1);
    // The change covers all three columns of the page, so the view repaints every cell that now
    // has data.
    emit model.dataChanged(model.index(last - PageRows + 1, 0), model.index(last, 2));
    view.viewport()->grab();
  }
  (void)table;
  return Since(start);
}

double Keystrokes() {
  auto script = std::make_shared<TCursorScript>();
  // 2,000 rows behind a 20 ms open, so the rest of each keystroke's time is spent in the lookup.
  script->Rows = 2000;
  script->OpenLatency = std::chrono::milliseconds(20);
  // The scripted cursor still takes a connection: SQLite's in memory.
  SetMSSqlRewrite(SqliteDialect);
  SetLookupConnectionPool(std::make_unique<TKyConnectionPool>(
      ctMSSQL, [](TKyConnection& c) { c.Native().Component().ConnectString = u"Driver=SQLite3;Database=:memory:"; },
      nullptr, 0, u"lookup-bench"));
  TKyDataSourceInfo info;
  info.Name = "ltBench";
  info.Source = dsSQL;
  info.SQL = u"SELECT anKey, acName FROM tPartner";
  info.SearchFields = u"acName";
  info.KeyFields = u"anKey";
  info.ResultField = u"anKey";
  info.DisplayValue = u"[acName]";
  info.Columns.FieldNames = u"acName|anKey";
  info.Columns.DisplayNames = u"Naziv|Šifra";
  info.Columns.Widths = u"160|60";
  RegisterDataSource(info);
  QWidget form;
  form.resize(400, 300);
  auto* combo = new TKyLookupComboBox(&form);
  combo->setGeometry(10, 10, 300, 23);
  combo->Lookup().SetDataSource("ltBench");
  combo->Lookup().SetTypingTimeout(0);
  combo->OnMessage = [](const QString& text) { std::fprintf(stderr, "%s\n", text.toUtf8().constData()); };
  // Every cursor the lookup opens is a scripted one over the same script, so script->Opened counts
  // the queries that the keystrokes start.
  combo->Lookup().OwnDataProvider()->CursorFactory = [script](TKyConnection&) {
    return std::make_unique<TScriptedCursor>(script);
  };
  form.show();
  form.activateWindow();
  // The key clicks below need an active window with focus; the benchmark only warns here and goes
  // on.
  if (!QTest::qWaitForWindowActive(&form)) std::fprintf(stderr, "the form did not become active\n");
  combo->setFocus();
  const QString keys = QStringLiteral("name 1");
  double total = 0;
  int count = 0;
  // 5 rounds of the 6 characters in "name 1" give 30 timed keystrokes, averaged at the end. Each
  // round starts from empty text and ends with the popup closed.
  for (int round = 0; round < 5; ++round) {
    combo->SetText(QString());
    for (const QChar key : keys) {
      const int opened = script->Opened;
      const auto start = std::chrono::steady_clock::now();
      // Before the popup opens, keys go to the inner edit; once it is open, they go to the popup
      // window.
      QTest::keyClick(combo->DroppedDown() ? static_cast<QWidget*>(combo->PopupWindow()) : combo->InnerEdit(), key.toLatin1());
      QCoreApplication::processEvents();
      combo->Lookup().Grid()->viewport()->grab();
      total += Since(start);
      ++count;
      // A keystroke that opened no cursor, left the popup closed or painted no rows is still
      // counted in the average, but it is reported.
      if (script->Opened == opened || !combo->DroppedDown() || combo->Lookup().Grid()->RowCount() == 0)
        std::fprintf(stderr, "no rows painted\n");
    }
    combo->CloseUp(crClose);
  }
  // The combo is destroyed first, then the data source, pool and dialect are removed, the reverse
  // of the order they were set up in.
  delete combo;
  UnregisterDataSource(u"ltBench");
  SetLookupConnectionPool(nullptr);
  SetMSSqlRewrite(nullptr);
  return total / count;
}

}  // namespace

int GridBench(int argc, char** argv) {
  // The last argument, 0, keeps any platform already set in the environment.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  double keystroke = 0, grow = 0, plain = 0, jump = 0;
  {
    // The application and all widgets live in this block and are destroyed before the figures are
    // printed.
    QApplication app(argc, argv);
    ControlsInitialize();
    KyLookupComboBoxInitialize();
    keystroke = Keystrokes();

    CyclingProvider provider(Names(3000), Announced);
    TKyGrid grid;
    grid.resize(500, 300);
    for (const char16_t* f : {u"Naziv", u"Kraj", u"Sifra"}) {
      TKyInternalColumnInfo info;
      info.FFieldName = f;
      grid.AddColumn(QString::fromStdU16String(f), 140, info);
    }
    grid.Setup();
    grid.show();
    grow = GridGrow(provider, grid);

    PlainModel model(provider.Table.get());
    QTableView view;
    view.resize(500, 300);
    view.setModel(&model);
    view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The plain view gets the grid's row height and no header, so both paint the same number of
    // rows in the same 500 × 300 area.
    view.verticalHeader()->setDefaultSectionSize(grid.RowHeight());
    view.verticalHeader()->hide();
    view.show();
    plain = PlainGrow(provider.Table.get(), view, model);

    const auto start = std::chrono::steady_clock::now();
    // The scroll bar jumps to half its maximum, the middle of the 300,000 rows, which are all
    // fetched by now.
    grid.verticalScrollBar()->setValue(grid.verticalScrollBar()->maximum() / 2);
    grid.viewport()->grab();
    jump = Since(start);
    KyLookupComboBoxFinalize();
    ControlsFinalize();
  }
  std::printf("keystroke_ms=%.2f grow_ms=%.1f plain_view_grow_ms=%.1f jump_paint_ms=%.2f\n", keystroke, grow, plain,
              jump);
  return 0;
}
