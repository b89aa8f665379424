#include <gtest/gtest.h>

#include <QCursor>
#include <QGuiApplication>

#include "app/RuntimeGuiHooks.h"
#include "runtime/ksGraphics.h"

TEST(RuntimeGuiHooks, FontMetricsComeFromTheDisplay) {
  InstallRuntimeGuiHooks();
  const TksFont font{u"", 10};
  const int one = TksGraphics::TextWidth(u"abc", font);
  EXPECT_GT(one, 0);
  EXPECT_GT(TksGraphics::TextWidth(u"abcabc", font), one);
  TksFont bigger = font;
  bigger.Size = 30;
  EXPECT_GT(TksGraphics::TextWidth(u"abc", bigger), one);
  EXPECT_GT(TksGraphics::TextHeight(u"", font), 0);
  EXPECT_GT(TksGraphics::TextHeight(u"abc", bigger), TksGraphics::TextHeight(u"abc", font));
  GuiHooks() = TksGuiHooks();
}

// The SQL wait cursor and the hourglass are the application's override
// cursor; setting the default takes back only the override set this way.
TEST(RuntimeGuiHooks, TheScreenCursorIsTheOverrideCursor) {
  InstallRuntimeGuiHooks();
  TksGuiHooks& hooks = GuiHooks();
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(hooks.ScreenCursor(), 0);
  hooks.SetScreenCursor(-17);
  ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BusyCursor);
  EXPECT_EQ(hooks.ScreenCursor(), -17);
  hooks.SetScreenCursor(-11);
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
  EXPECT_EQ(hooks.ScreenCursor(), -11);
  hooks.SetScreenCursor(0);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

  // Another's override stays, and reads as a cursor not to restore.
  QGuiApplication::setOverrideCursor(QCursor(Qt::CrossCursor));
  EXPECT_EQ(hooks.ScreenCursor(), -2);
  hooks.SetScreenCursor(0);
  ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
  QGuiApplication::restoreOverrideCursor();
  GuiHooks() = TksGuiHooks();
}
