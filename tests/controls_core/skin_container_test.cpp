// The skin container: written and read back, and every malformed blob
// refused with its reason rather than read.
#include <gtest/gtest.h>

#include <map>

#include "controls/core/ksSkinContainer.h"
#include "controls/core/ksSkinLoader.h"
#include "controls/core/ksSkinPainters.h"
#include "platform/rtl/Strings.h"
#include "tests/support/exception_message.h"

namespace {

// Views a std::string's bytes as the span the reader takes, without copying. The string must
// outlive the span. Each call here is used within one full expression, so even a substr temporary
// lasts long enough.
std::span<const Byte> Span(const std::string& s) { return {reinterpret_cast<const Byte*>(s.data()), s.size()}; }

// Window appears twice. The round trip can then show that every entry is kept in order while a
// look-up by name returns the later colour.
TksSkinData Sample() { return {{{"Window", 0xE6E1D7}, {"Highlight", 0x60D0FE}, {"Window", 0x112233}}}; }

}  // namespace

TEST(SkinContainer, RoundTripsAndTheLastOfANameWins) {
  const std::string blob = WriteSkinContainer(Sample());
  // Six bytes of magic come first. Byte 6 is the version, as the refusal test shows by changing it
  // to 2. Bytes 8 and 9 hold 3, the number of Sample's entries, low byte first.
  EXPECT_EQ(blob.substr(0, 10), std::string("FVSKIN\x01\x00\x03\x00", 10));
  // Each entry is a length byte, the name's characters, then the colour in four bytes, low byte
  // first. 0xE6E1D7 is written D7 E1 E6 00, so the first entry runs from offset 10 through 20.
  EXPECT_EQ(blob.substr(10, 11), std::string("\x06Window\xD7\xE1\xE6\x00", 11));
  TksSkinData read;
  ASSERT_TRUE(TryReadSkinContainer(Span(blob), read));
  EXPECT_EQ(read.Colors, Sample().Colors);
  // Colors keeps both Window entries, but ColorOf takes the later one, 0x112233. A name not
  // present gives clNone rather than an error.
  EXPECT_EQ(read.ColorOf("Window"), 0x112233u);
  EXPECT_EQ(read.ColorOf("Text"), clNone);
}

TEST(SkinContainer, RefusesEveryMalformedBlob) {
  const std::string good = WriteSkinContainer(Sample());
  struct Case {
    std::string Blob;
    const char* Reason;
  };
  // Each copy breaks one field of the good blob. Offset 10 is the first entry's length byte,
  // offset 11 the first letter of its name, and offset 6 the version byte.
  std::string badLength = good, badName = good, badColor = good, badVersion = good;
  badLength[10] = 0;
  badName[11] = '-';
  badColor[20] = 1;  // the first colour's high byte
  badVersion[6] = 2;
  // In the cut case the blob is 10 header bytes plus entries of 11, 14 and 11 bytes, 46 in all.
  // Dropping one byte leaves the last colour short, and that colour starts at 46 - 4 = 42.
  for (const Case& c : std::vector<Case>{{"", "The skin ends early: 6 bytes wanted at offset 0"},
                                         {"<?xml version='1.0'?><skin/>", "Not a skin container"},
                                         {badVersion, "Unknown skin container version"},
                                         {badLength, "Skin entry 0: name length 0 out of range"},
                                         {badName, "Skin entry 0: the name holds other than letters and digits"},
                                         {badColor, "Skin entry 0: colour out of range"},
                                         {good.substr(0, good.size() - 1), "The skin ends early: 4 bytes wanted at offset 42"},
                                         {good + "x", "Bytes follow the skin's last entry"}}) {
    SCOPED_TRACE(c.Reason);
    // The output starts filled with Sample, so the check below proves that a refused blob leaves
    // it as it was rather than cleared or half written.
    TksSkinData read = Sample();
    String reason;
    EXPECT_FALSE(TryReadSkinContainer(Span(c.Blob), read, &reason));
    EXPECT_EQ(StringToUtf8(reason), c.Reason);
    EXPECT_EQ(read.Colors, Sample().Colors);  // untouched
  }
  // Every cut of a good blob is refused, never read past its end.
  for (size_t n = 0; n < good.size(); ++n) {
    // This covers every prefix from empty to one byte short, whether it ends inside a header, name
    // or colour, or at an entry's end with fewer entries than the count.
    TksSkinData read;
    EXPECT_FALSE(TryReadSkinContainer(Span(good.substr(0, n)), read)) << n;
  }
}

