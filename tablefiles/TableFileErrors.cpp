/*
 * Builds the texts of refusals of damaged table files and raises them as ETableFileError.
 * RaiseTableRecordsCut words its reason with RecordsCutReason and hands it to RaiseDamagedTable,
 * which frames it with DamagedFileText.
 */
#include "tablefiles/TableFileErrors.h"

String DamagedFileText(StringView head, const String& fileName, const String& reason) {
  const size_t slash = fileName.find_last_of(u"/\\");
  const String name = slash == String::npos ? fileName : fileName.substr(slash + 1);
  // A name that is empty after the folder (a path ending in a slash) reads as "file". For example,
  // "C:\data\People.db" with reason "cut" gives the head followed by " (People.db: cut)".
  return String(head) + u" (" + (name.empty() ? String(u"file") : name) + u": " + reason + u")";
}

String RecordsCutReason(UInt64 wholeRecords, UInt64 announced) {
  return u"the file holds " + IntToStr(static_cast<Int64>(wholeRecords)) + u" whole records of the " +
         IntToStr(static_cast<Int64>(announced)) + u" its header announces";
}

void RaiseDamagedTable(const String& fileName, const String& reason) {
  throw ETableFileError(DamagedFileText(kTableFileInvalidFormat, fileName, reason));
}

void RaiseTableRecordsCut(const String& fileName, UInt64 wholeRecords, UInt64 announced) {
  RaiseDamagedTable(fileName, RecordsCutReason(wholeRecords, announced));
}
