// The labeled code-list combo bound to a code list: columns from the code
// list's fields, the host asked before each drop-down, the ellipsis
// button, and a list source the combo does not own left alone.
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <set>

#include "controls/core/ksCodeLists.h"
#include "ksLookup/core/KyDataProvider.h"
#include "ksLookup/core/KyDataSource.h"
#include "controls/ksLabeledLookupComboBox.h"
#include "controls/ksLookupComboBoxProperties.h"
#include "platform/db/Fields.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/db/DataSource.h"
#include "platform/gui/GridView.h"
#include "platform/rtl/Strings.h"
#include "table/VirtualTable.h"
#include "tests/controls/controls_fixture.h"

namespace lookup_combo_test {

using namespace controlstest;

namespace {

std::string Utf8(const String& s) { return StringToUtf8(s); }

TVirtualTable* NewCountries() {
  auto* table = new TVirtualTable();
  table->AddField(u"Sifra", ftString, 3);
  table->AddField(u"Naziv", ftString, 30);
  table->Open();
  for (auto [code, name] : {std::pair{u"SI", u"Slovenija"}, {u"AT", u"Avstrija"}, {u"HR", u"Hrvaška"}}) {
    table->Append();
    table->FieldByName(u"Sifra")->SetAsString(code);
    table->FieldByName(u"Naziv")->SetAsString(name);
    table->Post();
  }
  return table;
}

struct CodeListHost {
  int Made = 0, Asked = 0;
  CodeListHost() {
    auto list = std::make_unique<TksCodeList>();
    list->SetLookupType(ltDrzava);
    list->SetKeyField(u"Sifra");
    list->SetSQL({u"select Sifra, Naziv from tDrzava"});
    list->Fields().SetFromString(u"Naziv;160;;Država;20\r\nSifra;50;;Šifra;10");
    list->SetIsFixedListNormal(false);
    CodeListObjects->Add(std::move(list));
    CreateDatasetProcedure = [this](TDataSet*& dataset, const std::vector<String>&) {
      ++Made;
      dataset = NewCountries();
    };
    GlobalLookupRefresh = [this](TksLookupType, bool& reload) {
      ++Asked;
      reload = true;
    };
  }
  ~CodeListHost() {
    CodeListObjects->Clear();
    CreateDatasetProcedure = nullptr;
    GlobalLookupRefresh = nullptr;
  }
};

}  // namespace

TEST(LabeledLookupComboBox, BindsToTheCodeListAndAsksBeforeEachDropDown) {
  CodeListHost host;
  Form form;
  auto* combo = new TkscxLabeledLookupComboBox(&form);
  combo->SetName(QStringLiteral("Drzava"));
  combo->SetCaption(QStringLiteral("Država"));
  combo->setGeometry(110, 30, 200, 24);
  form.show();
  combo->SetLookupType(ltDrzava);
  EXPECT_EQ(host.Made, 1);
  EXPECT_EQ(combo->ListStyle, lsEditList);  // the code list takes free text
  EXPECT_EQ(combo->VisibleButtons(), LookupButtonSet(lbDropDown));
  EXPECT_FALSE(combo->ButtonVisible(1));

  combo->DropDown();
  EXPECT_EQ(host.Asked, 1);
  ASSERT_EQ(combo->Grid()->ColumnCount(), 2);
  EXPECT_EQ(Utf8(combo->Grid()->Columns(0)->DataBinding().FieldName()), "Sifra");  // sorted by position
  EXPECT_EQ(combo->Grid()->Columns(1)->Width(), 160);
  combo->ListSource()->DataSet()->Locate(u"Sifra", Variant(String(u"HR")), 0);
  SavePicture(*combo->PopupWindow(), "lookup_combo_popup");
  combo->CloseUp(crEnter);
  EXPECT_EQ(Utf8(combo->EditValue()), "HR");
  EXPECT_EQ(Utf8(combo->SelectedStrValue(1)), "Hrvaška");
  EXPECT_EQ(combo->SelectedIntValue(7), 0);
  EXPECT_TRUE(combo->Modified());
  combo->DropDown();
  combo->CloseUp(crCancel);
  EXPECT_EQ(host.Asked, 2);
  EXPECT_FALSE(combo->Modified());
  SavePicture(form, "lookup_combo");
}

TEST(LabeledLookupComboBox, TheOnlyVisibleButtonIsTheEllipsis) {
  Form form;
  auto* combo = new TkscxLabeledLookupComboBox(&form);
  combo->setGeometry(110, 30, 200, 24);
  form.show();
  int clicks = 0;
  defEventHandlers->SetLookupBtnClickHandler([&](void* sender) {
    EXPECT_EQ(sender, combo);
    ++clicks;
  });
  combo->SetVisibleButtons(LookupButtonSet(lbEllipsisButton));
  combo->Button(1)->click();
  EXPECT_EQ(clicks, 1);
  EXPECT_FALSE(combo->DroppedDown());
  int own = 0;
  combo->OnEllipsisButtonClick = [&](void*) { ++own; };
  combo->SetVisibleButtons(lbBoth);
  combo->Button(1)->click();
  EXPECT_EQ(own, 1);
  EXPECT_EQ(clicks, 1);
  combo->Button(0)->click();
  EXPECT_TRUE(combo->DroppedDown());
  combo->CloseUp(crClose);
  defEventHandlers->SetLookupBtnClickHandler(nullptr);
}

TEST(LabeledLookupComboBox, AGivenListSourceOutlivesTheCombo) {
  std::unique_ptr<TVirtualTable> table(NewCountries());
  TDataSource source;
  source.SetDataSet(table.get());
  {
    TkscxLabeledLookupComboBox combo;
    combo.LookupTypeIndividualSettings = true;
    combo.SetListSource(&source, u"Sifra", u"Sifra;Naziv");
  }
  EXPECT_EQ(source.DataSet(), table.get());
  EXPECT_TRUE(table->Active());
}

TEST(LookupComboBox, CodeListBindingAsksOncePerDropDownAndOwnsOnlyItsOwnSource) {
  CodeListHost host;
  Form form;
  auto* combo = new TkscxLookupComboBox(&form);
  combo->setGeometry(110, 30, 200, 24);
  combo->LookupTypeIndividualSettings = true;  // the combo's own dataset, freed with it
  form.show();
  combo->SetLookupType(ltDrzava);
  EXPECT_EQ(host.Made, 1);
  EXPECT_FALSE(combo->ShowFieldNameValue);  // the first field is not the key
  EXPECT_EQ(combo->ListStyle, lsEditFixedList);  // the database flag, not the normal one
  EXPECT_NE(combo->ListSource(), CodeListObjects->FindCodeList(ltDrzava)->DataSource());
  const int askedAtBinding = host.Asked;
  combo->DropDown();
  EXPECT_EQ(host.Asked, askedAtBinding + 1);
  combo->CloseUp(crCancel);

  std::vector<int> before;
  combo->OnBeforeButtonClick = [&](void*, int index, bool& cancel) {
    before.push_back(index);
    cancel = true;
  };
  combo->Button(0)->click();
  EXPECT_FALSE(combo->DroppedDown());
  EXPECT_EQ(before, std::vector<int>{0});
}

// The code list's two paint events reach every cell of the drop-down;
// what the cell-paint event chooses is painted: the back colour, the
// text's colour and its style.
TEST(LookupComboBox, TheCodeListsPaintEventsColourTheDropDown) {
  CodeListHost host;
  TksCodeList* list = CodeListObjects->FindCodeList(ltDrzava);
  std::vector<std::pair<int, int>> drawn;
  list->OnBeforeDrawCell = [&drawn](TcxGridDBTableView*, int row, int column, const TcxGridTableDataCellViewInfo&,
                                    TcxCanvas&) { drawn.push_back({row, column}); };
  std::set<String> countries;
  bool bold = false;
  list->OnBeforeGridCellPaintEvent = [&countries, &bold](TComponent*, IKyRecord* record, TKyGridCellPaintInfo& paint) {
    const String name = VarToStr(record->FieldValueByName(u"Naziv"));
    countries.insert(name);
    if (name != u"Avstrija") return;
    paint.BackColor = 0x00C0C0FF;  // light red
    paint.TextColor = 0x00FF0000;  // blue
    if (bold) paint.FontStyle.insert(kfsBold);
  };
  Form form;
  auto* combo = new TkscxLookupComboBox(&form);
  combo->setGeometry(110, 30, 200, 24);
  form.show();
  combo->SetLookupType(ltDrzava);
  combo->DropDown();
  TcxGridDBTableView* grid = combo->Grid();
  int austria = -1;
  for (int row = 0; row < grid->DataController()->rowCount(); ++row)
    if (grid->DataController()->index(row, 1).data().toString() == QStringLiteral("Avstrija")) austria = row;
  ASSERT_GE(austria, 0);
  // The text's pixels in a cell: those clearly blue.
  const auto bluePixels = [&](const QImage& shot, int column) {
    const QRect cell = grid->Site()->visualRect(grid->DataController()->index(austria, column)).adjusted(2, 2, -2, -2);
    int count = 0;
    for (int y = cell.top(); y <= cell.bottom(); ++y)
      for (int x = cell.left(); x <= cell.right(); ++x) {
        const QColor c = shot.pixelColor(x, y);
        count += c.blue() - c.red() > 60 ? 1 : 0;
      }
    return count;
  };
  const QImage plain = grid->Site()->viewport()->grab().toImage();
  EXPECT_EQ(countries, (std::set<String>{u"Slovenija", u"Avstrija", u"Hrvaška"}));
  EXPECT_GE(drawn.size(), 6u);
  for (int column : {0, 1}) {
    const QRect cell = grid->Site()->visualRect(grid->DataController()->index(austria, column));
    EXPECT_EQ(plain.pixelColor(cell.right() - 3, cell.top() + 2), QColor(0xFF, 0xC0, 0xC0));
    EXPECT_GT(bluePixels(plain, column), 10) << column;
  }
  bold = true;
  grid->Site()->viewport()->repaint();
  const QImage heavy = grid->Site()->viewport()->grab().toImage();
  SavePicture(*combo->PopupWindow(), "code_list_drop_down_painted");
  // Bold strokes are wider: more of the cell is text.
  EXPECT_GT(bluePixels(heavy, 0) + bluePixels(heavy, 1), (bluePixels(plain, 0) + bluePixels(plain, 1)) * 23 / 20);
  combo->CloseUp(crCancel);
}

TEST(LookupTypesStartUp, EveryLookupTypeIsRegisteredAsADataSource) {
  // The lookup library's reserved sources, then one per lookup type.
  EXPECT_NE(FindDataSource(u"Unassigned"), nullptr);
  EXPECT_NE(FindDataSource(u"ltEmpty"), nullptr);
  EXPECT_NE(FindDataSource(u"lQZMailDocs"), nullptr);
  EXPECT_NE(FindDataSource(u"ltVATCalc"), nullptr);
}

namespace {

// Pixels of the picture that are clearly blue: the lens of the lookup glyph.
int BluePixels(QWidget& widget) {
  const QImage image = widget.grab().toImage();
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.blue() - c.red() > 40) ++count;
    }
  }
  return count;
}

}  // namespace

