// What a run of the dataset exchange leaves for
// TdbFunctions::LastExchangeError: set at its start (empty) and where it
// fails or carries less than everything.
#pragma once

#include "platform/rtl/Strings.h"

void SetExchangeReport(String text);
// Adds a note to what the run reported so far, one a line.
void AddExchangeReport(const String& text);
