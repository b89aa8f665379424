// What the lookup widgets' tests share: a form to put controls on, shown
// and active, and pictures written for a look.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTest>
#include <QWidget>

#include "tests/support/build_path.h"

namespace kslookuptest {

// Saves a picture of the widget as NAME.png among the test artefacts.
inline void SavePicture(QWidget& widget, const char* name) {
  const QString dir = QString::fromStdString(BesideTestExecutable(KSLOOKUP_ARTEFACTS));
  QDir().mkpath(dir);
  EXPECT_TRUE(widget.grab().save(dir + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png")));
}

// A light form of a fixed size.
struct Form : QWidget {
  explicit Form(int w = 420, int h = 200) {
    resize(w, h);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(0xE5, 0xE0, 0xD8));
    setPalette(p);
  }
  // Shows the form and makes it the active window, so focus works.
  void ShowActive() {
    show();
    activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(this));
  }
};

}  // namespace kslookuptest
