// What the controls' start-up gives a host that installed nothing of its
// own: the grid's copy lands on the display's clipboard; a host's own
// clipboard is kept.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>

#include "controls/ksControlsUnit.h"
#include "platform/gui/QtStrings.h"
#include "platform/win/Clipboard.h"

TEST(ControlsStart, TheDisplaysClipboardServesUnlessTheHostInstalledItsOwn) {
  // The test program started the controls as a host does, with no
  // clipboard of its own.
  ASSERT_NE(InstalledClipboard(), nullptr);
  Clipboard().SetUnicodeText(u"from the grid");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("from the grid"));
  QGuiApplication::clipboard()->setText(QStringLiteral("from another program"));
  EXPECT_EQ(FromQString(QGuiApplication::clipboard()->text()), Clipboard().GetUnicodeText());

  // A host that installed its own before the start keeps it, after the end
  // too.
  ControlsFinalize();
  EXPECT_EQ(InstalledClipboard(), nullptr);
  SetClipboard(std::make_unique<TMemoryClipboard>());
  IClipboard* own = InstalledClipboard();
  ControlsInitialize();
  EXPECT_EQ(InstalledClipboard(), own);
  ControlsFinalize();
  EXPECT_EQ(InstalledClipboard(), own);
  SetClipboard(nullptr);
  ControlsInitialize();
  EXPECT_NE(InstalledClipboard(), nullptr);
}
