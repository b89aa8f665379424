/*
 * Defines, counts, fills and empties the process-wide message variables by expanding the
 * SMI_MESSAGES table, and builds and throws the damaged-file exceptions whose texts start with the
 * invalid-format message.
 */
#include "import/ImportMessages.h"

#include "import/ImportExceptions.h"
#include "platform/rtl/ByteReader.h"
#include "tablefiles/TableFileErrors.h"

// Empty until unit start assigns the texts, so nothing but an empty string
// is made before main.
#define SMI_DEFINE_MESSAGE(name, text) String name;
// One String per table entry; the text argument is left out here.
SMI_MESSAGES(SMI_DEFINE_MESSAGE)
#undef SMI_DEFINE_MESSAGE

int ImportMessageCount() {
#define SMI_COUNT_MESSAGE(name, text) +1
  // Each entry expands to +1, so a table of three entries reads 0 +1 +1 +1 and returns 3.
  return 0 SMI_MESSAGES(SMI_COUNT_MESSAGE);
#undef SMI_COUNT_MESSAGE
}

void InitImportMessages() {
// Called again, it puts the English texts back over any text a host replaced.
#define SMI_INIT_MESSAGE(name, text) name = text;
  SMI_MESSAGES(SMI_INIT_MESSAGE)
#undef SMI_INIT_MESSAGE
}

void ClearImportMessages() {
#define SMI_CLEAR_MESSAGE(name, text) name.clear();
  SMI_MESSAGES(SMI_CLEAR_MESSAGE)
#undef SMI_CLEAR_MESSAGE
}

namespace {

String DamagedFileMessage(const String& fileName, const String& reason) {
  return DamagedFileText(String(strEInvalidFileFormat), fileName, reason);
}

}  // namespace

void RaiseDamagedFile(const String& fileName, const String& reason) {
  throw ESMIFileFormatException(DamagedFileMessage(fileName, reason));
}

void RaiseValueTooLarge(const String& fileName) {
  // The shift by 20 gives the limit in whole megabytes, rounded down.
  throw ESMIValueTooLarge(DamagedFileMessage(
      fileName, Format(u"it holds a value, record or element larger than %d MB, which is not read",
                       {Int64{kMaxValueBytes >> 20}})));
}

void RaiseColumnPastSheet(const String& fileName, Integer column) {
  // The column is zero-based, so column 0 is reported as 1; the sum is taken in Int64.
  RaiseDamagedFile(fileName, Format(u"a cell lies in column %d, past the sheet's %d columns",
                                    {Int64{column} + 1, Int64{kWorksheetColumns}}));
}

void RaiseCutBeforeEndRecord(const String& fileName) {
  RaiseDamagedFile(fileName, u"the file is cut: it ends before its end-of-file record");
}

void RaiseRecordsCut(const String& fileName, UInt64 wholeRecords, UInt64 announced) {
  RaiseDamagedFile(fileName, RecordsCutReason(wholeRecords, announced));
}
