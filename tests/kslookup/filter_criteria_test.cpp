// The filter dialog's criteria rows and their drop zone: operators and
// editors by type, one or two editors as the operator asks, storage texts,
// the typing pause, removal after the close click, and drops that name a
// live grid by its token.
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <QToolButton>

#include "ksLookup/KyFilterCriteria.h"
#include "ksLookup/KyGrid.h"
#include "platform/gui/QtStrings.h"
#include "tests/kslookup/kslookup_fixture.h"

using namespace kslookuptest;

namespace {

// Zone: a form with a panel holding the group box, and a log of every OnFilterChanged call (sender
// and change type, in call order) so the tests can count and inspect the reports.
struct Zone {
  Form form{760, 200};
  QWidget* Panel = new QWidget(&form);
  TKyGroupBox* Box = new TKyGroupBox(Panel);
  std::vector<std::pair<QObject*, TKyFilterChangeType>> Changes;
  Zone() {
    // The panel starts at the empty zone's height, the box's 35 plus 8, which the removal test
    // expects again once the last row is gone.
    Panel->setGeometry(0, 0, 760, 43);
    Box->setGeometry(8, 0, 744, 35);
    Box->MaxLabelWidth = 70;
    Box->OnFilterChanged = [this](QObject* sender, TKyFilterChangeType type) { Changes.emplace_back(sender, type); };
  }
  // Reads the row's comparison combo item by item, in list order, so a case can join the texts
  // with '|' and compare them as one string.
  QStringList Operators(int row) const {
    QStringList items;
    QComboBox* box = Box->GetFilterCriterion(row)->ComparisonOperator();
    for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
    return items;
  }
};

}  // namespace

// Each case asks for an operator; where the type does not offer it, as coStarts for gdtInteger,
// the first offered one ("=") is selected. gdtUnknown gets no operators, no editor and an empty
// storage text. A single-value operator leaves the second editor null in every case.
TEST(FilterCriteriaTest, OperatorsAndEditorsFollowTheType) {
  Zone z;
  struct Case {
    TKyGenericDataType type;
    TKyComparisonOperator op;
    const char* operators;
    const char* selected;
    const char* editorClass;
  };
  const Case cases[] = {
      {gdtBoolean, coEquals, "=|<>", "=", "QCheckBox"},
      {gdtInteger, coStarts, "=|<>|od-do|>=|<=", "=", "QLineEdit"},  // not offered: the first
      {gdtFloat, coGTOrEquals, "=|<>|od-do|>=|<=", ">=", "QLineEdit"},
      {gdtDateTime, coLTOrEquals, "=|<>|od-do|>=|<=", "<=", "QDateEdit"},
      {gdtString, coEnds, "=|<>|vsebuje|se začne|se konča|od-do|>=|<=", "se konča", "QLineEdit"},
      {gdtUnknown, coEquals, "", "", nullptr},
  };
  // Rows accumulate in the one box across the cases, so the row index advances with them.
  int row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.type));
    z.Box->AddFilterCriterion(u"F", u"Polje", Variant::Null(), Variant(), c.type, c.op);
    EXPECT_EQ(z.Operators(row).join(QLatin1Char('|')).toStdString(), c.operators);
    TKyFilterCriterionRow* r = z.Box->GetFilterCriterion(row);
    EXPECT_EQ(r->ComparisonOperator()->currentText().toStdString(), c.selected);
    if (c.editorClass) {
      ASSERT_NE(r->ValueEditor(0), nullptr);
      EXPECT_STREQ(r->ValueEditor(0)->metaObject()->className(), c.editorClass);
    } else {
      EXPECT_EQ(r->ValueEditor(0), nullptr);
      EXPECT_EQ(r->ToStorageString(), u"");
    }
    EXPECT_EQ(r->ValueEditor(1), nullptr);
    ++row;
  }
  EXPECT_EQ(z.Box->GetFilterCriterion(0)->CloseButton()->text(), QStringLiteral("X"));  // no Marlett here
}

