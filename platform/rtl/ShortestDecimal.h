// A double as the shortest decimal that reads back as the same double:
// the characters std::to_chars(first, last, value) gives, sooner for the
// values spreadsheets are full of (whole numbers, amounts of a few
// decimals).
#pragma once

#include <charconv>

// Writes value at `at` and returns the end; `last` bounds the writing as
// std::to_chars's does (32 characters always suffice).
char* PutShortestDecimal(char* at, char* last, double value);

#include <string_view>

// Whether the double still shows the decimal digits x 10^exponent (digits:
// the decimal's digits without sign or point, leading and trailing zeros
// allowed; the sign is the double's own): the double is that number
// exactly, or its shortest decimal above has the same digits, which is what
// a reader that shows the double gives back. Every decimal of fifteen
// significant digits or fewer is shown; callers leave those out unasked.
bool ShowsDecimal(std::string_view digits, int exponent, double value);
