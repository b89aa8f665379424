// The formats the number tests run under: the program's own (decimal
// comma, thousands "."), which no file format reads, and English ones.
#pragma once

#include <gtest/gtest.h>

#include "platform/rtl/FormatSettings.h"

// Runs the body once under each, with FormatSettings set to it and the
// run named in a failure's trace; the settings found are restored after,
// also when the body fails.
template <class Body>
void ForEachNumberLocale(Body body) {
  struct Restore {
    TFormatSettings Saved = FormatSettings;
    ~Restore() { FormatSettings = Saved; }
  } restore;
  for (const char* locale : {"", "en_US"}) {
    SCOPED_TRACE(*locale ? locale : "the program's own formats");
    FormatSettings = *locale ? TFormatSettings::ForLocale(locale) : TFormatSettings::Slovene();
    body();
  }
}
