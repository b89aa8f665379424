// The filter dialog without a database: a table-kind source refused, the
// stored filter read from the host (and its rows cleared when it fails
// before the filter's own text is read), the stored text written back,
// criteria ANDed into the lookup's data source, and, under a real X
// server, the dialog shown modally.
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <typeinfo>

#include "ksLookup/KyFilterDialog.h"
#include "ksLookup/KyGrid.h"
#include "ksLookup/KyLookupComboBox.h"
#include "ksLookup/core/KyCommon.h"
#include "platform/gui/QtStrings.h"
#include "runtime/ksCommon.h"
#include "tests/kslookup/kslookup_fixture.h"
#include "tests/support/build_path.h"

using namespace kslookuptest;

namespace {

// An SQL source; no pool is set, so the dialog's lookups fail quietly.
TKyDataSourceInfo PartnerSource() {
  TKyDataSourceInfo info;
  info.Name = "ltPartnerFilter";
  info.Source = dsSQL;
  info.SQL = u"SELECT Sifra, Naziv, Kraj FROM tPartner";
  info.SearchFields = u"Naziv";
  info.KeyFields = u"Sifra";
  info.ResultField = u"Sifra";
  info.Columns.FieldNames = u"Sifra|Naziv|Kraj";
  info.Columns.DisplayNames = u"Šifra|Naziv|Kraj";
  info.Columns.Widths = u"60|200|140";
  return info;
}

String Criterion(const char16_t* field, TKyComparisonOperator op, TKyGenericDataType type, Variant value) {
  TKyFilterCriterion c;
  c.FieldName = field;
  c.Operator = op;
  c.DataType = type;
  c.Low = std::move(value);
  return c.ToStorageString();
}

// The host's stored filter, as FilterGet hands it and FilterSave takes it.
struct Host {
  String Stored;
  bool Answers = true;
  std::vector<String> Saved;
  Host() {
    Redirected().WriteFilterGet([this](TComponent*, String& text, bool& success) {
      text = Stored;
      success = Answers;
    });
    Redirected().WriteFilterSave([this](TComponent*, String& text, bool& success) {
      Saved.push_back(text);
      success = true;
    });
  }
  ~Host() {
    Redirected().WriteFilterGet(nullptr);
    Redirected().WriteFilterSave(nullptr);
  }
};

}  // namespace

TEST(FilterDialogTest, ATableKindSourceIsRefused) {
  TKyFilter filter(u"", u"");
  filter.DataSource = PartnerSource();
  filter.DataSource.Source = dsDataSet;
  try {
    TKyFilterDialogForm dialog(nullptr, &filter, nullptr, true);
    FAIL() << "no error";
  } catch (const EKyDataSourceError& e) {
    EXPECT_EQ(e.Message(), u"TDataSet based data sources are not yet supported by the filter dialog.");
  }
}

