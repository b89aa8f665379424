/*
 * Translates between the platform's field types and the table's internal data types. Field type to
 * data type is a lookup in a table indexed by the field type, with the timestamp-with-offset type
 * handled first and a sub data type allowed to narrow a few results; data type to field type is a
 * switch. The mapping is not one to one: several data types share a field type and several field
 * types share a data type, so a round trip can change the type. Default hands out one shared
 * instance.
 */
#include "table/FieldTypeMap.h"

#include "platform/rtl/Exceptions.h"
#include "table/UnitNames.h"

namespace {

// Internal data type by field type, for the platform's 52 field types.
constexpr TDataType DataTypeMap[ftLastPlatformType + 1] = {
    dtUnknown,    // ftUnknown
    dtString,     // ftString
    dtInt16,      // ftSmallint
    dtInt32,      // ftInteger
    dtUInt16,     // ftWord
    dtBoolean,    // ftBoolean
    dtFloat,      // ftFloat
    dtCurrency,   // ftCurrency
    dtBCD,        // ftBCD
    dtDate,       // ftDate
    dtTime,       // ftTime
    dtDateTime,   // ftDateTime
    dtBytes,      // ftBytes
    dtVarBytes,   // ftVarBytes
    dtInt32,      // ftAutoInc
    dtBlob,       // ftBlob
    dtMemo,       // ftMemo
    dtBlob,       // ftGraphic
    dtMemo,       // ftFmtMemo
    dtUnknown,    // ftParadoxOle
    dtUnknown,    // ftDBaseOle
    dtUnknown,    // ftTypedBinary
    dtCursor,     // ftCursor
    dtString,     // ftFixedChar
    dtWideString, // ftWideString
    dtInt64,      // ftLargeint
    dtObject,     // ftADT
    dtArray,      // ftArray
    dtReference,  // ftReference
    dtTable,      // ftDataSet
    dtUnknown,    // ftOraBlob
    dtUnknown,    // ftOraClob
    dtVariant,    // ftVariant
    dtUnknown,    // ftInterface
    dtUnknown,    // ftIDispatch
    dtGuid,       // ftGuid
    dtSQLTimeStamp,        // ftTimeStamp
    dtFMTBCD,              // ftFMTBcd
    dtWideString,          // ftFixedWideChar
    dtWideMemo,            // ftWideMemo
    dtUnknown,             // ftOraTimeStamp
    dtUnknown,             // ftOraInterval
    dtUInt32,              // ftLongWord
    dtInt8,                // ftShortint
    dtUInt8,               // ftByte
    dtExtended,            // ftExtended
    dtUnknown,             // ftConnection
    dtUnknown,             // ftParams
    dtUnknown,             // ftStream
    dtSQLTimeStampOffset,  // ftTimeStampOffset
    dtUnknown,             // ftObject
    dtSingle,              // ftSingle
};

}  // namespace

// Extended string forms fall back to their plain field types and dtUInt64 to ftLargeint, so with
// no narrowing sub type GetDataType(GetFieldType(dtUInt64)) gives dtInt64.
TFieldType TFieldTypeMap::GetFieldType(TDataType dataType) const {
  switch (dataType) {
    case dtUnknown: return ftUnknown;
    case dtString: case dtExtString: return ftString;
    case dtWideString: case dtExtWideString: return ftWideString;
    case dtInt8: return ftShortint;
    case dtInt16: return ftSmallint;
    case dtInt32: return ftInteger;
    case dtInt64: case dtUInt64: return ftLargeint;
    case dtUInt8: return ftByte;
    case dtUInt16: return ftWord;
    case dtUInt32: return ftLongWord;
    case dtSingle: return ftSingle;
    case dtFloat: return ftFloat;
    case dtExtended: return ftExtended;
    case dtCurrency: return ftCurrency;
    case dtBCD: return ftBCD;
    case dtFMTBCD: return ftFMTBcd;
    case dtDate: return ftDate;
    case dtTime: return ftTime;
    case dtDateTime: return ftDateTime;
    case dtSQLTimeStamp: return ftTimeStamp;
    // The offset timestamp maps to ftDATimeStampOffset, not to the platform's ftTimeStampOffset,
    // although both map back to dtSQLTimeStampOffset.
    case dtSQLTimeStampOffset: return ftDATimeStampOffset;
    case dtBoolean: return ftBoolean;
    case dtBytes: return ftBytes;
    case dtVarBytes: case dtExtVarBytes: return ftVarBytes;
    case dtBlob: return ftBlob;
    case dtMemo: return ftMemo;
    case dtWideMemo: return ftWideMemo;
    case dtVariant: return ftVariant;
    case dtObject: return ftADT;
    case dtReference: return ftReference;
    case dtArray: return ftArray;
    case dtTable: return ftDataSet;
    case dtGuid: return ftGuid;
    case dtCursor: return ftCursor;
    // Any data type not listed fails an assertion, with no field type returned.
    default: AssertionFailed(ZizODUnit, u"Unknown data type");
  }
}

TDataType TFieldTypeMap::GetDataType(TFieldType fieldType, TDataType subDataType) const {
  TDataType result = dtUnknown;
  if (fieldType == ftDATimeStampOffset) {
    result = dtSQLTimeStampOffset;
  } else if (fieldType <= ftLastPlatformType) {
    result = DataTypeMap[fieldType];
  }
  // A sub data type narrows only three results: ftSmallint with dtUInt8 gives dtUInt8 and ftFloat
  // with dtSingle gives dtSingle, while ftInteger keeps dtInt32 whatever the sub type.
  if ((result == dtInt16 || result == dtInt64 || result == dtFloat) &&
      (subDataType == dtInt8 || subDataType == dtUInt8 || subDataType == dtUInt32 || subDataType == dtSingle)) {
    result = subDataType;
  }
  return result;
}

const TFieldTypeMap& TFieldTypeMap::Default() {
  // A function-local static is built once, on first call, and C++ makes that first construction
  // thread-safe; every caller shares it.
  static const TFieldTypeMap map;
  return map;
}
