#include "tablefiles/TableFileErrors.h"

void RaiseDamagedTable(const String& fileName, const String& reason) {
  const size_t slash = fileName.find_last_of(u"/\\");
  const String name = slash == String::npos ? fileName : fileName.substr(slash + 1);
  throw ETableFileError(String(kTableFileInvalidFormat) + u" (" + (name.empty() ? String(u"file") : name) + u": " +
                        reason + u")");
}

void RaiseTableRecordsCut(const String& fileName, UInt64 wholeRecords, UInt64 announced) {
  RaiseDamagedTable(fileName, u"the file holds " + IntToStr(static_cast<Int64>(wholeRecords)) +
                                  u" whole records of the " + IntToStr(static_cast<Int64>(announced)) +
                                  u" its header announces");
}