TEST(LookupComboBox, DisabledAndReadOnlyCombosAreGreyedAndStayShut) {
  Form form;
  form.resize(360, 120);
  struct State {
    const char* Caption;
    bool Enabled, ReadOnly;
  };
  const State states[] = {{"Normal", true, false}, {"Disabled", false, false}, {"Read-only", true, true}};
  std::vector<TkscxLabeledLookupComboBox*> combos;
  int ellipsis = 0;
  for (size_t i = 0; i < std::size(states); ++i) {
    auto* combo = new TkscxLabeledLookupComboBox(&form);
    combo->SetCaption(QString::fromUtf8(states[i].Caption));
    combo->setGeometry(110, 10 + int(i) * 34, 200, 24);
    combo->SetText(QStringLiteral("SI"));
    combo->setEnabled(states[i].Enabled);
    combo->SetReadOnly(states[i].ReadOnly);
    combo->OnEllipsisButtonClick = [&](void*) { ++ellipsis; };
    combos.push_back(combo);
  }
  form.show();
  SavePicture(form, "lookup_combo_states");

  EXPECT_GT(BluePixels(*combos[0]->Button(1)), 0);  // the lookup glyph in colour
  for (size_t i = 1; i < combos.size(); ++i) {
    SCOPED_TRACE(states[i].Caption);
    TkscxLabeledLookupComboBox* combo = combos[i];
    EXPECT_EQ(BluePixels(*combo->Button(1)), 0);  // greyed
    combo->Button(0)->click();
    combo->Button(1)->click();
    QTest::keyClick(combo->InnerEdit(), Qt::Key_F4);
    EXPECT_FALSE(combo->DroppedDown());
  }
  EXPECT_EQ(ellipsis, 0);
  combos[2]->SetReadOnly(false);
  combos[2]->Button(1)->click();
  EXPECT_EQ(ellipsis, 1);
  EXPECT_GT(BluePixels(*combos[2]->Button(1)), 0);
}