TEST(FilterDialogTest, StoredFilterFromTheHostAndItsTextWrittenBack) {
  Host host;
  TStringList lines;
  lines.SetValues(u"Filter", KyFilterStorageText({Criterion(u"Naziv", coStarts, gdtString, Variant(String(u"Ko")))}));
  lines.SetValues(u"SearchField", u"kraj");
  lines.SetValues(u"Grid fields", u"Kraj,0,90,Naziv,1,150");
  host.Stored = lines.CommaText();
  TKyFilter filter(u"", u"");
  filter.DataSource = PartnerSource();
  TKyFilterDialogForm dialog(nullptr, &filter, nullptr, true);
  ASSERT_EQ(dialog.DropZone()->GetFilterCriteriaCount(), 1);
  EXPECT_EQ(dialog.DropZone()->GetFilterCriterion(0)->FieldName(), u"Naziv");
  EXPECT_EQ(dialog.SearchFields()->currentText(), QStringLiteral("Kraj"));
  EXPECT_TRUE(dialog.FilterActive()->isChecked());
  // The criteria are ANDed into the lookup's own copy of the source.
  const TKyDataSourceInfo* active = dialog.SearchPattern()->Lookup().GetActiveDataSource();
  ASSERT_NE(active, nullptr);
  EXPECT_EQ(dialog.SearchPattern()->Lookup().DataSource(), "Custom");
  EXPECT_NE(active->GetWhere().find(u"Naziv LIKE :FilterParam1"), String::npos);
  // The grid layout: Kraj first and 90 wide.
  TKyGrid* grid = dialog.SearchPattern()->Lookup().Grid();
  EXPECT_EQ(grid->horizontalHeader()->visualIndex(grid->GetColumnIndexByFieldName(u"Kraj")), 0);
  EXPECT_EQ(grid->columnWidth(grid->GetColumnIndexByFieldName(u"Kraj")), 90);
  // The end of construction writes the stored text again.
  ASSERT_FALSE(host.Saved.empty());
  TStringList saved;
  saved.SetCommaText(host.Saved.back());
  EXPECT_EQ(saved.Values(u"SearchField"), u"Kraj");
  EXPECT_EQ(saved.Values(u"Filter"), lines.Values(u"Filter"));
  EXPECT_NE(saved.Values(u"Grid fields").find(u"Kraj,0,90"), String::npos);
  // Removing the last row leaves no criteria in the source.
  dialog.DropZone()->RemoveCriterion(0);
  EXPECT_FALSE(dialog.FilterActive()->isChecked());
  EXPECT_EQ(dialog.SearchPattern()->Lookup().GetActiveDataSource()->GetWhere(), u"");
  dialog.show();
  SavePicture(dialog, "filter_dialog");
  // The header strip goes on past the last column in the header's colour.
  QHeaderView* header = grid->horizontalHeader();
  ASSERT_LT(header->length(), header->viewport()->width() - 20);
  const QImage strip = header->viewport()->grab().toImage();
  const QColor last = strip.pixelColor(header->length() - 10, strip.height() / 2);
  EXPECT_EQ(strip.pixelColor(strip.width() - 5, strip.height() / 2), last);
}

// A host of the old storage form gets the criteria's text alone, and the
// dialog reads that text back as its criteria.
TEST(FilterDialogTest, TheOldStorageFormIsTheCriteriaTextAlone) {
  Host host;
  const String storage = KyFilterStorageText({Criterion(u"Naziv", coStarts, gdtString, Variant(String(u"Ko"))),
                                              Criterion(u"Sifra", coGTOrEquals, gdtInteger, Variant(3))});
  host.Stored = storage;
  TKyFilterDialogForm::OnAdjustStyle = [](TKyFilterDialogForm* dialog) { dialog->OldFilterstorageFormat = true; };
  struct Restore {
    ~Restore() { TKyFilterDialogForm::OnAdjustStyle = nullptr; }
  } restore;
  for (int round = 0; round < 2; ++round) {
    TKyFilter filter(u"", u"");
    filter.DataSource = PartnerSource();
    host.Saved.clear();
    TKyFilterDialogForm dialog(nullptr, &filter, nullptr, true);
    ASSERT_EQ(dialog.DropZone()->GetFilterCriteriaCount(), 2) << round;
    EXPECT_EQ(dialog.DropZone()->GetFilterCriterion(1)->FieldName(), u"Sifra");
    ASSERT_FALSE(host.Saved.empty());
    EXPECT_EQ(host.Saved.back(), storage);
    host.Stored = host.Saved.back();
  }
}

TEST(FilterDialogTest, RowsOfAFailedStoredFilterGoBeforeTheFallback) {
  Host host;
  // The first criterion reads; the second's value is no number.
  const String good = Criterion(u"Naziv", coStarts, gdtString, Variant(String(u"Ko")));
  String bad = Criterion(u"Sifra", coEquals, gdtInteger, Variant(7));
  bad.replace(bad.rfind(u'7'), 1, u"sedem");
  host.Stored = KyFilterStorageText({good, bad});
  TKyFilter filter(u"", u"");
  filter.DataSource = PartnerSource();
  filter.FilterStorage = StringToAnsi(KyFilterStorageText({Criterion(u"Kraj", coContains, gdtString, Variant(String(u"bor")))}));
  TKyFilterDialogForm dialog(nullptr, &filter, nullptr, true);
  ASSERT_EQ(dialog.DropZone()->GetFilterCriteriaCount(), 1);
  EXPECT_EQ(dialog.DropZone()->GetFilterCriterion(0)->FieldName(), u"Kraj");
  // No host: the filter's own text.
  host.Answers = false;
  TKyFilterDialogForm again(nullptr, &filter, nullptr, true);
  ASSERT_EQ(again.DropZone()->GetFilterCriteriaCount(), 1);
  EXPECT_EQ(again.DropZone()->GetFilterCriterion(0)->FieldName(), u"Kraj");
}

