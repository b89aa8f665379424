// The combos as a grid column's cell editors: the key or the checked keys
// stored in the field, the list's text shown in the cell, the popup opened
// from the cell, and Enter, Tab and Escape as a grid editor takes them.
#include <QApplication>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QStyledItemDelegate>
#include <QTest>
#include <QWheelEvent>

#include "controls/ksCheckComboBox.h"
#include "controls/ksGrid.h"
#include "controls/ksLookupComboBoxProperties.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/GridDataController.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"
#include "table/VirtualTable.h"
#include "tests/controls/controls_fixture.h"

namespace grid_editor_test {

using namespace controlstest;

namespace {

std::string Utf8(const String& s) { return StringToUtf8(s); }

void Fill(TVirtualTable& table, std::initializer_list<std::pair<const char16_t*, const char16_t*>> rows) {
  table.Open();
  for (const auto& row : rows) {
    table.Append();
    table.Fields()[0]->SetAsString(row.first);
    table.Fields()[1]->SetAsString(row.second);
    table.Post();
  }
  table.First();
}

// Orders whose country is a key of a country list and whose codes are keys
// of a check combo, in a library grid.
struct OrdersGrid {
  TVirtualTable Countries, Orders;
  TDataSource CountrySource, OrderSource;
  Form Host;
  TkscxGrid* Grid = new TkscxGrid(&Host);
  TkscxGridDBTableView* View = Grid->CreateView<TkscxGridDBTableView>();
  std::shared_ptr<TkscxLookupComboBoxProperties> Country = std::make_shared<TkscxLookupComboBoxProperties>();
  std::shared_ptr<TksCheckComboBoxProperties> Codes = std::make_shared<TksCheckComboBoxProperties>();

  OrdersGrid() {
    Countries.AddField(u"Sifra", ftString, 3);
    Countries.AddField(u"Naziv", ftString, 30);
    Fill(Countries, {{u"SI", u"Slovenija"}, {u"AT", u"Avstrija"}, {u"HR", u"Hrvaška"}});
    CountrySource.SetDataSet(&Countries);
    Orders.AddField(u"Drzava", ftString, 3);
    Orders.AddField(u"Kode", ftString, 40);
    Fill(Orders, {{u"SI", u"A,B"}, {u"AT", u""}, {u"HR", u"a,ZZ"}});
    OrderSource.SetDataSet(&Orders);

    Country->SetListSource(&CountrySource, u"Sifra", u"Naziv;Sifra");
    Country->ShowFieldNameValue = false;
    Country->VisibleButtons = LookupButtonSet(lbDropDown);
    for (const char16_t* key : {u"A", u"B", u"C, D"}) Codes->Model().AddItem(key, String(), String());
    Codes->Model().QuotedItems = true;

    View->BeginUpdate();
    for (const char16_t* name : {u"Drzava", u"Kode"}) View->CreateColumn()->DataBinding().SetFieldName(name);
    View->Columns(0)->SetWidth(140);
    View->Columns(1)->SetWidth(160);
    View->Columns(0)->SetProperties(Country);
    View->Columns(1)->SetProperties(Codes);
    View->EndUpdate();
    View->DataController()->SetDataSource(&OrderSource);
    Host.resize(360, 150);
    Grid->setGeometry(0, 0, 360, 150);
    Host.show();
    QApplication::setActiveWindow(&Host);
  }
  ~OrdersGrid() { View->DataController()->SetDataSource(nullptr); }

