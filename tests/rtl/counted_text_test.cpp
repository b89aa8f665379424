// The form a count takes in English and in Slovene, and a counted text's
// form as a host may have written it.
#include <gtest/gtest.h>

#include "platform/rtl/CountedText.h"
#include "platform/rtl/RunNotes.h"
#include "platform/rtl/Strings.h"

// Forms are indices. English gives 0 for 1 and -1 and gives 1 for everything else. Slovene goes by
// the last two digits of the size: 1 gives 0 (1, 101, 1001), 2 gives 1, 3 and 4 give 2, and
// anything else gives 3 (0, 5, 11, 12, 111).
TEST(CountedText, EachCountTakesItsLanguagesForm) {
  const struct {
    Int64 Count;
    int English, Slovene;
  } cases[] = {
      {0, 1, 3},   {1, 0, 0},   {2, 1, 1},   {3, 1, 2},     {4, 1, 2},   {5, 1, 3},
      {11, 1, 3},  {12, 1, 3},  {101, 1, 0}, {102, 1, 1},   {103, 1, 2}, {111, 1, 3},
      {1001, 1, 0}, {-1, 0, 0}, {-2, 1, 1},  {1000000, 1, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Count);
    EXPECT_EQ(CountForm(TTextLanguage::English, c.Count), c.English);
    EXPECT_EQ(CountForm(TTextLanguage::Slovene, c.Count), c.Slovene);
  }
}

// Forms in the text are separated by '|', and the index from CountForm picks one of them, counting
// from the first.
TEST(CountedText, TheFormIsPickedFromTheTextAndAShortTextGivesItsLast) {
  const StringView slovene = u"%d vrstica|%d vrstici|%d vrstice|%d vrstic";
  EXPECT_EQ(CountedForm(TTextLanguage::Slovene, slovene, 1), u"%d vrstica");
  EXPECT_EQ(CountedForm(TTextLanguage::Slovene, slovene, 2), u"%d vrstici");
  EXPECT_EQ(CountedForm(TTextLanguage::Slovene, slovene, 3), u"%d vrstice");
  EXPECT_EQ(CountedForm(TTextLanguage::Slovene, slovene, 5), u"%d vrstic");
  EXPECT_EQ(CountedForm(TTextLanguage::English, u"%d row|%d rows", 1), u"%d row");
  EXPECT_EQ(CountedForm(TTextLanguage::English, u"%d row|%d rows", 7), u"%d rows");
  // A host's text of one form serves every count.
  EXPECT_EQ(CountedForm(TTextLanguage::English, u"Rows: %d", 1), u"Rows: %d");
  // A count of 5 wants Slovene form 3, but only forms 0 and 1 are given, so the last one is
  // returned.
  EXPECT_EQ(CountedForm(TTextLanguage::Slovene, u"%d vrstica|%d vrstici", 5), u"%d vrstici");
}

TEST(RunNotes, TheTextAndTheWindowFollowTheSameNotes) {
  TRunNotes notes;
  // A count of zero and an empty string add nothing, so the notes stay empty.
  notes.Count(0, u"%d number|%d numbers");
  notes.Add(String());
  EXPECT_TRUE(notes.Empty());
  // MayCloseByItself is true only when its argument is true and there are no notes; the later call
  // shows that notes keep it false.
  EXPECT_TRUE(notes.MayCloseByItself(true));
  EXPECT_FALSE(notes.MayCloseByItself(false));
  EXPECT_EQ(notes.Text(u"Done.", u" "), u"Done.");

  // The extra 256 fills the second %d, and a count of 1 picks the singular form.
  notes.Count(1, u"%d column was left out of %d.|%d columns were left out of %d.", 256);
  notes.Count(3, u"%d number|%d numbers");
  notes.Add(u"A copy is kept.");
  EXPECT_FALSE(notes.MayCloseByItself(true));
  // The headline comes first, then each note in the order added, joined by the separator.
  EXPECT_EQ(notes.Text(u"Done.", u" "), u"Done. 1 column was left out of 256. 3 numbers A copy is kept.");
  // Without a headline the notes stand alone.
  EXPECT_EQ(notes.Text(String(), u"\r\n"), u"1 column was left out of 256.\r\n3 numbers\r\nA copy is kept.");
}
