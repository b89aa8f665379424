// The combo box's caption: placed beside it on each side, following its
// moves, visibility, enabled state, direction and parent; the font and
// colour settings; a label freed from outside made again.
#include <QLabel>

#include "ksLookup/KyLookupComboBox.h"
#include "platform/rtl/Exceptions.h"
#include "tests/kslookup/kslookup_fixture.h"

using namespace kslookuptest;

TEST(EditLabelTest, TheLabelSitsThreePixelsAwayOnEachSideCentredWithTruncation) {
  Form form;
  auto* combo = new TKyLookupComboBox(&form);
  combo->setGeometry(150, 80, 140, 23);
  combo->SetCaption(QStringLiteral("Partner:"));
  TKycxLabel* label = combo->EditLabelCtrl();
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->parentWidget(), &form);
  // The label's size is read once; every expected position below assumes it stays the same when
  // only the position and the combo box's height change.
  const int lw = label->width(), lh = label->height();
  struct Case {
    TKyEditLabelPosition position;
    int comboHeight;
    QPoint expected;
  };
  // A label three pixels taller than the combo box: (-3) div 2 is -1.
  const int tall = lh - 3;
  // Above and below, the label starts at x 151, one pixel right of the combo box's left edge. On
  // the right it starts at 150 + 140 + 3 = 293, and on the left its right edge ends three pixels
  // before 150.
  const Case cases[] = {
      {elpLeft, 23, {150 - lw - 3, 80 + (23 - lh) / 2}},
      {elpAbove, 23, {151, 80 - lh - 3}},
      {elpRight, 23, {150 + 140 + 3, 80 + (23 - lh) / 2}},
      {elpBelow, 23, {151, 80 + 23 + 3}},
      {elpLeft, tall, {150 - lw - 3, 80 - 1}},
      {elpRight, tall, {293, 80 - 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.position));
    // The height is changed before the position is set so that the vertical centring uses the new
    // height.
    combo->resize(140, c.comboHeight);
    combo->EditLabel()->SetPosition(c.position);
    // EditLabelChanged is called after each SetPosition so the label is placed again before its
    // position is checked.
    combo->EditLabelChanged();
    EXPECT_EQ(label->pos(), c.expected);
  }
  // Spacing is kept but the gap stays three pixels.
  combo->EditLabel()->SetSpacing(10);
  // The last case left the label on the right beside the shorter combo box, so an unchanged (293,
  // 79) shows that the spacing of 10 does not widen the gap.
  EXPECT_EQ(label->pos(), (QPoint{293, 79}));
}

TEST(EditLabelTest, TheLabelFollowsTheComboBox) {
  Form form;
  QWidget other(&form);
  other.setGeometry(0, 100, 400, 90);
  auto* combo = new TKyLookupComboBox(&form);
  combo->setGeometry(120, 20, 140, 23);
  combo->EditLabel()->SetVisible(false);
  combo->SetCaption(QStringLiteral("Kraj:"));
  EXPECT_EQ(combo->EditLabelCtrl(), nullptr);  // hidden caption: no label yet
  combo->EditLabel()->SetVisible(true);
  // A QPointer is used so the test still has a valid handle to compare against, and to delete,
  // later in this test.
  QPointer<TKycxLabel> label = combo->EditLabelCtrl();
  ASSERT_TRUE(label);
  form.show();
  EXPECT_TRUE(label->isVisible());

  combo->move(130, 30);
  // Moving the combo box carries the label with it, keeping the three-pixel gap to the new left
  // edge at 130.
  EXPECT_EQ(label->x() + label->width() + 3, 130);
  combo->hide();
  EXPECT_FALSE(label->isVisible());
  combo->EditLabel()->SetVisible(false);
  combo->show();
  EXPECT_FALSE(label->isVisible());  // the caption itself is hidden
  EXPECT_EQ(combo->EditLabelCtrl(), label.data());  // hidden, not freed
  combo->EditLabel()->SetVisible(true);
  EXPECT_TRUE(label->isVisible());

  combo->setEnabled(false);
  EXPECT_FALSE(label->isEnabled());
  combo->setEnabled(true);
  combo->setLayoutDirection(Qt::RightToLeft);
  EXPECT_EQ(label->layoutDirection(), Qt::RightToLeft);

  // Qt hides a widget when its parent changes, so the combo box is shown again before the label's
  // parent is checked.
  combo->setParent(&other);
  combo->show();
  EXPECT_EQ(label->parentWidget(), &other);

  // Freed from outside: the combo box forgets it and makes a new one.
  delete label.data();
  // Once the label is deleted, EditLabelCtrl returns null instead of the freed pointer.
  EXPECT_EQ(combo->EditLabelCtrl(), nullptr);
  combo->SetCaption(QStringLiteral("Kraj pošte:"));
  ASSERT_NE(combo->EditLabelCtrl(), nullptr);
  EXPECT_EQ(combo->EditLabelCtrl()->text(), QStringLiteral("Kraj pošte:"));
}

