// What the controls' tests share: a form to put controls on, and pictures
// of it written for a look.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFrame>
#include <QListWidget>
#include <QPixmap>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QWidget>
#include <vector>

#include "platform/gui/PopupEdit.h"

#include "tests/support/build_path.h"

namespace controlstest {

// Saves a picture of the widget as NAME.png among the test artefacts.
inline void SavePicture(QWidget& widget, const char* name) {
  const QString dir = QString::fromStdString(BesideTestExecutable(CONTROLS_ARTEFACTS));
  QDir().mkpath(dir);
  EXPECT_TRUE(widget.grab().save(dir + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png")));
}

// A light form of a fixed size, shown offscreen.
struct Form : QWidget {
  Form() {
    resize(360, 150);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(0xE3, 0xE4, 0xE6));
    setPalette(p);
  }
};

// A key (with its modifiers) typed in a popup edit's open list, where the
// keyboard sends it: to the popup's focus widget.
inline void KeyInList(TPopupEdit* edit, QKeyCombination key) {
  QWidget* popup = edit->PopupWindow();
  QTest::keyClick(popup->focusWidget() ? popup->focusWidget() : popup, key.key(), key.keyboardModifiers());
}

// A click on the check box of a row of a list, where the style draws it.
inline void ClickCheckBox(QListWidget* list, int row) {
  QStyleOptionViewItem option;
  option.initFrom(list);
  option.rect = list->visualItemRect(list->item(row));
  option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
  const QRect box = list->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, list);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, box.center());
}

// Keys typed in a code list's open list, from a value, and the value they
// leave.
struct ListKeysCase {
  const char16_t* Value;
  std::vector<QKeyCombination> Keys;
  const char* Result;
};

}  // namespace controlstest