TEST(SkinLoader, SettingsChooseTheRowAndUnsetHooksAreClearErrors) {
  // SkinReader is one global hook table. It is cleared here and again at the end so that no hook
  // set by this test reaches other tests.
  SkinReader = {};
  std::string stream;
  String name;
  ExpectError<EInvalidOperation>([&] { GetUseSkins(); },
                                 u"The skin reader's settings hook is not set: skins cannot be read");
  std::map<String, String> settings;
  // The hook insists that every read uses the ProgramU section. It returns the default for keys
  // not in the map, which is why skins are off before cxSkinsEnabled is set.
  SkinReader.ReadSetting = [&](const String& section, const String& key, const String& def) {
    EXPECT_EQ(section, u"ProgramU");
    auto it = settings.find(key);
    return it == settings.end() ? def : it->second;
  };
  EXPECT_FALSE(GetUseSkins());
  settings[u"cxSkinsEnabled"] = u"true";  // only "1" switches skins on
  EXPECT_FALSE(GetUseSkins());
  settings[u"cxSkinsEnabled"] = u"1";
  EXPECT_TRUE(GetUseSkins());

  settings[u"cxSkinsID"] = u"seven";
  EXPECT_EQ(LoadFromDBStream(stream, name), 0);  // no number: nothing read
  settings[u"cxSkinsID"] = u"7";
  // Once the identifier parses as a number the row hook is needed, so its absence becomes an error
  // rather than a zero.
  ExpectError<EInvalidOperation>([&] { LoadFromDBStream(stream, name); },
                                 u"The skin reader's row hook is not set: skins cannot be read");
  std::vector<Integer> asked;
  // The hook records each identifier asked for and finds a row only for 3. It returns false for
  // any other identifier.
  SkinReader.ReadSkinRow = [&](StringView sql, Integer id, StringView version, String& rowName, std::string& blob) {
    EXPECT_EQ(sql, u"Select acName, acStream, anLinkId\r from tQZ_SetSkinsProgram\r where anQId = :anQId and "
                   u"acVersion = :acVersion");
    EXPECT_EQ(version, u"16.X");
    asked.push_back(id);
    if (id != 3) return false;
    rowName = u"Blue";
    blob = "skin";
    return true;
  };
  EXPECT_EQ(LoadFromDBStream(stream, name), 7);  // no row for this version: the identifier
  EXPECT_TRUE(stream.empty());
  settings[u"cxSkinsID"] = u"3";
  EXPECT_EQ(LoadFromDBStream(stream, name), 0);
  EXPECT_EQ(stream, "skin");
  EXPECT_EQ(name, u"Blue");
  // Only 7 and 3 reached the hook. The call with the non-numeric identifier returned before asking
  // for a row.
  EXPECT_EQ(asked, (std::vector<Integer>{7, 3}));
  SkinReader = {};
}

TEST(SkinPainters, TheUserSkinPainterStartsFromTheDefaultSkinAndTakesLoadedOnes) {
  // Registration puts a UserSkin painter built from the default skin into the manager. The cast to
  // the concrete class gives access to LoadFromStream and the bevel colours.
  RegisterUserSkinPainter();
  auto* painter = dynamic_cast<TksdxSkinsUserSkinPainter*>(SkinPainterManager().Find(u"UserSkin"));
  ASSERT_NE(painter, nullptr);
  EXPECT_EQ(painter->GetContainerBorderWidth(), 1);
  EXPECT_EQ(painter->Skin().ColorOf("Window"), TColor(0xE6E4E3));
  struct Case {
    const char* Name;
    std::string Blob;
    bool Loads;
    TColor Light, Dark;
  };
  // The cases run in order on one painter. A failed load keeps the skin already loaded, so the
  // last case sees the previous case's bevel colours. A skin without both bevel entries gives
  // 0xFFFFFF and 0x808080.
  const Case cases[] = {
      {"default skin", DefaultUserSkinData(), true, 0xFFFFFF, 0xA09482},
      {"no bevel colours", WriteSkinContainer({{{"Window", 0x123456}}}), true, 0xFFFFFF, 0x808080},
      {"bevel colours", WriteSkinContainer({{{"BevelLight", 0x010203}, {"BevelDark", 0x040506}}}), true, 0x010203,
       0x040506},
      {"not a skin: the last one stays", "<skin/>", false, 0x010203, 0x040506},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(painter->LoadFromStream({reinterpret_cast<const Byte*>(c.Blob.data()), c.Blob.size()}), c.Loads);
    TColor light = 0, dark = 0;
    painter->GetBevelShapeColors(light, dark);
    EXPECT_EQ(light, c.Light);
    EXPECT_EQ(dark, c.Dark);
  }
  RegisterUserSkinPainter();  // a fresh one from the default skin in its place
  ASSERT_NE(SkinPainterManager().Find(u"UserSkin"), nullptr);
  EXPECT_EQ(SkinPainterManager().Find(u"UserSkin")->Skin().ColorOf("Window"), TColor(0xE6E4E3));
  // After unregistering, Find returns null, so later tests start without this painter.
  UnregisterUserSkinPainter();
  EXPECT_EQ(SkinPainterManager().Find(u"UserSkin"), nullptr);
}
