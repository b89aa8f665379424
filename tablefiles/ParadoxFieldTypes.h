// The field types of a Paradox table, one set of codes for reading and
// writing a table.
#pragma once

#include "platform/rtl/Strings.h"

enum TParadoxFieldType : Byte {
  pxfAlpha = 1, pxfDate = 2, pxfShort = 3, pxfLong = 4, pxfCurrency = 5, pxfNumber = 6, pxfLogical = 9,
  pxfMemoBLOB = 12, pxfBLOB = 13, pxfFmtMemoBLOB = 14, pxfOLE = 15, pxfGraphic = 16, pxfTime = 20,
  pxfTimestamp = 21, pxfAutoInc = 22, pxfBCD = 23, pxfBytes = 24
};

// The types whose values lie in the BLOB file past their record's part:
// memo and BLOB fields.
inline bool IsParadoxBLOBType(Byte type) {
  return type == pxfMemoBLOB || type == pxfBLOB || type == pxfFmtMemoBLOB || type == pxfOLE || type == pxfGraphic;
}