TEST(FilterDialogTest, SortingWithAltMakesTheSortedColumnTheSearchField) {
  TKyFilter filter(u"", u"");
  filter.DataSource = PartnerSource();
  TKyFilterDialogForm dialog(nullptr, &filter, nullptr, true);
  TKyGrid* grid = dialog.SearchPattern()->Lookup().Grid();
  const QString first = dialog.SearchFields()->currentText();
  struct Click {
    int column;
    Qt::KeyboardModifiers mods;
    const char* field;  // the search field after the click
  };
  const Click clicks[] = {
      {2, Qt::NoModifier, nullptr},                     // a plain sort leaves it
      {2, Qt::AltModifier, "Kraj"},                     // Alt: the sorted column
      {0, Qt::AltModifier | Qt::ShiftModifier, "Kraj"},  // two sort columns: no single one
      {0, Qt::AltModifier, "Šifra"},
  };
  for (const Click& c : clicks) {
    try {
      grid->DoHeaderClick(c.column, c.mods);
    } catch (const std::exception&) {
      // No pool: the re-sorted search fails; the field has followed already.
    }
    EXPECT_EQ(dialog.SearchFields()->currentText(), c.field ? QString::fromUtf8(c.field) : first) << c.column;
  }
}

TEST(FilterDialogTest, TheHostChoosesTheButtonsAndRestylesTheDialog) {
  struct HostButton : QPushButton {
    using QPushButton::QPushButton;
  };
  std::vector<QString> made;
  int adjusted = 0;
  TKyFilterDialogForm::OnGetButtonClass = [](QWidget* parent) -> QPushButton* { return new HostButton(parent); };
  TKyFilterDialogForm::OnAdjustStyle = [&](TKyFilterDialogForm* dialog) {
    ++adjusted;
    for (QPushButton* b : {dialog->OkButton(), dialog->findChild<QPushButton*>(QStringLiteral("btnCancel"))})
      if (b && dynamic_cast<HostButton*>(b)) made.push_back(b->text());
  };
  TKyFilter filter(u"", u"");
  filter.DataSource = PartnerSource();
  {
    TKyFilterDialogForm dialog(nullptr, &filter, nullptr, true);
  }
  TKyFilterDialogForm::OnGetButtonClass = nullptr;
  TKyFilterDialogForm::OnAdjustStyle = nullptr;
  EXPECT_EQ(adjusted, 1);
  EXPECT_EQ(made, (std::vector<QString>{QStringLiteral("Potrdi"), QStringLiteral("Prekliči")}));
  // Without the hooks: plain buttons.
  TKyFilterDialogForm plain(nullptr, &filter, nullptr, true);
  QPushButton* ok = plain.OkButton();
  EXPECT_TRUE(typeid(*ok) == typeid(QPushButton));
}

TEST(FilterDialogXcbTest, TheDialogShowsModallyAndCancelReturnsFalse) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs the xcb platform";
  Host host;
  host.Stored = KyFilterStorageText({Criterion(u"Naziv", coStarts, gdtString, Variant(String(u"Ko")))});
  TKyFilter filter(u"", u"");
  filter.DataSource = PartnerSource();
  filter.Key.Value = Variant(5);
  bool sawModal = false;
  QTimer::singleShot(400, [&sawModal] {
    auto* dialog = qobject_cast<TKyFilterDialogForm*>(QApplication::activeModalWidget());
    sawModal = dialog != nullptr;
    if (!dialog) return;
    QTest::qWait(150);
    const QString dir = QString::fromStdString(BesideTestExecutable(KSLOOKUP_ARTEFACTS));
    QDir().mkpath(dir);
    QGuiApplication::primaryScreen()->grabWindow(0).save(dir + QStringLiteral("/xcb_filter_dialog_modal.png"));
    dialog->findChild<QPushButton*>(QStringLiteral("btnCancel"))->click();
  });
  EXPECT_FALSE(TKyFilterDialogForm::EditFilter(nullptr, filter, nullptr, true));
  EXPECT_TRUE(sawModal);
  EXPECT_EQ(VarToStr(filter.Key.Value), u"5");  // cancelled: the key stays
}
