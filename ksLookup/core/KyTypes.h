// Enumerations and constants shared by the data provider, the filter dialog
// and the lookup combo box.
#pragma once

#include "platform/rtl/Types.h"

// Coarse value type of a column or a search value.
enum TKyGenericDataType { gdtUnknown, gdtBoolean, gdtInteger, gdtFloat, gdtDateTime, gdtString };
// Where a typed pattern must match inside a column value.
enum TKyMatchMode { mmAnywhere, mmBeginning };
// Search the pattern, or first look for the one row that equals the key.
enum TKySearchMode { smFullTextSearch, smDistinctWithAll, smDistinctOnly };
// How the search pattern is to be read.
enum TKyDataTypeHint { dhGeneric, dhDateTime };

inline constexpr Integer DefDropDownRows = 8;
inline constexpr Integer DefMaxRecFetch = 10000;
// ReturnRows values: the field structure only, or everything in the background.
inline constexpr Integer KyOpenFetchStructureOnly = 0;
inline constexpr Integer KyOpenFetchAllInBackground = 2147483647;
// Progress values reported when a fetch starts and when it ends.
inline constexpr Integer KyFetchStarting = -1;
inline constexpr Integer KyFetchFinished = -2;
