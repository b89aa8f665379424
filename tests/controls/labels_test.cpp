// Caption labels beside their controls: made and freed with the caption,
// following the control's moves, visibility and enabled state.
#include <QApplication>
#include <QLineEdit>

#include "controls/ksLabeledLookupComboBox.h"
#include "controls/ksLabels.h"
#include "tests/controls/controls_fixture.h"

using namespace controlstest;

// Checks the plain helper: no label until a caption is set, then a label beside its edit that
// follows the edit's place, enabled state and visibility.
TEST(EditLabelHelper, CaptionMakesFreesAndPlacesTheLabel) {
  Form form;
  auto* edit = new QLineEdit(&form);
  edit->setGeometry(120, 40, 150, 21);
  auto* helper = new TEditLabelHelper(edit);
  EXPECT_EQ(helper->EditLabel(), nullptr);
  form.show();

  helper->SetCaption(QStringLiteral("Država"));
  auto* below = new QLineEdit(&form);
  below->setGeometry(120, 90, 150, 21);
  below->show();
  (new TEditLabelHelper(below))->SetLabelPosition(lpoAbove);
  // The helper made on the line above is found as a child of the edit it was given, so it needs no
  // variable of its own.
  below->findChild<TEditLabelHelper*>()->SetCaption(QStringLiteral("Opis nad poljem"));
  SavePicture(form, "edit_labels");
  // The checks below read only the first edit's label; the second edit serves the saved picture
  // alone.
  delete below;
  QLabel* label = helper->EditLabel();
  ASSERT_NE(label, nullptr);
  EXPECT_TRUE(label->isVisible());
  EXPECT_EQ(label->buddy(), edit);
  // Left of the edit with a 3-pixel gap: a label 40 wide would sit at x 120 - 40 - 3 = 77.
  EXPECT_EQ(label->x(), 120 - label->width() - 3);
  // Centred on the edit's height: a label 17 high gets y 40 + (21 - 17) / 2 = 42.
  EXPECT_EQ(label->y(), 40 + (21 - label->height()) / 2);

  helper->SetLabelPosition(lpoAbove);  // the helper moves its label at once
  // Above the edit, the helper indents the label by one pixel and keeps a 3-pixel gap.
  EXPECT_EQ(label->pos(), QPoint(121, 40 - label->height() - 3));
  edit->move(130, 80);
  EXPECT_EQ(label->pos(), QPoint(131, 80 - label->height() - 3));

  edit->setEnabled(false);
  EXPECT_FALSE(label->isEnabled());
  edit->hide();
  EXPECT_FALSE(label->isVisible());
  edit->show();
  EXPECT_TRUE(label->isVisible());

  helper->SetCaption(QString());  // frees the label
  EXPECT_EQ(helper->EditLabel(), nullptr);
  // The new label comes back above the edit's current place, so the chosen position outlives the
  // freed label.
  helper->SetCaption(QStringLiteral("Again"));
  ASSERT_NE(helper->EditLabel(), nullptr);
  EXPECT_EQ(helper->EditLabel()->pos(), QPoint(131, 80 - helper->EditLabel()->height() - 3));
}

// The labeled combo makes its own label from its name and, unlike the helper, does not move it
// when only the position changes.
TEST(LabeledLookupComboBox, LabelFollowsTheComboButNotAPositionAlone) {
  Form form;
  auto* combo = new TkscxLabeledLookupComboBox(&form);
  combo->SetName(QStringLiteral("Combo1"));
  combo->setGeometry(120, 40, 180, 21);
  form.show();
  TkscxBoundLabel* label = combo->EditLabel();
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text(), QStringLiteral("Combo1"));
  EXPECT_TRUE(label->isVisible());
  EXPECT_EQ(label->x(), 120 - label->width() - 3);
  EXPECT_EQ(label->y(), 40 + (21 - label->height()) / 2);

  combo->SetName(QStringLiteral("Country"));  // caption still the old name: follows
  EXPECT_EQ(label->text(), QStringLiteral("Country"));
  combo->SetCaption(QStringLiteral("Država"));
  combo->SetName(QStringLiteral("Other"));  // a caption of its own stays
  EXPECT_EQ(label->text(), QStringLiteral("Država"));

  const QPoint before = label->pos();
  combo->SetLabelPosition(lpoAbove);
  EXPECT_EQ(label->pos(), before);
  combo->move(120, 60);
  // After a move the label is placed above with the combo's own offsets: 3 pixels in and a 2-pixel
  // gap, not the helper's 1 and 3.
  EXPECT_EQ(label->pos(), QPoint(123, 60 - label->height() - 2));

  combo->hide();
  EXPECT_FALSE(label->isVisible());
  combo->show();
  EXPECT_TRUE(label->isVisible());
  combo->SetLabelVisible(false);
  EXPECT_FALSE(label->isVisible());
  // Hiding the label leaves the combo shown.
  EXPECT_TRUE(combo->isVisible());
}

// Transparency is one-way: a disabled skin leaves an opaque label opaque, an enabled skin makes it
// transparent and stores its info, and a later disabled skin does not undo that.
TEST(Labels, SkinnedLabelTurnsTransparentAndStays) {
  TkscxLabel label;
  label.SetTransparent(false);
  TksSkinInfo info;
  info.FEnabled = false;
  label.ApplySkinModifications(info);
  EXPECT_FALSE(label.Transparent());
  info.FEnabled = true;
  info.FName = u"UserSkin";
  label.ApplySkinModifications(info);
  EXPECT_TRUE(label.Transparent());
  EXPECT_EQ(label.SkinInfo().FName, u"UserSkin");
  info.FEnabled = false;
  label.ApplySkinModifications(info);
  EXPECT_TRUE(label.Transparent());  // never back to opaque
}

// Colours are read as 0x00BBGGRR, so 255 is red and 16711680 blue; the StyleHot colour is read
// last and is the one the palette keeps.
TEST(Labels, StoredStylesOfTheHeavierLabelLastOneWins) {
  TkscxLabel label;
  label.setText(QStringLiteral("Stored"));
  EXPECT_TRUE(label.ReadStoredProperty(u"Style.Font.Color", u"255"));        // red
  EXPECT_TRUE(label.ReadStoredProperty(u"StyleHot.Font.Color", u"16711680"));  // blue
  EXPECT_TRUE(label.ReadStoredProperty(u"Properties.Angle", u"90"));          // read and dropped
  EXPECT_TRUE(label.ReadStoredProperty(u"Style.Font.Style", u"[fsBold]"));
  EXPECT_TRUE(label.ReadStoredProperty(u"Properties.WordWrap", u"True"));
  // An unparsable value still counts as handled: true is returned and the checks below still hold.
  EXPECT_TRUE(label.ReadStoredProperty(u"Style.Color", u"not a colour"));     // skipped, no failure
  // A name outside the handled keys returns false.
  EXPECT_FALSE(label.ReadStoredProperty(u"Caption", u"x"));
  EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor(0, 0, 255));
  EXPECT_TRUE(label.font().bold());
  EXPECT_TRUE(label.wordWrap());
}
