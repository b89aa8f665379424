// The date, time and duration forms of ISO 8601 that workbook packages
// store their values in: "2024-03-01", "2024-03-01T10:30:00.5" (a zone
// suffix is passed over), "10:30:00", and durations "PT10H30M00S" or
// "-P1DT2H".
#pragma once

#include <string_view>

#include "platform/rtl/Types.h"

// A date, a date with a time, or a time of day alone; false for anything
// else (a field out of range included).
bool ReadIsoDateTime(std::string_view text, TDateTime& value);
// A duration as days (a time of day for durations under one day); false
// for anything else.
bool ReadIsoDuration(std::string_view text, TDateTime& value);
