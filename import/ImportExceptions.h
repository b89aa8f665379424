// The import suite's exception classes. Each carries only its message, which
// is one of the suite's texts (ImportMessages.h) or, for a file, the text
// formatted with the file's name.
#pragma once

#include "platform/rtl/Exceptions.h"

RTL_DECLARE_EXCEPTION(ESMIFileException, Exception)
RTL_DECLARE_EXCEPTION(ESMICryptException, Exception)
RTL_DECLARE_EXCEPTION(ESMIFileFormatException, Exception)
RTL_DECLARE_EXCEPTION(ESMIMemoFileException, Exception)
RTL_DECLARE_EXCEPTION(ESMIUnknownEncryptionException, Exception)
RTL_DECLARE_EXCEPTION(ESMIInvalidSignatureException, Exception)
RTL_DECLARE_EXCEPTION(ESMISpreadsheetType, Exception)
// A property of the import component that a run needs is not set.
RTL_DECLARE_EXCEPTION(ESMIInvalidPropertyException, Exception)
// An expression that cannot be read, built or evaluated, and the limits an
// expression may not pass (nesting, arguments, recursion, text size).
RTL_DECLARE_EXCEPTION(ESMIParseException, Exception)

// A file holding a value, record or element larger than kMaxValueBytes
// (platform/rtl/ByteReader.h), with the "invalid file format" text naming
// the file. Where the name is not known it is raised with an empty one, and
// the reader of the file raises it again with the name.
RTL_DECLARE_EXCEPTION(ESMIValueTooLarge, ESMIFileFormatException)
[[noreturn]] void RaiseValueTooLarge(const String& fileName);

// A sheet whose table, the rows the run adds by the table's record, would
// take more than an import's memory budget: the run is refused naming the
// sheet and the cell that stretches it, before its first row.
RTL_DECLARE_EXCEPTION(ESMISheetTooSparse, ESMIFileFormatException)

// Raises ESMIFileFormatException with the "invalid file format" text for a
// file that is cut, damaged or not of its kind, naming the file (without
// its folder) and what is wrong with it.
[[noreturn]] void RaiseDamagedFile(const String& fileName, const String& reason);
// The same for a file of records that ends before its end-of-file record:
// the records before the cut are not the whole file.
[[noreturn]] void RaiseCutBeforeEndRecord(const String& fileName);
// The same for a table that holds fewer whole records than its header
// announces: the records after the cut are lost, never a shorter table.
[[noreturn]] void RaiseRecordsCut(const String& fileName, UInt64 wholeRecords, UInt64 announced);
// The columns of a sheet in the formats whose cell records store the
// column in 16 bits but whose sheets hold 256: XLS of every version, Lotus
// WK1 and Symphony, Quattro's DOS and first Windows formats.
inline constexpr Integer kWorksheetColumns = 256;
// Refuses a cell record of those formats whose column lies past the sheet,
// naming the file: read as it stands, it would widen the imported table to
// tens of thousands of empty fields in every row.
[[noreturn]] void RaiseColumnPastSheet(const String& fileName, Integer column);