// Switches an integer row to the range operator and back, checking that the second editor is
// created and then freed.
TEST(FilterCriteriaTest, RangeOperatorAddsAndFreesTheSecondEditor) {
  Zone z;
  z.Box->AddFilterCriterion(u"Znesek", u"Znesek", Variant(150), Variant(), gdtInteger, coStarts);
  TKyFilterCriterionRow* row = z.Box->GetFilterCriterion(0);
  // Only the two operator switches below should appear in the log, so the report from adding the
  // row is dropped.
  z.Changes.clear();
  // Index 2 in the integer list "=|<>|od-do|>=|<=" is "od-do".
  row->ComparisonOperator()->setCurrentIndex(2);  // od-do
  ASSERT_NE(row->ValueEditor(1), nullptr);
  EXPECT_EQ(row->ValueCount(), fvcRange);
  // With 150 in the first editor and 300 in the second, the row's storage text holds a BETWEEN.
  static_cast<QLineEdit*>(row->ValueEditor(1))->setText(QStringLiteral("300"));
  EXPECT_NE(row->ToStorageString().find(u"BETWEEN"), String::npos);
  row->ComparisonOperator()->setCurrentIndex(0);  // =
  EXPECT_EQ(row->ValueEditor(1), nullptr);
  // Exactly two entries: setting the second editor's text adds none of its own here.
  ASSERT_EQ(z.Changes.size(), 2u);
  EXPECT_EQ(z.Changes[0].second, fctComparison);
  EXPECT_EQ(z.Changes[1].second, fctComparison);
}

TEST(FilterCriteriaTest, StorageTextsOfTheRows) {
  Zone z;
  z.Box->AddFilterCriterion(u"Naziv", u"Naziv", Variant(String(u"50%")), Variant(), gdtString, coStarts);
  z.Box->AddFilterCriterion(u"Kolicina", u"Količina", Variant::Null(), Variant(), gdtInteger, coEquals);
  z.Box->AddFilterCriterion(u"Aktiven", u"Aktiven", Variant(true), Variant(), gdtBoolean, coDiffers);
  TKyFilterCriterionRow* text = z.Box->GetFilterCriterion(0);
  // coStarts shows "50%" without the trailing "%", so the editor reads "50".
  EXPECT_EQ(static_cast<QLineEdit*>(text->ValueEditor(0))->text(), QStringLiteral("50"));  // "%" removed
  // The same texts the filter's own criteria write.
  TKyFilterCriterion expected;
  expected.FieldName = u"Naziv";
  expected.Operator = coStarts;
  expected.DataType = gdtString;
  expected.Low = Variant(String(u"50"));
  EXPECT_EQ(text->ToStorageString(), expected.ToStorageString());
  // A number typed as 0 is a value, not an empty editor.
  auto* number = static_cast<QLineEdit*>(z.Box->GetFilterCriterion(1)->ValueEditor(0));
  // "0" must store as Int64(0); treating it as empty would give a different text.
  number->setText(QStringLiteral("0"));
  expected.FieldName = u"Kolicina";
  expected.Operator = coEquals;
  expected.DataType = gdtInteger;
  expected.Low = Variant(Int64(0));
  EXPECT_EQ(z.Box->GetFilterCriterion(1)->ToStorageString(), expected.ToStorageString());
  expected.FieldName = u"Aktiven";
  expected.Operator = coDiffers;
  expected.DataType = gdtBoolean;
  expected.Low = Variant(true);
  EXPECT_EQ(z.Box->GetFilterCriterion(2)->ToStorageString(), expected.ToStorageString());
  z.form.show();
  SavePicture(z.form, "filter_criteria_rows");
}

// Typed text is reported only after the pause, or at once when Enter is pressed.
TEST(FilterCriteriaTest, TypedTextIsReportedAfterThePauseOrAtOnceOnEnter) {
  Zone z;
  z.Box->AddFilterCriterion(u"Naziv", u"Naziv", Variant::Null(), Variant(), gdtString, coContains);
  auto* edit = static_cast<QLineEdit*>(z.Box->GetFilterCriterion(0)->ValueEditor(0));
  TTypingTimeoutTimer* timer = TTypingTimeoutTimer::Of(edit);
  ASSERT_NE(timer, nullptr);
  EXPECT_EQ(timer->interval(), 1000);
  z.Changes.clear();
  // Each key restarts the one-second timer, so nothing is reported yet.
  QTest::keyClicks(edit, QStringLiteral("ab"));
  EXPECT_TRUE(timer->isActive());
  EXPECT_TRUE(z.Changes.empty());
  // The next key restarts the timer with the 5 ms pause, and one fctValue from the editor follows.
  timer->setInterval(5);  // the pause, shortened for the test
  QTest::keyClick(edit, Qt::Key_C);
  EXPECT_TRUE(QTest::qWaitFor([&z] { return !z.Changes.empty(); }, 1000));
  ASSERT_EQ(z.Changes.size(), 1u);
  EXPECT_EQ(z.Changes[0].first, edit);
  EXPECT_EQ(z.Changes[0].second, fctValue);
  timer->setInterval(1000);
  QTest::keyClick(edit, Qt::Key_D);
  // Return reports at once and stops the pending timer, so the count rises to 2 and the timer is
  // idle.
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_EQ(z.Changes.size(), 2u);
  EXPECT_FALSE(timer->isActive());
  // A second AddTimer keeps the procedure and only stops the timer.
  timer->start();
  // Adding a timer again with a null procedure reuses the existing timer and only stops it; the
  // editor still has exactly one.
  TTypingTimeoutTimer::AddTimer(edit, nullptr);
  EXPECT_FALSE(timer->isActive());
  EXPECT_EQ(edit->findChildren<TTypingTimeoutTimer*>().size(), 1);
}

