/*
 * Shared groundwork for the table readers. LoadFromFile opens the named file on a stream of its
 * own and loads through LoadFromStream. LoadTable runs the reader's `parse` on a byte reader and
 * keeps it in FTable. An incremental load then reads records on demand with ReadRecordBytes;
 * otherwise LoadAllRecords fills the sheet at once through LoadRecordAt. AfterLoad drops FTable
 * and the memo or BLOB file, and it also runs when a load fails.
 */
#include "import/readers/DatabaseFile.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "import/ImportExceptions.h"
#include "import/ImportMessages.h"
#include "platform/rtl/DateTimeUtils.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"

TDatabaseFile::TDatabaseFile(TComponent* owner) : TSpreadSheetFile(owner) {
  IsIncrementalLoad = true;
  FNameKind = nkFieldName;
}

void TDatabaseFile::LoadFromFile(const String& fileName) {
  TSpreadSheetFile::LoadFromFile(fileName);
  TFileStream stream(fileName, fmOpenRead | fmShareDenyNone);
  LoadFromStream(stream);
  // The records were read from this stream; it closes here.
  AfterLoad();
}

void TDatabaseFile::AfterLoad() {
  FTable.reset();
  CloseSideFile();
}

void TDatabaseFile::LoadTable(TStream& stream, const std::function<void(TByteReader& in)>& parse) {
  // The base step comes first; BeforeLoad follows it.
  TSpreadSheetFile::LoadFromStream(stream);
  BeforeLoad();
  try {
    TByteReader in(stream);
    try {
      parse(in);
    } catch (const EReadError&) {
      // A header or field list that reaches past the end of the file: the
      // file is named, as for every other damage.
      RaiseDamagedFile(FFileName, u"the file ends at byte " + IntToStr(static_cast<Int64>(in.Size())) +
                                      u", inside its header and field descriptions");
    }
    // The reader that parsed the header is kept, positioned after it, for the record reads.
    FTable.emplace(std::move(in));
    if (!IsIncrementalLoad) {
      LoadAllRecords();
      AfterLoad();
    }
  } catch (...) {
    // FTable and the side file are released before the error goes on to the caller.
    AfterLoad();
    throw;
  }
}

void TDatabaseFile::ReadRecordBytes(UInt64 offset, std::vector<Byte>& record) {
  std::fill(record.begin(), record.end(), Byte{0});
  // An offset at or past the end leaves the record all zeros.
  if (offset >= FTable->Size()) return;
  FTable->Seek(offset);
  // A short last record reads only what remains. For example, a 10-byte record with 4 bytes left
  // reads 4 bytes, and the other 6 stay zero.
  FTable->Read(record.data(), static_cast<size_t>(std::min<UInt64>(record.size(), FTable->Remaining())));
}

bool TDatabaseFile::AskForPassword(const TSMIOnPasswordEvent& ask, const std::function<bool(const String&)>& valid) {
  for (int asks = 0;; ++asks) {
    bool cont = false;
    // Without an asker, or once the limit is reached, `cont` stays false. The current password
    // then gets one last check before the loop gives up.
    if (ask && asks < kMostPasswordAsks) {
      cont = true;
      ask(this, FPassword, cont);
    }
    if (valid(FPassword)) return true;
    if (!cont) return false;
  }
}

Integer TDatabaseFile::FindColumn(const String& fieldName) {
  // The comparison ignores case; the first matching field wins.
  const String wanted = UpperCase(fieldName);
  for (size_t i = 0; i < FFieldNames.size(); ++i)
    if (UpperCase(FFieldNames[i]) == wanted) return static_cast<Integer>(i);
  return -1;
}

void TDatabaseFile::FillColumnList(TColumnList& list, const String& /*fieldList*/) {
  list.clear();
  for (size_t i = 0; i < FFieldNames.size(); ++i) list.push_back({FFieldNames[i], static_cast<Integer>(i)});
}

void TDatabaseFile::PrepareSheet(TSMIRowStatuses allStatuses) {
  TSpreadSheet& sheet = Sheets.Spreadsheet(0);
  // For example, "C:\data\a.dbf" gives the caption "a.dbf".
  const size_t slash = FFileName.find_last_of(u"/\\");
  sheet.Caption = slash == String::npos ? FFileName : FFileName.substr(slash + 1);
  sheet.Cells.AutoUsedRangeDetect = FLoadRowStatutes != allStatuses;
}

void TDatabaseFile::LoadAllRecords() {
  Integer sheetRow = 0;
  const Integer count = RecordCount();
  // For example, with 100 records and LastRow 9, records 0 to 9 are read.
  for (Integer recNo = 0; recNo < count && recNo <= FLoadRange.LastRow; ++recNo)
    if (LoadRecordAt(recNo, sheetRow)) ++sheetRow;
}

void TDatabaseFile::EndRecord(Integer row, TSMIRowStatus status) {
  // Rows at or past kMaxSheetRows get no sheet row, but they still get their status.
  if (!IsIncrementalLoad && row < kMaxSheetRows) Sheets.Spreadsheet(0).Cells.AddRow(row);
  SetRowStatus(0, row, status);
}

TByteReader* TDatabaseFile::SideFile(StringView extension) {
  // The lookup is done once; a missing file is not searched again until CloseSideFile resets this
  // flag.
  if (!FSideTried) {
    FSideTried = true;
    // Beside the file a link names, when the table is read through one.
    FSideName = CompanionFileName(LinkTarget(FFileName), extension);
    if (!FFileName.empty() && FileExists(FSideName)) {
      try {
        FSideStream = std::make_unique<TFileStream>(FSideName, fmOpenRead | fmShareDenyNone);
        FSide.emplace(*FSideStream);
      } catch (const Exception&) {
        // A file that exists but cannot be opened gives nullptr, like a missing one.
        FSideStream.reset();
      }
    }
  }
  return FSide ? &*FSide : nullptr;
}

void TDatabaseFile::CloseSideFile() {
  // The reader built over the stream is released before the stream.
  FSide.reset();
  FSideStream.reset();
  FSideTried = false;
}
