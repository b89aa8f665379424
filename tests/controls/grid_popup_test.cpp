// The grid's own popup operations on a library table view over a table:
// sorting, hiding a column and bringing it back through the field chooser,
// best fit and alignment, each with a picture of the grid after it.
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QListWidget>
#include <QMessageBox>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "controls/ksGrid.h"
#include "controls/ksGridPopup.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "platform/gui/FileDialogs.h"
#include "platform/gui/GridDataController.h"
#include "platform/rtl/FileDialog.h"
#include "platform/rtl/Strings.h"
#include "table/VirtualTable.h"
#include "tests/controls/controls_fixture.h"
#include "tests/export/run_tool.h"
#include "tests/support/temp_folder.h"
#include "tests/support/grid_view_columns.h"

using namespace controlstest;

namespace grid_popup_test {

// A grid of names and amounts; the names long enough that best fit widens.
struct PopupGrid {
  TVirtualTable Table;
  TDataSource Source;
  Form form;
  TkscxGrid* Grid = new TkscxGrid(&form);
  TkscxGridDBTableView* View = Grid->CreateView<TkscxGridDBTableView>();
  PopupGrid() {
    Table.AddField(u"Name", ftString, 40);
    Table.AddField(u"Amount", ftInteger, 0);
    Table.Open();
    for (const auto& [name, amount] : std::vector<std::pair<String, int>>{
             {u"Mercator d.d. Ljubljana", 300}, {u"Adria", 100}, {u"Kovinar", 200}}) {
      Table.Append();
      Table.FieldByName(u"Name")->SetAsString(name);
      Table.FieldByName(u"Amount")->SetAsInteger(amount);
      Table.Post();
    }
    ShowTableInView(View, Source, Table, {u"Name", u"Amount"});
    form.resize(360, 150);
    Grid->resize(360, 150);
    form.show();
  }
  ~PopupGrid() {
    SetGridPopupHitView(nullptr);
    View->DataController()->SetDataSource(nullptr);
  }
  QString Cell(int row, int column) const {
    return View->DataController()->index(row, column).data(Qt::DisplayRole).toString();
  }
  std::vector<QString> Names() const {
    std::vector<QString> names;
    for (int row = 0; row < View->DataController()->rowCount(); ++row) names.push_back(Cell(row, 0));
    return names;
  }
  template <class TOperation>
  TOperation* Op(TcxResourceString caption) {
    for (const auto& op : GridPopupOperations())
      if (auto* found = dynamic_cast<TOperation*>(op.get()); found && found->Caption() == ResourceString(caption))
        return found;
    return nullptr;
  }
};

TEST(GridPopupOperations, TheMenuOverAColumnActsOnIt) {
  PopupGrid g;
  // A right click over the header of the second column makes it the hit
  // column (the menu closes at once).
  QMenu menu;
  g.View->SetPopupMenu(&menu);
  QHeaderView* header = g.View->Site()->horizontalHeader();
  const QPoint at(header->sectionViewportPosition(1) + 5, header->height() / 2);
  QTimer::singleShot(0, &menu, [&menu] { menu.close(); });
  QContextMenuEvent event(QContextMenuEvent::Mouse, at, header->viewport()->mapToGlobal(at));
  QApplication::sendEvent(header->viewport(), &event);
  EXPECT_EQ(GridPopupHitView(), g.View);
  EXPECT_EQ(GridPopupHitColumn(), g.View->Columns(1));

  // Sorting by the hit column, descending, then ascending, then none.
  struct SortCase {
    TcxResourceString caption;
    std::vector<QString> names;
    const char* picture;
  };
  const SortCase sorts[] = {
      {cxSGridSortColumnDesc, {u"Mercator d.d. Ljubljana"_qs, u"Kovinar"_qs, u"Adria"_qs}, "grid_popup_sort_desc"},
      {cxSGridSortColumnAsc, {u"Adria"_qs, u"Kovinar"_qs, u"Mercator d.d. Ljubljana"_qs}, "grid_popup_sort_asc"},
      {cxSGridClearSorting, {u"Mercator d.d. Ljubljana"_qs, u"Adria"_qs, u"Kovinar"_qs}, "grid_popup_sort_none"},
  };
  for (const SortCase& c : sorts) {
    SCOPED_TRACE(c.picture);
    auto* op = g.Op<TcxGridSortOperation>(c.caption);
    ASSERT_NE(op, nullptr);
    EXPECT_TRUE(op->Enabled());
    op->Execute(nullptr);
    EXPECT_EQ(g.Names(), c.names);
    EXPECT_TRUE(op->Checked());
    SavePicture(g.form, c.picture);
  }

  // Alignment of the hit column's cells: the field's until one is chosen.
  auto* right = g.Op<TcxGridAlignOperation>(cxSGridAlignRight);
  auto* center = g.Op<TcxGridAlignOperation>(cxSGridAlignCenter);
  auto* left = g.Op<TcxGridAlignOperation>(cxSGridAlignLeft);
  const QModelIndex amount = g.View->DataController()->index(0, 1);
  for (auto* op : {left, center, right}) {
    op->Execute(nullptr);
    EXPECT_TRUE(op->Checked());
    EXPECT_EQ(amount.data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignHorizontal_Mask,
              op == left ? Qt::AlignLeft : op == center ? Qt::AlignHCenter : Qt::AlignRight);
  }
  SavePicture(g.form, "grid_popup_align_right");

  // Best fit of the first column: as wide as its longest name.
  SetGridPopupHitView(g.View, 0);
  const int before = g.View->Columns(0)->Width();
  g.Op<TcxGridBestFit>(cxSGridBestFit)->Execute(nullptr);
  const int fitted = g.View->Columns(0)->Width();
  EXPECT_GT(fitted, before);
  EXPECT_GE(fitted, g.View->Site()->fontMetrics().horizontalAdvance(u"Mercator d.d. Ljubljana"_qs));
  EXPECT_EQ(g.View->Site()->columnWidth(0), fitted);
  SavePicture(g.form, "grid_popup_best_fit");
  g.Op<TcxGridBestFit>(cxSGridBestFitAllColumns)->Execute(nullptr);
  EXPECT_LT(g.View->Columns(1)->Width(), 100);

  // Removing the column hides it; the field chooser shows it again.
  g.Op<TcxGridRemoveColumn>(cxSGridRemoveColumn)->Execute(nullptr);
  EXPECT_FALSE(g.View->Columns(0)->Visible());
  EXPECT_TRUE(g.View->Site()->isColumnHidden(0));
  SavePicture(g.form, "grid_popup_column_removed");
  g.Op<TcxGridFieldChooser>(cxSGridFieldChooser)->Execute(nullptr);
  auto* chooser = g.View->findChild<QListWidget*>(QStringLiteral("FieldChooser"));
  ASSERT_NE(chooser, nullptr);
  ASSERT_EQ(chooser->count(), 2);
  EXPECT_EQ(chooser->item(0)->text(), QStringLiteral("Name"));
  EXPECT_EQ(chooser->item(0)->checkState(), Qt::Unchecked);
  EXPECT_EQ(chooser->item(1)->checkState(), Qt::Checked);
  SavePicture(*chooser, "grid_popup_field_chooser");
  chooser->item(0)->setCheckState(Qt::Checked);
  EXPECT_TRUE(g.View->Columns(0)->Visible());
  EXPECT_FALSE(g.View->Site()->isColumnHidden(0));
  // A reset of the rows keeps a hidden column hidden.
  chooser->item(1)->setCheckState(Qt::Unchecked);
  g.Table.Refresh();
  EXPECT_TRUE(g.View->Site()->isColumnHidden(1));
  SavePicture(g.form, "grid_popup_field_chooser_grid");

  // Outside the columns the column operations are disabled.
  SetGridPopupHitView(g.View, -1);
  EXPECT_FALSE(g.Op<TcxGridSortOperation>(cxSGridSortColumnAsc)->Enabled());
  EXPECT_FALSE(right->Enabled());
  EXPECT_FALSE(g.Op<TcxGridRemoveColumn>(cxSGridRemoveColumn)->Enabled());
}

// "Export to Excel" in a host that installed no file dialog: the controls'
// start-up installed one, the chosen file is written (read back by
// ssconvert); with no dialog at all the user is told, not left with
// nothing.
TEST(GridPopupOperations, ExportToExcelHasADialogOrSaysItHasNone) {
  EXPECT_TRUE(FileDialogAvailable());
  PopupGrid g;
  SetGridPopupHitView(g.View, 0);
  TkscxPopupExport2Excel* op = nullptr;
  for (const auto& candidate : GridPopupOperations())
    if (auto* found = dynamic_cast<TkscxPopupExport2Excel*>(candidate.get())) op = found;
  ASSERT_NE(op, nullptr);
  TempFolder dir;
  std::vector<String> filters;
  SetFileDialogHandler([&](TFileDialogRequest& request) {
    filters.push_back(request.Filter);
    request.FileName = dir.File("grid");
    return true;
  });
  op->Execute(nullptr);
  EXPECT_EQ(filters, std::vector<String>{u"Excel files (*.xls)|*.XLS"});
  ASSERT_TRUE(std::filesystem::exists(dir.PathOf("grid.xls")));
  if (HasProgram("ssconvert")) {
    const std::string csv =
        RunTool("ssconvert '" + dir.PathOf("grid.xls") + "' '" + dir.PathOf("grid.csv") + "' >/dev/null 2>&1 && cat '" +
                dir.PathOf("grid.csv") + "'").Output;
    EXPECT_NE(csv.find("Mercator d.d. Ljubljana"), std::string::npos) << csv;
    EXPECT_NE(csv.find("Kovinar,200"), std::string::npos) << csv;
  }
  SetFileDialogHandler(nullptr);
  std::vector<QString> told;
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&told] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      told.push_back(box->windowTitle() + QLatin1Char('|') + box->text());
      box->accept();
    }
  });
  answer.start(20);
  op->Execute(nullptr);
  answer.stop();
  InstallQtFileDialogs();
  EXPECT_EQ(told, std::vector<QString>{QStringLiteral("Export to Excel|") + QString::fromUtf16(SNoFileDialog)});
}

}  // namespace grid_popup_test