TEST(FilterCriteriaTest, TheCloseButtonRemovesTheRowAfterItsClick) {
  Zone z;
  const int rowHeight = z.Box->RowHeight();
  z.Box->AddFilterCriterion(u"A", u"A", Variant::Null(), Variant(), gdtString, coStarts);
  z.Box->AddFilterCriterion(u"B", u"B", Variant::Null(), Variant(), gdtString, coStarts);
  // Each row takes rowHeight + 8, plus an 8 margin; with a row height of 21, two rows give
  // (21+8)*2+8 = 66.
  EXPECT_EQ(z.Panel->height(), (rowHeight + 8) * 2 + 8);
  EXPECT_TRUE(z.Box->DragHint()->isHidden());
  QPointer<TKyFilterCriterionRow> first = z.Box->GetFilterCriterion(0);
  first->CloseButton()->click();
  // The click only posts the removal, so the row must still exist until events are processed.
  EXPECT_EQ(z.Box->GetFilterCriteriaCount(), 2);  // not inside its own click
  QCoreApplication::processEvents();
  // The QPointer becomes null once the row widget is deleted.
  EXPECT_TRUE(first.isNull());
  EXPECT_EQ(z.Box->GetFilterCriteriaCount(), 1);
  EXPECT_EQ(z.Panel->height(), rowHeight + 8 + 8);
  // A removal posted for a row that went meanwhile removes nothing else.
  TKyFilterCriterionRow* second = z.Box->GetFilterCriterion(0);
  // The removal posted here targets a row that ClearCriterions deletes first. Processing it
  // afterwards must not remove the new row C.
  second->CloseButton()->click();
  z.Box->ClearCriterions();
  z.Box->AddFilterCriterion(u"C", u"C", Variant::Null(), Variant(), gdtString, coStarts);
  QCoreApplication::processEvents();
  EXPECT_EQ(z.Box->GetFilterCriteriaCount(), 1);
  // Index 5 is beyond the single row and is ignored.
  z.Box->RemoveCriterion(5);  // outside the rows: nothing
  z.Box->RemoveCriterion(0);
  // With no rows left, the panel is back to the box's height plus 8, and the drag hint shows
  // SDragHint.
  EXPECT_EQ(z.Panel->height(), 35 + 8);
  EXPECT_FALSE(z.Box->DragHint()->isHidden());
  EXPECT_EQ(z.Box->DragHint()->text().toStdU16String(), std::u16string(SDragHint));
  EXPECT_EQ(z.Changes.back().second, fctStructure);
}

TEST(FilterCriteriaTest, DropsNameALiveGridOfThisProcess) {
  Zone z;
  std::vector<TKyGrid*> dropped;
  z.Box->OnHandleDrop = [&dropped](TKyGrid* grid) { dropped.push_back(grid); };
  z.form.show();
  auto* grid = new TKyGrid();
  // The grid's drag bytes are used as the token that names this grid.
  const QByteArray token = grid->CellDragData();
  // Sends an enter event and then a drop. The enter must be accepted for the grid-cell mime type;
  // the lambda returns whether the drop itself was accepted.
  auto drop = [&z](const QByteArray& data) {
    QMimeData mime;
    mime.setData(QString::fromLatin1(cGridCellMimeType), data);
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(z.Box, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent event(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(z.Box, &event);
    return event.isAccepted();
  };
  EXPECT_TRUE(drop(token));
  ASSERT_EQ(dropped.size(), 1u);
  EXPECT_EQ(dropped[0], grid);
  // Another process's drag, and bytes that read as nothing, are ignored
  // but still succeed.
  QByteArray foreign;
  // A process id one above this process's own, followed by a number, stands for a drag that came
  // from another process.
  QDataStream(&foreign, QIODevice::WriteOnly) << qint64(QCoreApplication::applicationPid() + 1) << quint64(1);
  EXPECT_TRUE(drop(foreign));
  // Two bytes are too short to read as a token.
  EXPECT_TRUE(drop(QByteArray("\x01\x02", 2)));
  EXPECT_EQ(dropped.size(), 1u);
  // A grid gone since the drag began is not found.
  delete grid;
  EXPECT_TRUE(drop(token));
  EXPECT_EQ(dropped.size(), 1u);
}