TEST(EditLabelTest, FontColourAndAutoSizeSettings) {
  Form form;
  QFont parentFont(QStringLiteral("Carlito"), 13);
  form.setFont(parentFont);
  auto* combo = new TKyLookupComboBox(&form);
  combo->setGeometry(150, 20, 140, 23);
  combo->SetCaption(QStringLiteral("Naziv:"));
  TKyEditLabel* settings = combo->EditLabel();
  // A new caption starts out following its parent's font.
  EXPECT_TRUE(settings->ParentFont());

  QFont bold(QStringLiteral("Carlito"), 9);
  bold.setBold(true);
  settings->SetFont(&bold);
  EXPECT_FALSE(settings->ParentFont());
  EXPECT_TRUE(combo->EditLabelCtrl()->font().bold());
  settings->SetFont(nullptr);  // ignored
  EXPECT_TRUE(settings->Font().bold());
  settings->SetParentFont(true);
  EXPECT_TRUE(settings->ParentFont());
  EXPECT_EQ(settings->Font().pointSize(), 13);  // the parent's, at once

  // While the form is being built a font copy keeps ParentFont.
  combo->BeginLoading();
  settings->SetFont(&bold);
  EXPECT_TRUE(settings->ParentFont());
  combo->Loaded();

  EXPECT_FALSE(combo->EditLabelCtrl()->autoFillBackground());  // clDefault: the parent's colour
  settings->SetTransparent(false);
  settings->SetColor(0x00FFFF);  // yellow as 0x00BBGGRR
  EXPECT_TRUE(combo->EditLabelCtrl()->autoFillBackground());
  EXPECT_EQ(combo->EditLabelCtrl()->palette().color(QPalette::Window), QColor(Qt::yellow));
  settings->SetColor(clDefault);
  EXPECT_FALSE(combo->EditLabelCtrl()->autoFillBackground());

  settings->SetAutoSize(false);
  // Turning AutoSize off in the settings still leaves the label control auto-sized, at its size
  // hint.
  EXPECT_TRUE(combo->EditLabelCtrl()->GetAutoSize());
  EXPECT_EQ(combo->EditLabelCtrl()->size(), combo->EditLabelCtrl()->sizeHint());
  // A negative size is clamped to zero.
  settings->SetSize(-5);
  EXPECT_EQ(settings->Size(), 0);
}

TEST(EditLabelTest, AssignCopiesSettingsAndRefusesNil) {
  TKyLookupComboBox a, b;
  a.SetCaption(QStringLiteral("Šifra:"));
  a.EditLabel()->SetPosition(elpBelow);
  a.SetFocusNextOnEnter(true);
  // Assign copies the caption, the label settings and FocusNextOnEnter from a to b.
  b.Assign(&a);
  EXPECT_EQ(b.Caption(), QStringLiteral("Šifra:"));
  EXPECT_EQ(b.EditLabel()->Position(), elpBelow);
  EXPECT_TRUE(b.FocusNextOnEnter());
  // Copying the font during Assign clears ParentFont on b, since b is not loading.
  EXPECT_FALSE(b.EditLabel()->ParentFont());  // the font copy turned it off
  try {
    // Assigning null must throw EConvertError; FAIL runs only if no exception is thrown.
    b.EditLabel()->Assign(nullptr);
    FAIL() << "no error";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), u"Cannot assign a nil to a TKyEditLabel");
  }
  b.SetEditLabel(nullptr);  // ignored
  EXPECT_EQ(b.Caption(), QStringLiteral("Šifra:"));
}

TEST(EditLabelTest, PictureOfCaptionsOnEverySide) {
  Form form(460, 220);
  const std::pair<TKyEditLabelPosition, QRect> places[] = {{elpLeft, {110, 20, 150, 23}},
                                                           {elpAbove, {110, 90, 150, 23}},
                                                           {elpRight, {20, 140, 150, 23}},
                                                           {elpBelow, {260, 140, 150, 23}}};
  // The names are paired with places by index, and i is advanced once for each combo box.
  const char* names[] = {"Levo:", "Zgoraj:", "Desno", "Spodaj"};
  int i = 0;
  for (const auto& [position, rect] : places) {
    auto* combo = new TKyLookupComboBox(&form);
    combo->setGeometry(rect);
    combo->EditLabel()->SetPosition(position);
    combo->SetCaption(QString::fromUtf8(names[i++]));
  }
  form.show();
  // The form is rendered and saved under this name after every combo box and label is shown.
  SavePicture(form, "edit_label_sides");
}
