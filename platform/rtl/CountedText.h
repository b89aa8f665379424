// Texts that say how many of something there are, in the form each count
// takes in the text's language: "1 number", "2 numbers"; in Slovene
// "1 vrstica", "2 vrstici", "3 vrstice", "5 vrstic". The rule that picks
// the form lives here alone.
#pragma once

#include "platform/rtl/Types.h"

enum class TTextLanguage { English, Slovene };

// The form a count takes, from 0: English has two (one, other); Slovene
// four, by the count's last two digits (1; 2; 3 and 4; the rest).
int CountForm(TTextLanguage language, Int64 count);

// A counted text holds one form per form of its language, separated by
// "|". The form for the count, to be formatted by the caller; a text with
// fewer forms (one a host wrote as a single sentence) gives its last for
// the missing ones.
StringView CountedForm(TTextLanguage language, StringView forms, Int64 count);