TEST(LookupComboBox, DelClearsTheCodeListCombosValueButNotTheLabeledOnes) {
  Form form;
  auto* plain = new TkscxLookupComboBox(&form);
  auto* labeled = new TkscxLabeledLookupComboBox(&form);
  plain->setGeometry(10, 10, 150, 24);
  labeled->setGeometry(200, 10, 150, 24);
  form.show();
  for (TkscxLookupComboBox* combo : {plain, static_cast<TkscxLookupComboBox*>(labeled)}) {
    combo->SetEditValue(u"SI");
    combo->InnerEdit()->setCursorPosition(0);
    QTest::keyClick(combo->InnerEdit(), Qt::Key_Delete);
  }
  EXPECT_EQ(Utf8(plain->EditValue()), "");
  EXPECT_EQ(plain->Text(), QString());
  // Del deleted one letter of a list that takes free text.
  EXPECT_EQ(labeled->Text(), QStringLiteral("I"));
  EXPECT_EQ(Utf8(labeled->EditValue()), "I");
}

TEST(LookupComboBoxProperties, CellTextOfAKey) {
  std::unique_ptr<TVirtualTable> countries(NewCountries());
  TDataSource source;
  source.SetDataSet(countries.get());
  TVirtualTable amounts;
  amounts.AddField(u"Znesek", ftFloat, 0);
  amounts.Open();
  auto* amount = dynamic_cast<TNumericField*>(amounts.FieldByName(u"Znesek"));
  ASSERT_NE(amount, nullptr);
  const TFormatSettings saved = FormatSettings;
  FormatSettings = TFormatSettings::Slovene();
  TkscxLookupComboBoxProperties properties;
  properties.SetListSource(&source, u"Sifra", u"Naziv;Sifra");
  struct Case {
    bool ShowFieldNameValue;
    const char16_t* Format;  // of the numeric field; nullptr: no field
    const char16_t* Value;
    const char* Shown;
  };
  const Case cases[] = {
      {false, nullptr, u"HR", "Hrvaška"},  // the list's name for the key
      {false, nullptr, u"XX", "XX"},       // a key the list lacks shows as it is
      {true, nullptr, u"HR", "HR"},
      {true, u"#,##0.00", u"1234,5", "1.234,50"},  // a number in the field's format
      {true, u"", u"1234,5", "1234,5"},
      {true, u"#,##0.00", u"abc", "abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.Value));
    properties.ShowFieldNameValue = c.ShowFieldNameValue;
    if (c.Format) amount->SetDisplayFormat(c.Format);
    EXPECT_EQ(Utf8(properties.GetDisplayText(Variant(String(c.Value)), c.Format ? amount : nullptr)), c.Shown);
  }
  FormatSettings = saved;
}

namespace {

// The country's name is the code list's first column.
void NameFirst() {
  CodeListObjects->FindCodeList(ltDrzava)->Fields().SetFromString(u"Naziv;160;;Država;5\r\nSifra;50;;Šifra;10");
}

}  // namespace

TEST(LookupComboBoxProperties, AssignNeverSharesAListItsSourceFrees) {
  CodeListHost host;
  NameFirst();
  TkscxLookupComboBoxProperties copy;
  {
    TkscxLookupComboBoxProperties owner;
    owner.SetLookupTypeIndividualSettings(true);
    owner.SetLookupType(ltDrzava);
    owner.OnEllipsisButtonClick = [](void*) {};
    ASSERT_TRUE(owner.OwnsListSource());
    copy.Assign(owner);
    EXPECT_EQ(copy.LookupType(), ltDrzava);
    EXPECT_NE(copy.ListSource(), owner.ListSource());
    EXPECT_TRUE(bool(copy.OnEllipsisButtonClick));
    EXPECT_EQ(copy.VisibleButtons, LookupButtonSet(lbDropDown));  // the code list's buttons
  }
  // The owner and its list are gone; the copy reads the code list's own.
  EXPECT_EQ(copy.ListSource(), CodeListObjects->FindCodeList(ltDrzava)->DataSource());
  EXPECT_EQ(Utf8(copy.GetDisplayText(Variant(String(u"AT")), nullptr)), "Avstrija");

  // The same open list of the same type: nothing to take.
  TkscxLookupComboBoxProperties other;
  other.SetLookupType(ltDrzava);
  other.ShowFieldNameValue = true;
  copy.Assign(other);
  EXPECT_FALSE(copy.ShowFieldNameValue);

  copy.Clear();
  EXPECT_EQ(copy.LookupType(), ltEmpty);
  EXPECT_EQ(copy.ListSource(), nullptr);
  EXPECT_EQ(Utf8(copy.GetDisplayText(Variant(String(u"AT")), nullptr)), "AT");
}

TEST(LookupComboBoxProperties, EditorsShareTheListAndTakeTheSettings) {
  CodeListHost host;
  NameFirst();
  auto properties = std::make_shared<TkscxLabeledLookupComboBoxProperties>();
  properties->SetLookupType(ltDrzava);
  EXPECT_EQ(properties->ListStyle, lsEditList);  // the labeled combo's normal fixed-list flag
  Form form;
  std::unique_ptr<TPopupEdit> editor(properties->CreateEditor(&form));
  auto* combo = dynamic_cast<TkscxLabeledLookupComboBox*>(editor.get());
  ASSERT_NE(combo, nullptr);
  EXPECT_FALSE(combo->LabelVisible());
  EXPECT_EQ(combo->ListSource(), properties->ListSource());
  EXPECT_EQ(host.Made, 1);  // no dataset of its own
  combo->SetEditingValue(Variant(String(u"SI")));
  EXPECT_EQ(combo->Text(), QStringLiteral("Slovenija"));
  EXPECT_EQ(Utf8(VarToStr(combo->EditingValue())), "SI");
}

// A combo of class C over the countries on a shown form, with a line edit
// below it; OpenOn drops the list down on a country's row.
template <class C>
struct ComboOnForm {
  std::unique_ptr<TVirtualTable> Countries{NewCountries()};
  TDataSource Source;
  Form Window;
  C* Combo = new C(&Window);
  QLineEdit* Next = new QLineEdit(&Window);
  ComboOnForm() {
    Source.SetDataSet(Countries.get());
    Combo->setGeometry(80, 10, 200, 24);
    Combo->SetListSource(&Source, u"Sifra", u"Sifra;Naziv");
    Next->setGeometry(80, 50, 100, 24);
    Window.show();
    QApplication::setActiveWindow(&Window);
  }
  void OpenOn(const char16_t* key) {
    Combo->InnerEdit()->setFocus();
    QTest::keyClick(Combo->InnerEdit(), Qt::Key_F4);
    ASSERT_TRUE(Combo->DroppedDown());
    Countries->Locate(u"Sifra", Variant(String(key)), 0);
  }
};

TEST(LookupComboBox, TabOnAnOpenListTakesTheRowAndGoesOnToTheNextControl) {
  ComboOnForm<TkscxLookupComboBox> form;
  form.OpenOn(u"AT");
  QTest::keyClick(form.Combo->Grid()->Site(), Qt::Key_Tab);  // typed in the list itself
  EXPECT_FALSE(form.Combo->DroppedDown());
  EXPECT_EQ(Utf8(form.Combo->EditValue()), "AT");
  EXPECT_TRUE(form.Next->hasFocus());
}

// A click on a row of the open list chooses it and closes the list; a
// double click in the edit is the host's double click.
TEST(LookupComboBox, AClickOnARowChoosesItAndADoubleClickInTheEditIsTheHosts) {
  ComboOnForm<TkscxLookupComboBox> form;
  TkscxLookupComboBox* combo = form.Combo;
  int doubleClicks = 0;
  combo->OnDblClick = [&doubleClicks](void*) { ++doubleClicks; };
  form.OpenOn(u"AT");
  QTableView* site = combo->Grid()->Site();
  int croatia = -1;
  for (int row = 0; row < site->model()->rowCount(); ++row)
    if (site->model()->index(row, 0).data().toString() == QStringLiteral("HR")) croatia = row;
  ASSERT_GE(croatia, 0);
  QTest::mouseClick(site->viewport(), Qt::LeftButton, Qt::NoModifier, site->visualRect(site->model()->index(croatia, 1)).center());
  EXPECT_FALSE(combo->DroppedDown());
  EXPECT_EQ(Utf8(combo->EditValue()), "HR");
  EXPECT_EQ(combo->SelectedStrValue(1), u"Hrvaška");
  EXPECT_EQ(doubleClicks, 0);
  QTest::mouseDClick(combo->InnerEdit(), Qt::LeftButton);
  EXPECT_EQ(doubleClicks, 1);
}

// Enter or Tab on an open list in a cell takes the row and ends the cell's
// editing, unless the close-up undoes the choice: then the old value is
// back and the cell stays in editing.
TEST(LookupComboBox, AnUndoWhileAKeyClosesTheListKeepsTheCellEditing) {
  struct Case {
    Qt::Key Key;
    bool Undo;
    const char* Value;
    std::vector<TcxInPlaceExit> Exits;
  } cases[] = {
      {Qt::Key_Return, false, "AT", {ieEnter}},
      {Qt::Key_Return, true, "SI", {}},
      {Qt::Key_Tab, false, "AT", {ieTab}},
      {Qt::Key_Tab, true, "SI", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.Key) + (c.Undo ? " undone" : ""));
    ComboOnForm<TkscxLookupComboBox> form;
    TkscxLookupComboBox* combo = form.Combo;
    combo->SetEditValue(u"SI");
    std::vector<TcxInPlaceExit> exits;
    combo->OnInPlaceExit = [&](TPopupEdit*, TcxInPlaceExit exit) { exits.push_back(exit); };
    if (c.Undo) combo->OnCloseUp = [&](TPopupEdit*, TcxEditCloseUpReason) { combo->Undo(); };
    form.OpenOn(u"AT");
    QTest::keyClick(combo->Grid()->Site(), c.Key);
    EXPECT_FALSE(combo->DroppedDown());
    EXPECT_EQ(Utf8(combo->EditValue()), c.Value);
    EXPECT_EQ(exits, c.Exits);
    // A later key is handled afresh.
    exits.clear();
    QTest::keyClick(combo->InnerEdit(), Qt::Key_Return);
    EXPECT_EQ(exits, std::vector<TcxInPlaceExit>{ieEnter});
  }
}

