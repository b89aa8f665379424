// A double as the shortest decimal that reads back as the same double:
// the characters std::to_chars(first, last, value) gives, sooner for the
// values spreadsheets are full of (whole numbers, amounts of a few
// decimals).
#pragma once

#include <charconv>

// Writes value at `at` and returns the end; `last` bounds the writing as
// std::to_chars's does (32 characters always suffice).
char* PutShortestDecimal(char* at, char* last, double value);
