/*
 * Picks a count's grammatical form by language and returns the matching "|"-separated part of a
 * text.
 */
#include "platform/rtl/CountedText.h"

int CountForm(TTextLanguage language, Int64 count) {
  const Int64 n = count < 0 ? -count : count;
  switch (language) {
    case TTextLanguage::English:
      return n == 1 ? 0 : 1;
    case TTextLanguage::Slovene:
      switch (n % 100) {
        case 1: return 0;
        case 2: return 1;
        case 3: case 4: return 2;
        default: return 3;
      }
  }
  return 0;
}

StringView CountedForm(TTextLanguage language, StringView forms, Int64 count) {
  const int wanted = CountForm(language, count);
  size_t start = 0;
  // For Slovene, "vrstica|vrstici|vrstice|vrstic" with count 5 gives form 3; the loop passes three
  // bars and returns "vrstic".
  for (int form = 0; form < wanted; ++form) {
    const size_t bar = forms.find(u'|', start);
    if (bar == StringView::npos) break;
    start = bar + 1;
  }
  const size_t end = forms.find(u'|', start);
  return forms.substr(start, end == StringView::npos ? StringView::npos : end - start);
}
