#include <gtest/gtest.h>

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