// The rows shown as chosen in the open list.
std::vector<int> ChosenRows(TkscxLookupComboBox* combo) {
  std::vector<int> rows;
  for (const QModelIndex& index : combo->Grid()->Site()->selectionModel()->selectedRows()) rows.push_back(index.row());
  return rows;
}

// The list opens with the edit value's row chosen, or none when the value
// is empty; Up, Down, PgUp, PgDn, Home, End, Ctrl+Home and Ctrl+End move
// the choice, a typed letter chooses the next row whose key starts with it
// (one no key starts with leaves the choice), and Enter or Tab takes only a
// row that is shown as chosen: the list's current record alone (the last
// one appended, here HR) is no choice.
TEST(LookupComboBox, KeysMoveTheChoiceOfTheOpenListAndOnlyAChosenRowIsTaken) {
  const ListKeysCase cases[] = {
      {u"", {Qt::Key_Return}, ""},
      {u"", {Qt::Key_Tab}, ""},
      {u"", {Qt::Key_Down, Qt::Key_Return}, "SI"},
      {u"", {Qt::Key_Up, Qt::Key_Tab}, "SI"},
      {u"", {Qt::Key_Down, Qt::Key_Down, Qt::Key_Return}, "AT"},
      {u"AT", {Qt::Key_Down, Qt::Key_Return}, "HR"},
      {u"AT", {Qt::Key_Up, Qt::Key_Tab}, "SI"},
      {u"AT", {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Return}, "HR"},  // stops at the last row
      {u"SI", {Qt::Key_PageDown, Qt::Key_PageDown, Qt::Key_Return}, "HR"},
      {u"HR", {Qt::Key_PageUp, Qt::Key_PageUp, Qt::Key_Return}, "SI"},
      {u"AT", {Qt::Key_Down, Qt::Key_Escape}, "AT"},  // Escape takes nothing
      {u"", {Qt::Key_End, Qt::Key_Return}, "HR"},
      {u"HR", {Qt::Key_Home, Qt::Key_Tab}, "SI"},
      {u"AT", {Qt::ControlModifier | Qt::Key_End, Qt::Key_Return}, "HR"},
      {u"AT", {Qt::ControlModifier | Qt::Key_Home, Qt::Key_Return}, "SI"},
      {u"", {Qt::Key_H, Qt::Key_Return}, "HR"},
      {u"SI", {Qt::Key_A, Qt::Key_Tab}, "AT"},
      {u"AT", {Qt::Key_X, Qt::Key_Return}, "AT"},
      {u"", {Qt::Key_X, Qt::Key_Return}, ""},
  };
  for (TcxEditDropDownListStyle style : {lsEditFixedList, lsEditList}) {
    for (const ListKeysCase& c : cases) {
      SCOPED_TRACE(Utf8(c.Value) + " " + std::to_string(c.Keys.size()) + " keys, style " + std::to_string(style));
      ComboOnForm<TkscxLookupComboBox> form;
      TkscxLookupComboBox* combo = form.Combo;
      combo->ListStyle = style;
      combo->SetEditValue(c.Value);
      combo->InnerEdit()->setFocus();
      QTest::keyClick(combo->InnerEdit(), Qt::Key_Down, Qt::AltModifier);
      ASSERT_TRUE(combo->DroppedDown());
      const int valueRow = String(c.Value).empty() ? -1 : form.Countries->RecNo() - 1;
      EXPECT_EQ(ChosenRows(combo), valueRow < 0 ? std::vector<int>{} : std::vector<int>{valueRow});
      for (QKeyCombination key : c.Keys) KeyInList(combo, key);
      EXPECT_FALSE(combo->DroppedDown());
      EXPECT_EQ(Utf8(combo->EditValue()), c.Result);
      EXPECT_EQ(combo->Text().toStdString(), c.Result);  // the list's first column, the key
      // Chosen values come only from a chosen row.
      EXPECT_EQ(Utf8(combo->SelectedStrValue(0)), c.Keys.back().key() == Qt::Key_Escape ? "" : c.Result);
      // Tab goes on to the next control.
      EXPECT_EQ(form.Next->hasFocus(), c.Keys.back().key() == Qt::Key_Tab);
    }
  }
}