  TcxGridSite* Site() const { return View->Site(); }
  QModelIndex Cell(int row, int column) const { return Site()->model()->index(row, column); }
  TPopupEdit* Editor(int row, int column) const {
    return qobject_cast<TPopupEdit*>(Site()->indexWidget(Cell(row, column)));
  }
  // Opens the cell's editor and drops its list with F4, as a user does.
  TPopupEdit* DropDownFromCell(int row, int column) {
    Site()->setCurrentIndex(Cell(row, column));
    Site()->setFocus();
    QTest::keyClick(Site(), Qt::Key_F4);
    return Editor(row, column);
  }
  String Stored(const char16_t* field) { return Orders.FieldByName(field)->AsString(); }
};

}  // namespace

TEST(GridCellEditors, CellsShowTheListsTextForTheStoredValue) {
  OrdersGrid grid;
  struct Case {
    int Row, Column;
    const char* Shown;
  };
  const Case cases[] = {
      {0, 0, "Slovenija"},  // the list's name for the stored key
      {1, 0, "Avstrija"},
      {0, 1, "'A','B'"},  // the checked keys, quoted as QuotedItems asks
      {1, 1, ""},
      {2, 1, "'A',ZZ"},  // a value that names no key is shown, not hidden
  };
  auto* delegate = qobject_cast<QStyledItemDelegate*>(grid.Site()->itemDelegate());
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Row << "," << c.Column);
    QStyleOptionViewItem option;
    option.initFrom(grid.Site()->viewport());
    // initStyleOption is protected: the text is read through displayText's caller.
    struct Probe : QStyledItemDelegate {
      static QString Text(QStyledItemDelegate* d, QStyleOptionViewItem& o, const QModelIndex& i) {
        (d->*(&Probe::initStyleOption))(&o, i);
        return o.text;
      }
    };
    EXPECT_EQ(Probe::Text(delegate, option, grid.Cell(c.Row, c.Column)).toStdString(), c.Shown);
  }
  // A key the list lacks shows as it is; the key alone shows with
  // ShowFieldNameValue.
  EXPECT_EQ(Utf8(grid.Country->GetDisplayLookupText(Variant(String(u"XX")), nullptr)), "XX");
  grid.Country->ShowFieldNameValue = true;
  EXPECT_EQ(Utf8(grid.Country->GetDisplayLookupText(Variant(String(u"SI")), nullptr)), "SI");
  grid.Country->ShowFieldNameValue = false;
  SavePicture(grid.Host, "grid_editors_cells");
}

TEST(GridCellEditors, TabOnAnOpenListTakesTheRowAndMovesOn) {
  OrdersGrid grid;
  TPopupEdit* editor = grid.DropDownFromCell(0, 0);
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(editor->DroppedDown());
  EXPECT_EQ(editor->Text().toStdString(), "Slovenija");  // the editor starts from the stored key
  SavePicture(*editor->PopupWindow(), "grid_editors_lookup_popup");
  grid.Countries.Locate(u"Sifra", Variant(String(u"HR")), 0);
  QTest::keyClick(editor->PopupWindow()->focusWidget() ? editor->PopupWindow()->focusWidget() : editor->PopupWindow(),
                  Qt::Key_Tab);
  QApplication::processEvents();
  EXPECT_EQ(Utf8(grid.Stored(u"Drzava")), "HR");  // the key is stored, not the name
  // The next cell's editor is open: the check combo.
  EXPECT_EQ(grid.Site()->currentIndex(), grid.Cell(0, 1));
  auto* codes = qobject_cast<TksCheckComboBox*>(grid.Editor(0, 1));
  ASSERT_NE(codes, nullptr);
  EXPECT_EQ(Utf8(codes->EditValue()), "A,B");
  SavePicture(grid.Host, "grid_editors_check_editor");
}

// In a cell the open list moves by Up, Down, PgUp, PgDn, Home, End and a
// typed letter too, and Enter stores only a row shown as chosen: a cell
// without a country opens the list with none chosen, and Enter alone
// leaves it without one.
TEST(GridCellEditors, KeysMoveTheOpenListAndEnterStoresOnlyAChosenRow) {
  const ListKeysCase cases[] = {
      {u"", {Qt::Key_Return}, ""},
      {u"", {Qt::Key_Down, Qt::Key_Return}, "SI"},
      {u"AT", {Qt::Key_Down, Qt::Key_Return}, "HR"},
      {u"AT", {Qt::Key_Up, Qt::Key_Return}, "SI"},
      {u"SI", {Qt::Key_PageDown, Qt::Key_PageDown, Qt::Key_Return}, "HR"},
      {u"HR", {Qt::Key_PageUp, Qt::Key_PageUp, Qt::Key_Return}, "SI"},
      {u"SI", {Qt::Key_End, Qt::Key_Return}, "HR"},
      {u"HR", {Qt::ControlModifier | Qt::Key_Home, Qt::Key_Return}, "SI"},
      {u"", {Qt::Key_A, Qt::Key_Return}, "AT"},
  };
  for (const ListKeysCase& c : cases) {
    SCOPED_TRACE(Utf8(c.Value) + " " + std::to_string(c.Keys.size()) + " keys");
    OrdersGrid grid;
    grid.Orders.SetRecNo(2);
    grid.Orders.Edit();
    grid.Orders.FieldByName(u"Drzava")->SetAsString(c.Value);
    grid.Orders.Post();
    // The list's dataset stands on its last row, which is no choice.
    grid.Countries.Last();
    TPopupEdit* editor = grid.DropDownFromCell(1, 0);
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->DroppedDown());
    for (QKeyCombination key : c.Keys) KeyInList(editor, key);
    QApplication::processEvents();
    EXPECT_EQ(grid.Editor(1, 0), nullptr);  // Enter ended the cell's editing
    EXPECT_EQ(Utf8(grid.Stored(u"Drzava")), c.Result);
  }
}

