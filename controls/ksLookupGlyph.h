// The picture of the code-list combos' lookup button (the program's
// "LOOKUP_IMAGE"): a magnifying glass over a list, drawn here at the sizes
// a button asks for, so it stays sharp on dense screens. Qt greys it for a
// disabled or read-only combo.
#pragma once

#include <QIcon>

QIcon LookupImageGlyph();
