// Graphics, icons, dialogs and the component helpers that ask the display.
#include <gtest/gtest.h>

#include "platform/rtl/FileDialog.h"
#include "platform/rtl/PublishedProperties.h"
#include "platform/rtl/Strings.h"
#include "runtime/ksComp.h"
#include "runtime/ksDialogs.h"
#include "runtime/ksGraphics.h"
#include "runtime/ksIcons.h"

namespace {

// Colours keep red in the low byte and blue in the high one, so 0x0000FF is red.
constexpr TksColor Red = 0x0000FF, White = 0xFFFFFF, Black = 0;

// Builds a w by h bitmap in which every pixel is the colour's quad.
TksBitmap Filled(int w, int h, TksColor color) {
  TksBitmap b(w, h);
  for (TRGBQuad& p : b.Pixels) p = TksGraphics::ColorToRGBQuad(color);
  return b;
}

TEST(KsGraphics, QuadsAndColourReplace) {
  const TRGBQuad q = TksGraphics::ColorToRGBQuad(0x123456);  // blue 0x12, green 0x34, red 0x56
  EXPECT_EQ(q, (TRGBQuad{0x12, 0x34, 0x56, 0}));
  EXPECT_EQ(TksGraphics::RGBQuadToColor(q), 0x123456u);

  TksBitmap b = Filled(3, 2, White);
  b.At(1, 1) = TksGraphics::ColorToRGBQuad(Red);
  TksBitmap copy;
  // With true the replacement goes into copy, and copy is returned while b keeps its pixels.
  TksBitmap& done = TksGraphics::ColorReplace(b, Red, Black, true, copy);
  EXPECT_EQ(&done, &copy);
  EXPECT_EQ(TksGraphics::RGBQuadToColor(copy.At(1, 1)), Black);
  EXPECT_EQ(TksGraphics::RGBQuadToColor(b.At(1, 1)), Red);  // the original is untouched
  // With false, b itself is changed and returned.
  EXPECT_EQ(&TksGraphics::ColorReplace(b, Red, Black, false, copy), &b);
  EXPECT_EQ(TksGraphics::RGBQuadToColor(b.At(1, 1)), Black);
}

TEST(KsGraphics, HueAndSaturationKeepLuminance) {
  TksBitmap b(3, 1);
  b.At(0, 0) = {255, 255, 255, 0};  // white keeps its luminance: stays white
  b.At(1, 0) = {128, 128, 128, 0};  // mid grey becomes a mid red
  b.At(2, 0) = {0, 0, 0, 0};
  TksBitmap unused;
  // With false the bitmap is changed in place, so the target stays unused. The call also marks the
  // bitmap transparent by its top-left colour.
  TksGraphics::ColorChangeHS(b, Red, false, unused);
  EXPECT_EQ(b.At(0, 0), (TRGBQuad{255, 255, 255, 0}));
  EXPECT_EQ(b.At(2, 0), (TRGBQuad{0, 0, 0, 0}));
  EXPECT_GT(b.At(1, 0).Red, 200);
  EXPECT_LT(b.At(1, 0).Green, 10);
  EXPECT_TRUE(b.Transparent);
  EXPECT_EQ(b.TransparentColor, White);  // the top-left pixel
}

TEST(KsGraphics, Resizing) {
  TksBitmap b = Filled(2, 2, Black);
  b.At(1, 0) = b.At(1, 1) = TksGraphics::ColorToRGBQuad(White);
  TksBitmap smooth = b;
  TksGraphics::ResizeBitmapSmooth(smooth, 5, 3, 1);  // 4 x 2
  ASSERT_EQ(smooth.Width, 4);
  ASSERT_EQ(smooth.Height, 2);
  // Each column is interpolated between the black and white source columns: 255 times 0, 1/4, 2/4
  // and 3/4 rounds to 0, 64, 128 and 191.
  const int expected[] = {0, 64, 128, 191};  // x / 4 of the way from black to white
  for (int x = 0; x < 4; ++x) EXPECT_EQ(smooth.At(x, 1).Red, expected[x]) << x;

  TksBitmap tiny = Filled(1, 5, White);
  // A source one pixel wide is rejected with EInvalidGraphic.
  EXPECT_THROW(TksGraphics::ResizeBitmapSmooth(tiny, 4, 4, 0), EInvalidGraphic);

  TksBitmap stretched = b;
  TksGraphics::ResizeBitmap(stretched, 6, 4, 1);  // the image fills (1,1)-(5,3)
  EXPECT_EQ(stretched.BitCount, 32);
  ASSERT_EQ(stretched.Width, 6);
  // The one-pixel border is left as the zero quad. Inside it, source column 0 fills x 1 and 2, and
  // column 1 fills x 3 and 4.
  EXPECT_EQ(stretched.At(0, 0), TRGBQuad{});  // the bevel
  EXPECT_EQ(TksGraphics::RGBQuadToColor(stretched.At(2, 1)), Black);
  EXPECT_EQ(TksGraphics::RGBQuadToColor(stretched.At(3, 2)), White);
  EXPECT_EQ(stretched.At(5, 3), TRGBQuad{});
  TksGraphics::ResizeBitmap(stretched, 1, 1, 4);  // nothing left inside the bevel: no crash
  EXPECT_EQ(stretched.Pixels.size(), 1u);
}

TEST(KsIcons, BitmapFilesOfTheStatedSizes) {
  // IconString gives the icon as hex text with two characters per byte. The close button's text is
  // a 4-byte length followed by a 374-byte bitmap file.
  const String close = TksIcons::IconString(ictCloseButton);
  ASSERT_EQ(close.size(), 2u * (4 + 374));
  EXPECT_EQ(StringToUtf8(close.substr(0, 12)), "76010000424D");  // 374 little-endian, then "BM"
  const String icon = TksIcons::IconString(ictDeafult);
  EXPECT_EQ(icon.size(), 2u * 1210);

  TksBitmap b;
  // FillIcon decodes the default icon into a 17 by 17, 32-bit bitmap whose pixels are all grey.
  TksIcons::FillIcon(&b, ictDeafult);
  EXPECT_EQ(b.Width, 17);
  EXPECT_EQ(b.Height, 17);
  EXPECT_EQ(b.BitCount, 32);
  for (const TRGBQuad& p : b.Pixels) EXPECT_TRUE(p.Red == p.Green && p.Green == p.Blue);
  TksBitmap untouched = Filled(1, 1, Red);
  // For the close button FillIcon leaves the bitmap as it was, and a null bitmap does not throw.
  TksIcons::FillIcon(&untouched, ictCloseButton);
  EXPECT_EQ(TksGraphics::RGBQuadToColor(untouched.At(0, 0)), Red);
  TksIcons::FillIcon(nullptr, ictDeafult);
  // Both malformed texts after the BM mark throw EInvalidGraphic.
  EXPECT_THROW(TksGraphics::TextToBitmap(u"BM\u0100", &b), EInvalidGraphic);
  EXPECT_THROW(TksGraphics::TextToBitmap(u"BMxx", &b), EInvalidGraphic);
}

// GuiHooks() and the file dialog handler are global. Resetting them on scope exit keeps one test's
// hooks out of the next, even when an assertion ends the test early.
struct THookReset {
  ~THookReset() {
    GuiHooks() = TksGuiHooks();
    SetFileDialogHandler(nullptr);
  }
};

TEST(KsGraphics, DisplayQuestionsWithoutAndWithADisplay) {
  THookReset reset;
  TksBitmap b;
  // With no hooks installed there is no display, so text measures 0, and capturing a control or
  // hiding a title bar throws EksNoDisplay.
  EXPECT_EQ(TksGraphics::TextWidth(u"abc", {}), 0);
  EXPECT_EQ(TksGraphics::TextHeight(u"abc", {}), 0);
  EXPECT_THROW(TksGraphics::CaptureControl(nullptr, b), EksNoDisplay);
  EXPECT_THROW(TksComp::FormTitleBarHide(nullptr), EksNoDisplay);
  GuiHooks().TextWidth = [](const String& text, const TksFont& font) {
    return static_cast<int>(text.size()) * font.Size;
  };
  GuiHooks().TextHeight = [](const String&, const TksFont&) -> int { throw Exception(u"no canvas"); };
  GuiHooks().CaptureControl = [](TComponent*) { return TksBitmap(4, 3); };
  // The width hook multiplies 3 characters by font size 10.
  EXPECT_EQ(TksGraphics::TextWidth(u"abc", {u"Sans", 10}), 30);
  EXPECT_EQ(TksGraphics::TextHeight(u"abc", {}), 0);  // a failure gives 0
  TksGraphics::CaptureControl(nullptr, b);
  EXPECT_EQ(b.Width, 4);
}

class TCaptioned : public TComponent, public IPublishedProperties {
 public:
  using TComponent::TComponent;
  String Caption, Hint;
  // Only Caption and Hint are published. Other names return false, so callers can tell a missing
  // property from an empty one.
  bool ReadPublishedText(StringView name, String& value) const override {
    if (SameText(name, u"Caption")) value = Caption;
    else if (SameText(name, u"Hint")) value = Hint;
    else return false;
    return true;
  }
  bool WritePublishedText(StringView, const String&) override { return false; }
};

TEST(KsComp, OwnerFormCaptionsAndPaths) {
  THookReset reset;
  TComponent app(nullptr);
  auto* mainForm = new TComponent(&app);
  auto* form = new TComponent(&app);
  auto* frame = new TComponent(form);
  auto* button = new TCaptioned(frame);
  auto* onMain = new TComponent(mainForm);
  EXPECT_EQ(TksComp::OwnerForm(button, false), nullptr);  // no display: no forms
  GuiHooks().IsForm = [&](const TComponent* c) { return c == mainForm || c == form; };
  GuiHooks().MainForm = [&] { return mainForm; };
  // The walk goes from button to frame to form and stops at the first owner that IsForm accepts.
  EXPECT_EQ(TksComp::OwnerForm(button, false), form);
  // With false the component itself is not counted, and above form there is only app, which is not
  // a form.
  EXPECT_EQ(TksComp::OwnerForm(form, false), nullptr);
  EXPECT_EQ(TksComp::OwnerForm(form, true), form);
  // The main form is passed by as an owner, yet the main form asked about itself with true is
  // returned.
  EXPECT_EQ(TksComp::OwnerForm(onMain, true), nullptr);
  EXPECT_EQ(TksComp::OwnerForm(mainForm, true), mainForm);

  String text;
  button->SetName(u"btnOk");
  // An empty Caption counts as no caption.
  EXPECT_FALSE(TksComp::FindCaption(button, text));
  EXPECT_FALSE(TksComp::FindCaption(form, text));  // publishes no caption
  // CaptionHintName takes the caption, else the hint, else the name.
  EXPECT_EQ(StringToUtf8(TksComp::CaptionHintName(button)), "btnOk");
  button->Hint = u"Accept";
  EXPECT_EQ(StringToUtf8(TksComp::CaptionHintName(button)), "Accept");
  button->Caption = u"OK";
  EXPECT_TRUE(TksComp::FindCaption(button, text));
  EXPECT_EQ(StringToUtf8(TksComp::CaptionHintName(button)), "OK");

  form->SetName(u"frmMain");
  // Without a Parent hook there is no parent chain, so the path is the name alone.
  EXPECT_EQ(StringToUtf8(TksComp::ParentPath(button, u".")), "btnOk");
  GuiHooks().Parent = [](const TComponent* c) { return c->Owner(); };
  EXPECT_EQ(StringToUtf8(TksComp::ParentPath(button, u".")), "frmMain.btnOk");  // the frame has no name
}

TEST(KsDialogs, OpenAndSaveThroughTheInstalledDialog) {
  THookReset reset;
  String name = u"old.txt";
  EXPECT_FALSE(TksDialogs::Save(name, u"csv"));  // no dialog: a cancel
  EXPECT_TRUE(name.empty());
  TFileDialogRequest seen;
  String answer;
  SetFileDialogHandler([&](TFileDialogRequest& r) {
    seen = r;
    if (answer.empty()) return false;
    r.FileName = answer;
    return true;
  });
  TksFileOpenOptions options;
  options.Filter = u"Text|*.txt";
  options.InitialDir = u"/tmp";
  name = u"a.txt";
  // The chosen file comes back quoted, and OpenFile strips the quotes.
  answer = u"\"/tmp/b c.txt\"";
  EXPECT_TRUE(TksDialogs::OpenFile(name, options));
  EXPECT_TRUE(seen.Open);
  EXPECT_EQ(StringToUtf8(seen.Filter), "Text|*.txt");
  EXPECT_EQ(StringToUtf8(seen.InitialDir), "/tmp");
  // The dialog opens on the current name.
  EXPECT_EQ(StringToUtf8(seen.FileName), "a.txt");
  EXPECT_EQ(StringToUtf8(name), "/tmp/b c.txt");
  EXPECT_EQ(seen.OpenOptions, 0u);  // cleared options: the plain dialog

  // Several files chosen come back comma-separated, each without quotes.
  SetFileDialogHandler([&](TFileDialogRequest& r) {
    seen = r;
    // Quotes inside a name are removed too, so "a".txt comes back as a.txt.
    r.FileNames = {u"/tmp/\"a\".txt", u"/tmp/b c.txt"};
    r.FileName = r.FileNames.front();
    return true;
  });
  options.OpenOptions = OpenOptionsOf({ofAllowMultiSelect});
  EXPECT_TRUE(TksDialogs::OpenFile(name, options));
  EXPECT_EQ(seen.OpenOptions, OpenOptionsOf({ofAllowMultiSelect}));
  EXPECT_EQ(StringToUtf8(name), "/tmp/a.txt,/tmp/b c.txt");
  // Goes back to the single-answer handler for the saves.
  SetFileDialogHandler([&](TFileDialogRequest& r) {
    seen = r;
    if (answer.empty()) return false;
    r.FileName = answer;
    return true;
  });

  const struct {
    const char16_t* chosen;
    const char* expected;
  } saves[] = {{u"/tmp/out", "/tmp/out.csv"}, {u"/tmp/out.txt", "/tmp/out.txt"}, {u"/tmp/a.b/out", "/tmp/a.b/out.csv"}};
  for (const auto& c : saves) {
    answer = c.chosen;
    name = u"x";
    EXPECT_TRUE(TksDialogs::Save(name, u"csv"));
    EXPECT_FALSE(seen.Open);
    EXPECT_EQ(StringToUtf8(name), c.expected);
  }
  answer.clear();
  // A cancelled save clears the name.
  EXPECT_FALSE(TksDialogs::Save(name, u"csv"));
  EXPECT_TRUE(name.empty());
}

// The image lists are made once, on first use, and named.
TEST(KsIcons, IconStorageHoldsTheTwoImageLists) {
  TksIcons icons;
  TksIconStorage& storage = icons.IconStorage();
  // Each call returns the same storage.
  EXPECT_EQ(&storage, &icons.IconStorage());
  EXPECT_EQ(storage.Owner(), nullptr);
  EXPECT_EQ(StringToUtf8(storage.imlNavigator->Name()), "imlNavigator");
  EXPECT_EQ(StringToUtf8(storage.imlCommon->Name()), "imlCommon");
  EXPECT_TRUE(storage.imlCommon->DeviceDependentColorDepth);
  EXPECT_TRUE(storage.imlNavigator->Images.empty());
}

}  // namespace