// Where the style draws a scroll bar's handle.
QRect HandleOf(QScrollBar* bar) {
  QStyleOptionSlider option;
  option.initFrom(bar);
  option.orientation = bar->orientation();
  if (bar->orientation() == Qt::Horizontal) option.state |= QStyle::State_Horizontal;
  option.minimum = bar->minimum();
  option.maximum = bar->maximum();
  option.sliderPosition = bar->sliderPosition();
  option.sliderValue = bar->value();
  option.singleStep = bar->singleStep();
  option.pageStep = bar->pageStep();
  return bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
}

// A list's editor opened with F2, then the view taken away by the wheel or
// by dragging the scroll bar: the key that drops the list brings the cell
// back into view first, so the list opens under the cell the user sees.
TEST(GridCellEditors, KeysIntoAPopupEditorScrolledAwayShowItsCellFirst) {
  for (int column : {0, 1}) {
    for (bool wheel : {true, false}) {
      SCOPED_TRACE(testing::Message() << "column " << column << (wheel ? ", the wheel" : ", the scroll bar"));
      OrdersGrid grid;
      for (int i = 0; i < 60; ++i) {
        grid.Orders.Append();
        grid.Orders.Fields()[0]->SetAsString(u"SI");
        grid.Orders.Post();
      }
      TcxGridSite* site = grid.Site();
      const QModelIndex cell = grid.Cell(1, column);
      site->setCurrentIndex(cell);
      site->scrollTo(cell);
      site->setFocus();
      QTest::keyClick(site, Qt::Key_F2);
      TPopupEdit* editor = grid.Editor(1, column);
      ASSERT_NE(editor, nullptr);
      const auto shown = [&] { return site->viewport()->rect().intersects(site->visualRect(cell)); };
      if (wheel) {
        const QPoint at = site->viewport()->rect().center();
        QWheelEvent turn(at, site->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120 * 10), Qt::NoButton,
                         Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(site->viewport(), &turn);
      } else {
        QScrollBar* bar = site->verticalScrollBar();
        const QPoint from = HandleOf(bar).center();
        QTest::mousePress(bar, Qt::LeftButton, {}, from);
        for (int dy = 10; dy <= 60; dy += 10) QTest::mouseMove(bar, from + QPoint(0, dy));
        QTest::mouseRelease(bar, Qt::LeftButton, {}, from + QPoint(0, 60));
      }
      QApplication::processEvents();
      ASSERT_FALSE(shown()) << "the view never left the cell";
      ASSERT_EQ(grid.Editor(1, column), editor);
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_F4);
      QApplication::processEvents();
      EXPECT_TRUE(shown());
      EXPECT_TRUE(editor->DroppedDown());
      EXPECT_TRUE(site->viewport()->rect().contains(editor->geometry())) << "the editor is not where its cell is";
      if (column == 0 && wheel) SavePicture(grid.Host, "grid_editors_dropped_after_wheel");
      KeyInList(editor, Qt::Key_Escape);
      QTest::keyClick(editor->InnerEdit(), Qt::Key_Escape);
    }
  }
}

