// The glyphs of the lookup's buttons, drawn here: the control menu's, the
// fetch stop's and the filter dialog's.
#pragma once

#include <QIcon>

enum TKyGlyph { kgControlButton, kgFetchStopButton, kgCustomButton };

QIcon KyGlyph(TKyGlyph glyph);