// What the user sees of the open list: no row chosen on an empty value,
// then the first row after Down.
TEST(LookupComboBox, PicturesOfTheOpenListBeforeAndAfterDown) {
  ComboOnForm<TkscxLookupComboBox> form;
  TkscxLookupComboBox* combo = form.Combo;
  combo->InnerEdit()->setFocus();
  QTest::keyClick(combo->InnerEdit(), Qt::Key_Down, Qt::AltModifier);
  ASSERT_TRUE(combo->DroppedDown());
  SavePicture(*combo->PopupWindow(), "lookup_combo_open_nothing_chosen");
  KeyInList(combo, Qt::Key_Down);
  EXPECT_EQ(ChosenRows(combo), std::vector<int>{0});
  SavePicture(*combo->PopupWindow(), "lookup_combo_open_down");
  KeyInList(combo, Qt::Key_Escape);
}

// The labeled combo remembers its text at a mouse press, edits as a text
// editor only while active or not left-aligned, and is modified when its
// value differs from the one its list opened with.
TEST(LabeledLookupComboBox, TextAtMousePressEditClassAndModified) {
  ComboOnForm<TkscxLabeledLookupComboBox> form;
  TkscxLabeledLookupComboBox* combo = form.Combo;
  QLineEdit* other = form.Next;

  combo->SetEditValue(u"SI");
  const QString pressed = combo->Text();
  ASSERT_FALSE(pressed.isEmpty());
  QTest::mouseClick(combo->InnerEdit(), Qt::LeftButton);
  combo->SetEditValue(u"HR");
  EXPECT_EQ(combo->aText, pressed);
  combo->SetEditValue(u"SI");

  other->setFocus();
  EXPECT_FALSE(combo->IsEditClass());
  combo->InnerEdit()->setAlignment(Qt::AlignRight);
  EXPECT_TRUE(combo->IsEditClass());
  combo->InnerEdit()->setAlignment(Qt::AlignLeft);
  combo->InnerEdit()->setFocus();
  EXPECT_TRUE(combo->IsEditClass());

  form.OpenOn(u"AT");
  EXPECT_FALSE(combo->Modified());
  QTest::keyClick(combo->Grid()->Site(), Qt::Key_Return);
  EXPECT_TRUE(combo->Modified());
  combo->Undo();
  EXPECT_FALSE(combo->Modified());
}

}  // namespace lookup_combo_test