TEST(GridCellEditors, EscapeClosesTheListThenDropsTheEditing) {
  OrdersGrid grid;
  auto* codes = qobject_cast<TksCheckComboBox*>(grid.DropDownFromCell(1, 1));
  ASSERT_NE(codes, nullptr);
  ASSERT_TRUE(codes->DroppedDown());
  codes->ListBox()->item(0)->setCheckState(Qt::Checked);
  SavePicture(*codes->PopupWindow(), "grid_editors_check_popup");
  QTest::keyClick(codes->ListBox(), Qt::Key_Escape);
  EXPECT_FALSE(codes->DroppedDown());
  ASSERT_EQ(grid.Editor(1, 1), codes);  // the first Escape closes only the list
  QTest::keyClick(codes->InnerEdit(), Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_EQ(grid.Editor(1, 1), nullptr);
  EXPECT_EQ(Utf8(grid.Stored(u"Kode")), "");  // nothing written
}

TEST(GridCellEditors, EnterStoresTheTypedKeysUnquoted) {
  OrdersGrid grid;
  grid.Site()->setCurrentIndex(grid.Cell(1, 1));
  grid.Site()->setFocus();
  QTest::keyClicks(grid.Site(), QStringLiteral("b"));  // typing opens the editor
  auto* codes = qobject_cast<TksCheckComboBox*>(grid.Editor(1, 1));
  ASSERT_NE(codes, nullptr);
  QTest::keyClicks(codes->InnerEdit(), QStringLiteral(",'c, d'"));
  QTest::keyClick(codes->InnerEdit(), Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(grid.Editor(1, 1), nullptr);
  EXPECT_EQ(Utf8(grid.Stored(u"Kode")), "B,'C, D'");  // a key with a comma stays quoted
}

TEST(GridCellEditors, AnEditorThatChangedNothingWritesTheValueBackAsItWas) {
  OrdersGrid grid;
  auto* codes = qobject_cast<TksCheckComboBox*>(grid.DropDownFromCell(2, 1));
  ASSERT_NE(codes, nullptr);
  EXPECT_EQ(Utf8(codes->EditValue()), "A,ZZ");  // the code the list lacks stays with the checked one
  QTest::keyClick(codes->ListBox(), Qt::Key_Escape);
  QTest::keyClick(codes->InnerEdit(), Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(Utf8(grid.Stored(u"Kode")), "a,ZZ");  // neither the case nor the unknown value rewritten

  codes = qobject_cast<TksCheckComboBox*>(grid.DropDownFromCell(2, 1));
  ASSERT_NE(codes, nullptr);
  codes->ListBox()->item(1)->setCheckState(Qt::Checked);
  QTest::keyClick(codes->ListBox(), Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(Utf8(grid.Stored(u"Kode")), "A,B,ZZ");  // a change writes the checked keys, the unknown one kept
}

// A click on a box, then Return or Tab: the cell stores what the boxes
// show, though the user had highlighted another row before the click.
TEST(GridCellEditors, AClickOnABoxThenReturnOrTabStoresWhatTheBoxesShow) {
  for (Qt::Key key : {Qt::Key_Return, Qt::Key_Tab}) {
    SCOPED_TRACE(key);
    OrdersGrid grid;
    auto* codes = qobject_cast<TksCheckComboBox*>(grid.DropDownFromCell(1, 1));
    ASSERT_NE(codes, nullptr);
    ASSERT_TRUE(codes->DroppedDown());
    KeyInList(codes, Qt::Key_Down);  // a row highlighted
    const int highlighted = codes->ListBox()->currentRow();
    ASSERT_GE(highlighted, 0);
    const int clicked = highlighted == 1 ? 2 : 1;
    ClickCheckBox(codes->ListBox(), clicked);
    KeyInList(codes, key);
    QApplication::processEvents();
    grid.Orders.SetRecNo(2);  // Tab went on to the next row
    EXPECT_EQ(Utf8(grid.Stored(u"Kode")), clicked == 1 ? "B" : "'C, D'");
  }
}

// A real key chosen in a cell's list is stored whole, past the fifteenth
// digit, so the cell then shows the list's name for it, not a bare number.
TEST(GridCellEditors, ARealKeyIsStoredWithAllItsDigits) {
  TVirtualTable places, visits;
  places.AddField(u"Kljuc", ftFloat, 0);
  places.AddField(u"Naziv", ftString, 30);
  places.Open();
  for (const auto& [key, name] : {std::pair{1234567.891234567, u"Koper"}, std::pair{0.1, u"Piran"}}) {
    places.Append();
    places.Fields()[0]->SetAsFloat(key);
    places.Fields()[1]->SetAsString(name);
    places.Post();
  }
  visits.AddField(u"Kraj", ftFloat, 0);
  visits.Open();
  visits.Append();
  visits.Post();
  TDataSource placeSource, visitSource;
  placeSource.SetDataSet(&places);
  visitSource.SetDataSet(&visits);
  auto place = std::make_shared<TkscxLookupComboBoxProperties>();
  place->SetListSource(&placeSource, u"Kljuc", u"Naziv;Kljuc");
  place->ShowFieldNameValue = false;
  Form host;
  auto* grid = new TkscxGrid(&host);
  grid->setGeometry(0, 0, 360, 150);
  TkscxGridDBTableView* view = grid->CreateView<TkscxGridDBTableView>();
  view->BeginUpdate();
  view->CreateColumn()->DataBinding().SetFieldName(u"Kraj");
  view->Columns(0)->SetWidth(200);
  view->Columns(0)->SetProperties(place);
  view->EndUpdate();
  view->DataController()->SetDataSource(&visitSource);
  host.show();
  QApplication::setActiveWindow(&host);
  const QModelIndex cell = view->Site()->model()->index(0, 0);
  view->Site()->setCurrentIndex(cell);
  view->Site()->setFocus();
  QTest::keyClick(view->Site(), Qt::Key_F4);
  auto* editor = qobject_cast<TPopupEdit*>(view->Site()->indexWidget(cell));
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(editor->DroppedDown());
  KeyInList(editor, Qt::Key_Down);
  KeyInList(editor, Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(visits.Fields()[0]->AsFloat(), 1234567.891234567);
  EXPECT_EQ(view->DataController()->CellDisplayText(0, 0).toStdString(), "Koper");
  view->DataController()->SetDataSource(nullptr);
}

// Over a dataset that refuses, a choice in a cell's lookup list or a box of
// its check combo leaves the stored value as it was: a read-only dataset
// opens no editor, and a post that fails is told to the user, the row kept
// in editing. Nothing crosses the event loop, which would end the test's
// plain QApplication.
TEST(GridCellEditors, ADatasetThatRefusesKeepsItsValuesAndTheUserHearsWhy) {
  const auto chooseInLookup = [](OrdersGrid& grid) {
    TPopupEdit* editor = grid.DropDownFromCell(1, 0);
    if (editor == nullptr) return;
    KeyInList(editor, Qt::Key_Down);
    KeyInList(editor, Qt::Key_Return);
  };
  const auto checkABox = [](OrdersGrid& grid) {
    auto* codes = qobject_cast<TksCheckComboBox*>(grid.DropDownFromCell(1, 1));
    if (codes == nullptr) return;
    ClickCheckBox(codes->ListBox(), 0);
    KeyInList(codes, Qt::Key_Return);
  };
  struct Case {
    const char* Name;
    bool ReadOnly;  // else the post fails
    std::function<void(OrdersGrid&)> Change;
    const char16_t* Field;
    const char* Told;  // none: nothing to tell
  };
  const Case cases[] = {
      {"a lookup choice, read-only", true, chooseInLookup, u"Drzava", nullptr},
      {"a check combo box, read-only", true, checkABox, u"Kode", nullptr},
      {"a lookup choice, the post fails", false, chooseInLookup, u"Drzava", "The server refused the row."},
      {"a check combo box, the post fails", false, checkABox, u"Kode", "The server refused the row."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<std::string> told;
    SetMessageBoxHandler([&](const TMessageRequest& request) {
      told.push_back(Utf8(request.Text));
      return std::optional<bool>(true);
    });
    OrdersGrid grid;
    grid.Orders.SetRecNo(2);
    const std::string before = Utf8(grid.Stored(c.Field));
    grid.Orders.SetReadOnly(c.ReadOnly);
    grid.Orders.BeforePost = [](TDataSet*) { throw EDatabaseError(u"The server refused the row."); };
    c.Change(grid);
    QApplication::processEvents();
    if (!c.ReadOnly) {
      // Leaving the row posts it.
      grid.Site()->setFocus();
      QTest::keyClick(grid.Site(), Qt::Key_Down);
      QApplication::processEvents();
    }
    EXPECT_EQ(told, c.Told ? std::vector<std::string>{c.Told} : std::vector<std::string>{});
    if (c.ReadOnly) {
      EXPECT_EQ(grid.Editor(1, 0), nullptr);
      EXPECT_EQ(grid.Editor(1, 1), nullptr);
      EXPECT_EQ(Utf8(grid.Stored(c.Field)), before);
      EXPECT_EQ(grid.Orders.State(), dsBrowse);
    } else {
      // The refused row stays in editing with the user's change, on its row.
      EXPECT_EQ(grid.Orders.State(), dsEdit);
      EXPECT_NE(Utf8(grid.Stored(c.Field)), before);
      EXPECT_EQ(grid.Orders.RecNo(), 2);
      grid.Orders.Cancel();
    }
    EXPECT_EQ(Utf8(grid.Stored(c.Field)), before);
    SetMessageBoxHandler(nullptr);
  }
}

}  // namespace grid_editor_test
