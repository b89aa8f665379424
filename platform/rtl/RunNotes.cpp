/*
 * Collects non-empty notes in the order they arrive and joins them behind a headline.
 */
#include "platform/rtl/RunNotes.h"

#include "platform/rtl/CountedText.h"
#include "platform/rtl/Strings.h"

void TRunNotes::Add(const String& note) {
  if (!note.empty()) FNotes.push_back(note);
}

void TRunNotes::Count(Int64 count, StringView forms) {
  if (count > 0) Add(Format(CountedForm(TTextLanguage::English, forms, count), {count}));
}

void TRunNotes::Count(Int64 count, StringView forms, Int64 second) {
  if (count > 0) Add(Format(CountedForm(TTextLanguage::English, forms, count), {count, second}));
}

String TRunNotes::Text(const String& headline, StringView separator) const {
  String text = headline;
  for (const String& note : FNotes) {
    // The separator goes only between pieces: an empty headline with notes A and B gives A, the
    // separator, then B.
    if (!text.empty()) text += separator;
    text += note;
  }
  return text;
}
