// The refusals of the table-file layouts. Their texts are this library's
// own, so a host that only writes tables (and never starts the import's
// unit) reads the same words as the import does.
#pragma once

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"

// A table, memo or BLOB file that is cut, damaged or not of its kind.
RTL_DECLARE_EXCEPTION(ETableFileError, Exception)

inline constexpr StringView kTableFileInvalidFormat = u"Invalid file version or file format.";

// The text every refusal of a damaged file reads as: `head` (the
// invalid-format text, in the caller's words), then the file's name without
// its folder and what is wrong with it. The import's readers of other
// formats say it the same way.
String DamagedFileText(StringView head, const String& fileName, const String& reason);
// What is wrong with a table that holds fewer whole records than its header
// announces.
String RecordsCutReason(UInt64 wholeRecords, UInt64 announced);

// Raises ETableFileError with the invalid-format text, naming the file
// (without its folder) and what is wrong with it.
[[noreturn]] void RaiseDamagedTable(const String& fileName, const String& reason);
// The same for a table that holds fewer whole records than its header
// announces: the records after the cut are lost, never a shorter table.
[[noreturn]] void RaiseTableRecordsCut(const String& fileName, UInt64 wholeRecords, UInt64 announced);
