#include "export/writers/ExportToDBF.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include <zlib.h>

#include "export/ExportMessages.h"
#include "export/RowSources.h"
#include "export/writers/AppendedColumns.h"
#include "export/writers/ByteOutput.h"
#include "tablefiles/DBFTable.h"
#include "tablefiles/TableFileErrors.h"
#include "tablefiles/TableFileParts.h"
#include "platform/db/DBConsts.h"
#include "platform/db/Field.h"
#include "platform/rtl/DateTimeUtils.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/ByteReader.h"
#include "platform/rtl/MemoFileStamp.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/TextConvert.h"

using namespace SME;

namespace {

constexpr Cardinal kMemoBlock = 512;
// The memo files a dBase or FoxPro table's reader pairs with it.
constexpr std::initializer_list<StringView> kMemoExtensions = {u".dbt", u".fpt", u".smt"};
// The records a table's 32-bit count holds.
constexpr Int64 kMaxRecords = 0xFFFFFFFF;

constexpr size_t kMemoFlushSize = 1 << 16;
// The 16-bit sizes of the header.
constexpr Integer kMaxSize = 65535;
// The most characters readers take in a number field.
constexpr Integer kNumberLength = 20;

// Defined with the append (ReadExistingTable), which they serve first.
Cardinal OpenTableToAddTo(TDBFTable& reader, TStream& stream, const String& table);
void RefuseCountPast(const String& table, Int64 held, Int64 adding);

bool IsMemoFieldType(TFieldType type) {
  switch (type) {
    case ftVarBytes: case ftBlob: case ftMemo: case ftGraphic: case ftFmtMemo: case ftParadoxOle:
    case ftDBaseOle: case ftTypedBinary: case ftCursor: case ftWideMemo:
      return true;
    default:
      return false;
  }
}

// The header's date of last update: today's.
void StampToday(TDBFHeader& header) {
  Word year, month, day;
  DecodeDate(Date(), year, month, day);
  header.LastUpdateYear = static_cast<Byte>((year - 1900) % 256);
  header.LastUpdateMonth = static_cast<Byte>(month);
  header.LastUpdateDay = static_cast<Byte>(day);
}

// `bytes` placed in a field of `length`: left-aligned and cut, or
// right-aligned with a longer text keeping its last bytes.
void PlaceInField(std::string& out, size_t at, size_t length, std::string_view bytes, bool right) {
  if (bytes.size() >= length) {
    std::memcpy(out.data() + at, right ? bytes.data() + bytes.size() - length : bytes.data(), length);
    return;
  }
  const size_t pad = length - bytes.size();
  std::memcpy(out.data() + at + (right ? pad : 0), bytes.data(), bytes.size());
}

}  // namespace

TRODirezaToDBF::TRODirezaToDBF(TComponent* owner) : TRODirezaToCellBufferedFile(owner) { SetTableType(teDBase); }

TRODirezaToDBF::~TRODirezaToDBF() = default;

void TRODirezaToDBF::Assign(const TComponent* source) {
  TRODirezaToCellBufferedFile::Assign(source);
  if (const auto* from = dynamic_cast<const TRODirezaToDBF*>(source)) {
    AddTitle = false;
    DBFVersion = from->DBFVersion;
    DBFMemoType = from->DBFMemoType;
    LanguageID = from->LanguageID;
  }
}

void TRODirezaToDBF::InternalBeforeProcess() {
  // Writing a new table in place of the one the rows were to be added to
  // would lose its rows: refused before anything is written.
  if (HasOption(Options, soMergeData) && !AppendsToTable)
    throw EFCreateError(Format(strMergeNotWritten, {FileName}));
  TRODirezaToCellBufferedFile::InternalBeforeProcess();
  Header.clear();
  Footer.clear();
  AddTitle = false;
  MemoFileName.clear();
  FTablesToAddTo.clear();
  FCheckedNewTables.clear();
}

bool TRODirezaToDBF::IsFPT() const { return HasFoxProMemoLayout(DBFVersion, DBFMemoType); }

bool TRODirezaToDBF::IsDBase3MemoLayout() const { return !FIsFPT && DBFFlavour(DBFVersion).PlainMemoBlocks; }

// ---------------------------------------------------------------------------
// Files

void TRODirezaToDBF::InternalFileCreate(const String& fileName) {
  TRODirezaToCellBufferedFile::InternalFileCreate(fileName);
  // A caller's stream keeps its memos beside the export's file name; a
  // table written through a link keeps them beside the file the link names.
  const String table = LinkTarget(fileName.empty() ? FileName : fileName);
  FIsFPT = IsFPT();
  // A new table's memo file is its own name's; rows added to a table go to
  // the memo file it has (ReadExistingTable).
  MemoFileName = table.empty() ? String()
                               : NewCompanionFileName(table, MemoExtension(FIsFPT ? dmFPT : DBFMemoType));
  if (!MemoFileName.empty()) NoteKeptCopies(MemoFileName);
  FMemoVersion = arrDBFVersion[DBFVersion];
  MEMOStream.reset();
  FMemoBuffer.clear();
  FNextBlock = 1;
  FMemoBlockSize = kMemoBlock;
  MemoIsExists = false;
  FAppending = FIsMergedFile;
  FTableCodePage = 0;
  FTableName = table;
  if (FAppending)
    ReadExistingTable(table);
  else if (!table.empty() &&
           std::find(FCheckedNewTables.begin(), FCheckedNewTables.end(), table) == FCheckedNewTables.end())
    RefuseTakingAnotherTablesCompanion(table, kMemoExtensions);
}

void TRODirezaToDBF::OpenMemoFile() {
  if (MemoFileName.empty()) throw EFCreateError(u"A table with memo fields needs a file name for its memo file.");
  if (!FAppending &&
      std::find(FCheckedNewTables.begin(), FCheckedNewTables.end(), FTableName) == FCheckedNewTables.end())
    RefuseCompanionOfAnotherCase(MemoFileName, FTableName);
  MEMOStream = std::make_unique<TSafeFileWriter>(MemoFileName, FAppending);
  FMemoStamp = 0;
  if (FAppending) return ReadExistingMemoFile();
  // The first block is the header; its final form is written at the end.
  FMemoBuffer.assign(kMemoBlock, '\0');
}

void TRODirezaToDBF::FlushMemo() {
  if (MEMOStream && !FMemoBuffer.empty()) {
    FMemoStamp = static_cast<Cardinal>(
        crc32(FMemoStamp, reinterpret_cast<const Bytef*>(FMemoBuffer.data()), static_cast<uInt>(FMemoBuffer.size())));
    MEMOStream->Stream().WriteBuffer(FMemoBuffer.data(), static_cast<Int64>(FMemoBuffer.size()));
  }
  FMemoBuffer.clear();
}

void TRODirezaToDBF::WriteFileBegin() {
  TRODirezaToCellBufferedFile::WriteFileBegin();
  // The buffer is empty here, so the stream's position is the table's start.
  FHeaderPos = OutputStream != nullptr ? OutputStream->Position() : 0;
  FHeaderWritten = false;
  FRecordsWritten = 0;
  FInRecord = false;
}

void TRODirezaToDBF::InternalFileClose() {
  TRODirezaToCellBufferedFile::InternalFileClose();
  if (FAppending) return CloseAppendedTable();
  // The header counts the records this file holds, whatever was skipped,
  // cancelled or split off after the count was announced.
  if (OutputStream != nullptr && FHeaderWritten && static_cast<Cardinal>(FRecordsWritten) != FHeader.NumberOfRecords) {
    FHeader.NumberOfRecords = static_cast<Cardinal>(FRecordsWritten);
    PatchLE32(*OutputStream, FHeaderPos + 4, FHeader.NumberOfRecords);
  }
  // The table carries the stamp its finished memo file carries
  // (MemoFileStamp.h).
  if (OutputStream != nullptr && FHeaderWritten && FClosingMemo)
    PatchLE32(*OutputStream, FHeaderPos + static_cast<Int64>(MemoFileStamp::DbfTableAt), FMemoStamp);
  // A free field's decimals are known only now: the most any value needed.
  if (OutputStream == nullptr || !FHeaderWritten) return;
  const TDBFDescriptorLayout& layout = DescriptorLayout(DBFVersion);
  const Int64 first = FHeaderPos + 32 + layout.HeaderExtra;
  for (size_t k = 0; k < FFields.size(); ++k) {
    TDBFColumnField& field = FFields[k];
    if (!field.FreeDecimals || field.MostDecimals == field.Decimals) continue;
    const Int64 end = OutputStream->Position();
    OutputStream->SetPosition(first + static_cast<Int64>(k) * layout.Size + layout.DecimalsAt);
    OutputStream->WriteBuffer(&field.MostDecimals, 1);
    OutputStream->SetPosition(end);
    field.Decimals = field.MostDecimals;
  }
}

void TRODirezaToDBF::CloseFileStream() {
  // The memo file is finished and synced with the table, and takes its place
  // right before the table does (CommitCompanionFiles): a kill leaves the old
  // pair or the new, or the old table beside the new memo file, whose blocks
  // the old table's reader refuses. A run that fails keeps both old files.
  const bool keep = KeepsOutput();
  if (MEMOStream && keep && FAppending) {
    // An extended memo file keeps its header, its stamp too: the old table
    // beside it still finds each of its memos where it was.
    FlushMemo();
    char next[4];
    if (FIsFPT) PutBE32(next, FNextBlock);
    else PutLE32(next, FNextBlock);
    MEMOStream->Stream().SetPosition(0);
    MEMOStream->Stream().WriteBuffer(next, 4);
  } else if (MEMOStream && keep) {
    FlushMemo();
    char header[kMemoBlock] = {};
    if (FIsFPT) {
      PutBE32(header, FNextBlock);
      header[6] = static_cast<char>(kMemoBlock >> 8);
      header[7] = static_cast<char>(kMemoBlock & 0xFF);
    } else {
      PutLE32(header, FNextBlock);
      // Readers take 3 here for dBase III blocks, which have no block
      // header; a dBase IV table's memo file must not claim it.
      header[16] = static_cast<char>(IsDBase3MemoLayout() ? FMemoVersion : 0);
      PutLE16(header + 20, kMemoBlock);
    }
    std::memcpy(header + MemoFileStamp::DbfMemoAt, MemoFileStamp::Tag, 4);
    PutLE32(header + MemoFileStamp::DbfMemoAt + 4, FMemoStamp);
    MEMOStream->Stream().SetPosition(0);
    MEMOStream->Stream().WriteBuffer(header, kMemoBlock);
  }
  FMemoBuffer.clear();
  FClosingMemo = std::move(MEMOStream);
  const bool hasMemo = FClosingMemo != nullptr;
  if (hasMemo && keep) FClosingMemo->Prepare();
  try {
    TRODirezaToCellBufferedFile::CloseFileStream();
  } catch (...) {
    // A memo file already written over in place gets its old contents back,
    // which go with the old table.
    FClosingMemo.reset();
    FHeldMemo.reset();
    throw;
  }
  std::unique_ptr<TSafeFileWriter> memo = std::move(FClosingMemo);
  // The table is whole: the memo file's old contents are no longer needed.
  if (FHeldMemo) FHeldMemo->ReleaseOldContents();
  FHeldMemo.reset();
  if (!keep) return;
  // A caller's stream: the memo file is this run's only file to commit.
  if (memo)
    memo->Commit();
  else if (!hasMemo && !MemoFileName.empty() && FileExists(MemoFileName))
    // A memo file of an earlier table of this name no longer belongs to it.
    DeleteFile(MemoFileName);
}

void TRODirezaToDBF::FilesBeside(const String& file, bool adding, std::vector<String>& files) {
  const String table = LinkTarget(file);
  // The run writes or removes only the new table's own memo file: one of
  // another case is another table's or no table's, and is never replaced
  // (the run refuses instead, or leaves it).
  const String memo = NewCompanionFileName(table, MemoExtension(IsFPT() ? dmFPT : DBFMemoType));
  if (!adding && FileExists(memo) && TableOfCompanion(memo, table).empty()) files.push_back(memo);
}

void TRODirezaToDBF::CheckFileOfRun(const String& file, Integer rows, bool adding) {
  const String table = LinkTarget(file);
  if (adding) {
    TFileStream stream(table, fmOpenRead | fmShareDenyNone);
    // An empty file gets a new table (InternalFileCreate).
    if (stream.Size() > 0) {
      TTableToAddTo read = ReadTableToAddTo(stream, table);
      RefuseCountPast(table, read.Header.NumberOfRecords, rows);
      std::vector<String> fieldNames;
      for (const TDBFField& field : read.Fields) fieldNames.push_back(field.FieldName);
      AppendedColumnFields(ExportedFieldNames(), fieldNames);
      FTablesToAddTo.push_back(std::move(read));
      return;
    }
  }
  RefuseTakingAnotherTablesCompanion(table, kMemoExtensions);
  if (ColumnsNeedMemo())
    RefuseCompanionOfAnotherCase(NewCompanionFileName(table, MemoExtension(IsFPT() ? dmFPT : DBFMemoType)), table);
  FCheckedNewTables.push_back(table);
}

bool TRODirezaToDBF::ColumnsNeedMemo() {
  const bool all = HasOption(Options, soExportInvisibleFields);
  for (const auto& column : Columns) {
    if (!all && !column->Visible) continue;
    if (column->DataType == ctMEMO || column->DataType == ctGraphic || column->DataType == ctBLOB) return true;
    // The column's field type, as WriteColWidth takes it.
    if (!HasOption(Options, soFieldMask) &&
        IsMemoFieldType(SourceDataEngine() != nullptr ? SourceDataEngine()->DataTypeByColumn(*column)
                                                      : CellType2FieldType(column->DataType)))
      return true;
  }
  return false;
}

void TRODirezaToDBF::CommitCompanionFiles() {
  // Written over in place, the memo file keeps its copy of the old contents
  // until the table is whole too: a kill while the table is written leaves
  // the old memo beside the table's own old contents.
  if (FClosingMemo) {
    FClosingMemo->HoldOldContents();
    FClosingMemo->Commit();
  }
  FHeldMemo = std::move(FClosingMemo);
}

void TRODirezaToDBF::WriteString(const String& text) {
  if (OutputStream == nullptr || text.empty()) return;
  AnsiBytes(text, IsByteCharacterSet(), FBytes);
  WriteBytes(FBytes.data(), FBytes.size());
}

// ---------------------------------------------------------------------------
// Header and descriptors

void TRODirezaToDBF::SwitchToMemoVariant() { DBFVersion = DBFFlavour(DBFVersion).MemoVariant; }

void TRODirezaToDBF::WriteDimensions(Integer rowCount, Integer colCount) {
  TRODirezaToCellBufferedFile::WriteDimensions(rowCount, colCount);
  if (FAppending) {
    RefuseCountPast(FTableName, FOldRecords, rowCount);
    // The table's own fields: each column takes one (WriteColWidth).
    MemoIsExists = std::any_of(FTableFields.begin(), FTableFields.end(),
                               [](const TDBFField& f) { return f.FieldType == 'M'; });
    MapColumnsToFields();
    return;
  }
  MemoIsExists = std::any_of(Columns.begin(), Columns.end(), [](const auto& column) {
    return column->DataType == ctMEMO || column->DataType == ctGraphic || column->DataType == ctBLOB;
  });
  if (MemoIsExists) SwitchToMemoVariant();
  FHeader = TDBFHeader();
  FHeader.VersionNumber = arrDBFVersion[DBFVersion];
  StampToday(FHeader);
  FHeader.NumberOfRecords = static_cast<Cardinal>(rowCount);
  // One descriptor for each exported column; the column count names one more.
  FFields.assign(static_cast<size_t>(std::max<Integer>(colCount - 1, 0)), TDBFColumnField());
  FHeader.NumberOfFields = static_cast<Integer>(FFields.size());
}

AnsiString TRODirezaToDBF::UniqueFieldName(const AnsiString& name, Integer k) const {
  AnsiString result = name;
  std::replace(result.begin(), result.end(), ' ', '_');
  const auto taken = [&](const AnsiString& candidate) {
    for (Integer i = 0; i < k && i < static_cast<Integer>(FFields.size()); ++i)
      if (FFields[static_cast<size_t>(i)].NameBytes == candidate) return true;
    return false;
  };
  while (taken(result)) {
    size_t digits = result.size();
    while (digits > 0 && result[digits - 1] >= '0' && result[digits - 1] <= '9') --digits;
    UInt64 number = 0;
    for (size_t i = digits; i < result.size() && number < 1'000'000'000ULL; ++i)
      number = number * 10 + static_cast<UInt64>(result[i] - '0');
    const std::string suffix = std::to_string(number + 1);
    const size_t keep = suffix.size() >= 10 ? 0 : std::min(digits, 10 - suffix.size());
    result = result.substr(0, keep) + suffix.substr(0, 10);
  }
  return result;
}

void TRODirezaToDBF::WriteColWidth(Integer k, Integer width) {
  TRODirezaToCellBufferedFile::WriteColWidth(k, width);
  if (k < 0 || k >= static_cast<Integer>(FFields.size())) return;
  const bool all = HasOption(Options, soExportInvisibleFields);
  const TSMEColumn* column = nullptr;
  Integer seen = 0;
  for (const auto& c : Columns) {
    if (!all && !c->Visible) continue;
    if (seen++ == k) {
      column = c.get();
      break;
    }
  }
  if (FAppending) return;  // the table's own fields (WriteDimensions)
  TDBFColumnField& field = FFields[static_cast<size_t>(k)];
  field = TDBFColumnField();
  if (column != nullptr) {
    const String& caption = HasOption(Options, soUseFieldNameAsCaption) ? column->FieldName : column->Title.Caption;
    AnsiBytes(caption, false, FBytes);
    field.NameBytes = UniqueFieldName(FBytes.substr(0, 10), k);
    field.FieldName = AnsiToString(field.NameBytes);
  }
  // A column without a width, or with one no field can have, takes the
  // default; a length byte would turn a negative width into a wide field.
  if (width <= 0) width = 10;
  width = std::min<Integer>(width, 255);
  Integer length = width;
  Integer decimals = 0;
  char type = 'C';
  if (column != nullptr && !HasOption(Options, soFieldMask)) {
    const TFieldType dataType = SourceDataEngine() != nullptr ? SourceDataEngine()->DataTypeByColumn(*column)
                                                              : CellType2FieldType(column->DataType);
    switch (dataType) {
      case ftSmallint: case ftWord:
        type = 'N', length = 5;
        break;
      case ftInteger: case ftAutoInc:
        type = 'N', length = width == 10 ? 11 : width;
        break;
      case ftLargeint:
        type = 'N', length = width == 10 ? 18 : width;
        break;
      case ftFloat: case ftCurrency: case ftBCD:
        type = 'N';
        // Without a precision a value keeps its digits, in as much room as
        // a number field has.
        field.FreeDecimals = column->Precision == 0;
        length = field.FreeDecimals ? kNumberLength : width == 10 && column->ColumnKind == ckField ? 15 : width;
        decimals = column->Precision;
        break;
      case ftBoolean:
        type = 'L', length = 1;
        break;
      case ftDate: case ftDateTime:
        type = 'D', length = 8;
        break;
      case ftTime:
        length = 11;
        break;
      default:
        if (IsMemoFieldType(dataType)) type = 'M', length = 10;
        break;
    }
  }
  field.FieldType = type;
  field.Length = static_cast<Byte>(length);
  // Decimals the field cannot show leave at least the point and one digit.
  field.Decimals = static_cast<Byte>(std::clamp<Integer>(decimals, 0, std::max<Integer>(length - 2, 0)));
  field.Address = k == 0 ? 1 : FFields[static_cast<size_t>(k - 1)].Address + FFields[static_cast<size_t>(k - 1)].Length;
}

void TRODirezaToDBF::WriteDataBegin() {
  TRODirezaToCellBufferedFile::WriteDataBegin();
  // Detail levels begin data areas of their own; a table has one header.
  if (FHeaderWritten) return;
  if (FAppending) {
    // The new records follow the old ones, over an end-of-file mark.
    if (MemoIsExists) OpenMemoFile();
    OutputStream->SetPosition(FHeader.HeaderSize + FOldRecords * FHeader.RecordSize);
    FHeaderWritten = true;
    return;
  }
  // A column the row source types as a memo needs the memo file too.
  if (!MemoIsExists && std::any_of(FFields.begin(), FFields.end(), [](const TDBFField& f) { return f.FieldType == 'M'; })) {
    MemoIsExists = true;
    SwitchToMemoVariant();
    FHeader.VersionNumber = arrDBFVersion[DBFVersion];
  }
  if (LanguageID != 0) FHeader.LanguageID = LanguageID;
  else if (CharacterSet == csEBCDIC) FHeader.LanguageID = 0;
  else FHeader.LanguageID = DBFLanguageOfCodePage(CharacterSet == csASCII_MSDOS ? OemCodePage() : AnsiCodePage());
  const TDBFDescriptorLayout& layout = DescriptorLayout(DBFVersion);
  const Int64 headerSize =
      Int64{layout.Size} * static_cast<Int64>(FFields.size()) + 33 + layout.HeaderExtra + BackLinkAreaSize(DBFVersion);
  const Int64 recordSize = FFields.empty() ? 1 : Int64{FFields.back().Address} + FFields.back().Length;
  CheckFileWidths(headerSize, recordSize);
  FHeader.HeaderSize = static_cast<Word>(headerSize);
  FHeader.RecordSize = static_cast<Word>(recordSize);
  if (MemoIsExists) OpenMemoFile();

  std::string out(static_cast<size_t>(headerSize), '\0');
  char* h = out.data();
  h[0] = static_cast<char>(FHeader.VersionNumber);
  h[1] = static_cast<char>(FHeader.LastUpdateYear);
  h[2] = static_cast<char>(FHeader.LastUpdateMonth);
  h[3] = static_cast<char>(FHeader.LastUpdateDay);
  PutLE32(h + 4, FHeader.NumberOfRecords);
  PutLE16(h + 8, FHeader.HeaderSize);
  PutLE16(h + 10, FHeader.RecordSize);
  h[14] = static_cast<char>(FHeader.IncompleteTransaction);
  h[15] = static_cast<char>(FHeader.Encrypted);
  h[28] = static_cast<char>(FHeader.MDXIsExist);
  h[29] = static_cast<char>(FHeader.LanguageID);
  // The long layout's language driver block names the driver.
  if (layout.HeaderExtra != 0) std::memcpy(h + 32, "DBWINUS0", 8);
  size_t at = 32 + static_cast<size_t>(layout.HeaderExtra);
  for (const TDBFColumnField& field : FFields) {
    std::memcpy(h + at, field.NameBytes.data(), std::min<size_t>(field.NameBytes.size(), 10));
    h[at + static_cast<size_t>(layout.TypeAt)] = field.FieldType;
    if (layout.AddressAt >= 0) PutLE32(h + at + layout.AddressAt, static_cast<Cardinal>(field.Address));
    h[at + static_cast<size_t>(layout.LengthAt)] = static_cast<char>(field.Length);
    h[at + static_cast<size_t>(layout.DecimalsAt)] = static_cast<char>(field.Decimals);
    at += static_cast<size_t>(layout.Size);
  }
  h[at] = 0x0D;
  WriteBytes(out.data(), out.size());
  FHeaderWritten = true;
}

void TRODirezaToDBF::CheckFileWidths(Int64 headerSize, Int64 recordSize) const {
  if (headerSize > kMaxSize)
    throw EDatabaseError(Format(u"A DBF table holds at most %d bytes of field descriptors: %d fields are too many.",
                                {Int64{kMaxSize}, static_cast<Int64>(FFields.size())}));
  if (recordSize > kMaxSize)
    throw EDatabaseError(
        Format(u"A DBF record holds at most %d bytes; these fields take %d.", {Int64{kMaxSize}, recordSize}));
  for (const TDBFColumnField& field : FFields)
    if (field.Length > 255)
      throw EDatabaseError(Format(u"A DBF field holds at most 255 bytes; the field %s takes %d.",
                                  {field.FieldName, Int64{field.Length}}));
}

// ---------------------------------------------------------------------------
// Records

void TRODirezaToDBF::WriteRowStart() {
  TRODirezaToCellBufferedFile::WriteRowStart();
  if (!IsDataArea) return;
  // Every field starts blank, so a record always has its declared size.
  if (FAppending) FRecord = FBlankRecord;
  else FRecord.assign(FHeader.RecordSize, ' ');
  FInRecord = true;
}

void TRODirezaToDBF::WriteRowEnd() {
  // More rows than the run counted at its start: the count still holds them.
  if (FInRecord && FAppending) RefuseCountPast(FTableName, FOldRecords + FRecordsWritten, 1);
  if (FInRecord) {
    WriteBytes(FRecord.data(), FRecord.size());
    ++FRecordsWritten;
    FInRecord = false;
  }
  TRODirezaToCellBufferedFile::WriteRowEnd();
}

TDBFColumnField* TRODirezaToDBF::FieldOfCell(Integer column) {
  if (!IsDataArea || !FInRecord || column < 0 || column >= static_cast<Integer>(FFields.size())) return nullptr;
  return &FFields[static_cast<size_t>(column)];
}

void TRODirezaToDBF::PutField(const TDBFField& descriptor, const std::string& bytes) {
  std::memcpy(FRecord.data() + descriptor.Address, bytes.data(), descriptor.Length);
}

void TRODirezaToDBF::WriteData(TField* field, TCellType cellType, Integer row, Integer column, const String& text,
                               TAlignment alignment, const TFont* font, TColor color) {
  TRODirezaToCellBufferedFile::WriteData(field, cellType, row, column, text, alignment, font, color);
  TDBFColumnField* descriptor = FieldOfCell(column);
  if (descriptor == nullptr) return;
  if (descriptor->FieldType == 'M') {
    if (field == nullptr || !field->IsNull()) WriteMemoField(field, text, *descriptor);
    return;
  }
  ValueToDBF(text, cellType, field, *descriptor, FBytes);
  PutField(*descriptor, FBytes);
}

void TRODirezaToDBF::WriteCell(const TCellValue& cell, Integer row, Integer column, TAlignment alignment,
                               const TFont* font, TColor color) {
  Statistic.CurrentCol = column;
  TDBFColumnField* descriptor = FieldOfCell(column);
  if (descriptor == nullptr) return;
  if (descriptor->FieldType == 'M') {
    if (!cell.IsNull()) WriteMemoField(cell.Field, CellText(cell), *descriptor);
    return;
  }
  // Numbers, dates and booleans straight from the value; the same bytes
  // the text of the cell gives.
  if (cell.CellType != ctBlank && !cell.IsNull() && !HasOption(Options, soFieldMask)) {
    const size_t length = descriptor->Length;
    switch (descriptor->FieldType) {
      case 'N':
        if (descriptor->FreeDecimals && cell.Kind == cvCurrency) {
          // Four decimals at most, exact: no double between.
          const Int64 scaled = cell.Curr.Scaled();
          const UInt64 size = scaled < 0 ? 0 - static_cast<UInt64>(scaled) : static_cast<UInt64>(scaled);
          FMemo = (scaled < 0 ? "-" : "") + std::to_string(size / 10000);
          std::string fraction = std::to_string(size % 10000 + 10000).substr(1);
          fraction.erase(fraction.find_last_not_of('0') + 1);
          if (!fraction.empty()) FMemo += "." + fraction;
          if (FMemo.size() > length) FreeDigits(cell.AsDouble(), length, FMemo);
        } else if (descriptor->FreeDecimals && cell.Kind == cvFloat) {
          FreeDigits(cell.AsDouble(), length, FMemo);
        } else if (descriptor->Decimals > 0 && cell.IsNumber()) {
          FixedDigits(cell.AsDouble(), *descriptor, FMemo);
        } else if (cell.Kind == cvInteger) {
          FMemo = std::to_string(cell.Int);
        } else {
          break;
        }
        PlaceNumber(*descriptor, FMemo, FBytes);
        return PutField(*descriptor, FBytes);
      case 'D':
        if (cell.Kind != cvDateTime) break;
        PlaceDate(cell.Float, length, FBytes);
        CountDroppedTime(cell.Float);
        return PutField(*descriptor, FBytes);
      case 'L':
        if (cell.Kind != cvBoolean) break;
        FBytes.assign(length, ' ');
        FBytes[0] = cell.Bool ? 'T' : 'F';
        return PutField(*descriptor, FBytes);
      default:
        break;
    }
  }
  TRODirezaToCellBufferedFile::WriteCell(cell, row, column, alignment, font, color);
}

// An "M" field holds the number of the memo's first block, or blanks.
void TRODirezaToDBF::WriteMemoField(TField* field, StringView text, const TDBFField& descriptor) {
  // A blob's bytes count whatever they are; a text of blanks is no memo.
  const bool binary = field != nullptr && field->IsBlob() && field->DataType() != ftMemo &&
                      field->DataType() != ftFmtMemo && field->DataType() != ftWideMemo;
  if (binary ? field->IsNull() : Trim(text).empty()) return;
  MemoBytes(field, text, FMemo);
  // Visual FoxPro keeps the block number as 4 bytes.
  if (descriptor.Length == 4)
    PutLE32(FRecord.data() + descriptor.Address, FNextBlock);
  else
    PlaceInField(FRecord, static_cast<size_t>(descriptor.Address), descriptor.Length, std::to_string(FNextBlock),
                 true);
  WriteMemo(FMemo);
}

void TRODirezaToDBF::TextBytes(StringView text, std::string& out) const {
  if (FTableCodePage == 0) return AnsiBytes(text, IsByteCharacterSet(), out);
  if (std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x80; })) {
    out.resize(text.size());
    std::transform(text.begin(), text.end(), out.begin(), [](char16_t c) { return static_cast<char>(c); });
    return;
  }
  out = StringToCodePage(text, FTableCodePage);
  CountReplacedCharacters(text, out);
}

void TRODirezaToDBF::MemoBytes(TField* field, StringView text, std::string& out) const {
  if (field == nullptr) return TextBytes(text, out);
  const TFieldType type = field->DataType();
  if (field->IsBlob() && type != ftMemo && type != ftFmtMemo && type != ftWideMemo) {
    const std::vector<Byte> bytes = field->AsBytes();
    out.assign(bytes.begin(), bytes.end());
    return;
  }
  // The cell's text, when it is the memo, was counted already.
  Integer* const counting = tReplacedCharacters;
  tReplacedCharacters = nullptr;
  const String value = field->AsString();
  const String converted = ConvertCharacterSet(value);
  tReplacedCharacters = counting;
  if (counting != nullptr && converted != text) *counting += CharactersLost(value, converted);
  TextBytes(converted, out);
}

void TRODirezaToDBF::WriteMemo(const std::string& bytes) {
  if (!MEMOStream) return;
  const Cardinal length = static_cast<Cardinal>(bytes.size());
  size_t used;
  if (IsDBase3MemoLayout()) {
    // dBase III: the text ends with two end-of-file marks. A FoxPro memo
    // file has block headers whatever the table's version.
    FMemoBuffer += bytes;
    FMemoBuffer += "\x1A\x1A";
    used = bytes.size() + 2;
  } else {
    // Every other flavour: an 8-byte block header as its memo file's
    // readers take it. FoxPro counts the text alone; dBase IV counts its
    // header too.
    char header[8];
    if (FIsFPT) {
      PutBE32(header, 1);
      PutBE32(header + 4, length);
    } else {
      std::memcpy(header, "\xFF\xFF\x08\x00", 4);
      PutLE32(header + 4, length + 8);
    }
    FMemoBuffer.append(header, 8);
    FMemoBuffer += bytes;
    // A reader that takes the dBase IV length as the text's own reads on
    // into these bytes; the field terminator ends its text there.
    FMemoBuffer.append(8, '\0');
    if (!FIsFPT) FMemoBuffer[FMemoBuffer.size() - 8] = '\x1F';
    used = bytes.size() + 16;
  }
  const size_t blocks = (used + FMemoBlockSize - 1) / FMemoBlockSize;
  FMemoBuffer.append(blocks * FMemoBlockSize - used, '\0');
  FNextBlock += static_cast<Cardinal>(blocks);
  if (FMemoBuffer.size() >= kMemoFlushSize) FlushMemo();
}

// ---------------------------------------------------------------------------
// Values

void TRODirezaToDBF::FixedDigits(double value, const TDBFField& descriptor, std::string& out) {
  char digits[512];
  auto result = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, descriptor.Decimals);
  out.assign(digits, result.ec == std::errc() ? result.ptr : digits);
  // A value with more decimals than the field keeps is rounded to them, as
  // its declaration says; counted, unless it is stars anyway (PlaceNumber).
  if (out.size() <= descriptor.Length) {
    result = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed);
    const std::string_view shortest(digits, result.ec == std::errc() ? result.ptr : digits);
    const size_t point = shortest.find('.');
    if (point != std::string_view::npos && shortest.size() - point - 1 > descriptor.Decimals) ++Statistic.CutNumbers;
  }
  // A value that rounds to zero is written without its sign.
  if (!out.empty() && out[0] == '-' && out.find_first_not_of("-0.") == std::string::npos) out.erase(0, 1);
}

void TRODirezaToDBF::FreeDigits(double value, size_t length, std::string& out) {
  char digits[512];
  // The shortest plain decimal that reads back as the value.
  auto result = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed);
  out.assign(digits, result.ec == std::errc() ? result.ptr : digits);
  if (out.size() > length) {
    // Fewer decimals where the field has room for the whole part; stars
    // otherwise (PlaceNumber). Either way the value is not held whole.
    const size_t point = out.find('.');
    const size_t whole = point == std::string::npos ? out.size() : point;
    if (whole <= length) {
      ++Statistic.CutNumbers;
      const int decimals = whole + 1 < length ? static_cast<int>(length - whole - 1) : 0;
      result = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, decimals);
      out.assign(digits, result.ec == std::errc() ? result.ptr : digits);
      if (out.find('.') != std::string::npos) out.erase(out.find_last_not_of('0') + 1);
      if (!out.empty() && out.back() == '.') out.pop_back();
      // Rounding up may have added a digit to the whole part: then stars,
      // counted there, not twice.
      if (out.size() > length) --Statistic.CutNumbers;
    }
  }
  if (!out.empty() && out[0] == '-' && out.find_first_not_of("-0.") == std::string::npos) out.erase(0, 1);
}

// A plain decimal text ([-]digits[separator digits]) with no more decimals
// than the field keeps (any number with `decimals` -1, as written), written
// digit by digit: a double holds only about 15 significant digits, a decimal
// column up to 19 and more.
static bool ExactDecimal(const String& text, int decimals, WideChar separator, std::string& out) {
  size_t i = 0;
  const bool negative = !text.empty() && text[0] == u'-';
  if (negative) ++i;
  std::string whole, fraction;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) whole += static_cast<char>(text[i]);
  if (i < text.size() && text[i] == separator)
    for (++i; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) fraction += static_cast<char>(text[i]);
  if (i != text.size() || whole.empty() || (decimals >= 0 && fraction.size() > static_cast<size_t>(decimals)))
    return false;
  if (decimals >= 0)
    fraction.resize(static_cast<size_t>(decimals), '0');
  else
    fraction.erase(fraction.find_last_not_of('0') + 1);
  whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size() - 1));
  const bool zero = whole == "0" && fraction.find_first_not_of('0') == std::string::npos;
  out = (negative && !zero ? "-" : "") + whole + (!fraction.empty() ? "." + fraction : std::string());
  return true;
}

void TRODirezaToDBF::WriteNumber(const String& text, const TDBFColumnField& descriptor, std::string& out) {
  const String trimmed = Trim(text);
  out.clear();
  if (trimmed.empty() && BlankIfZero) return;
  if (descriptor.FreeDecimals) {
    if (trimmed.empty()) return out.assign("0"), void();
    if (ExactDecimal(trimmed, -1, FormatSettings.DecimalSeparator, out) && out.size() <= descriptor.Length) return;
    return FreeDigits(StrToFloat(trimmed), descriptor.Length, out);
  }
  // A whole-number field's value with decimals (an existing table's field
  // a real column goes to) is rounded, and counted.
  if (descriptor.Decimals == 0 && !trimmed.empty() && !ExactDecimal(trimmed, 0, FormatSettings.DecimalSeparator, out))
    return FixedDigits(StrToFloat(trimmed), descriptor, out);
  if (descriptor.Decimals == 0) return AnsiBytes(trimmed.empty() ? String(u"0") : trimmed, IsByteCharacterSet(), out);
  if (ExactDecimal(trimmed, descriptor.Decimals, FormatSettings.DecimalSeparator, out)) return;
  FixedDigits(trimmed.empty() ? 0.0 : StrToFloat(trimmed), descriptor, out);
}

void TRODirezaToDBF::PlaceNumber(TDBFColumnField& descriptor, std::string_view digits, std::string& out) {
  const size_t length = descriptor.Length;
  // A number the field cannot hold is stars, never other digits.
  if (digits.size() > length) {
    ++Statistic.CutNumbers;
    return out.assign(length, '*'), void();
  }
  if (descriptor.FreeDecimals) {
    size_t point = digits.find('.');
    // A whole value keeps a decimal, so that readers take the column's
    // values as real numbers alike.
    if (point == std::string_view::npos && digits.size() + 2 <= length) {
      FWhole.assign(digits);
      FWhole += ".0";
      digits = FWhole;
      point = digits.size() - 2;
    }
    if (point != std::string_view::npos)
      descriptor.MostDecimals = std::max(descriptor.MostDecimals, static_cast<Byte>(digits.size() - point - 1));
  }
  out.assign(length, ' ');
  PlaceInField(out, 0, length, digits, true);
}

void TRODirezaToDBF::CountDroppedTime(TDateTime value) {
  // A "D" field holds the day: a time of day it cannot keep is told.
  if (value != std::floor(value)) ++Statistic.DroppedTimes;
}

void TRODirezaToDBF::PlaceDate(TDateTime value, size_t length, std::string& out) {
  Word year, month, day;
  DecodeDate(value, year, month, day);
  char date[16];
  std::snprintf(date, sizeof date, "%04u%02u%02u", static_cast<unsigned>(year) % 10000u, static_cast<unsigned>(month),
                static_cast<unsigned>(day));
  out.assign(date, 8);
  out.resize(length, ' ');
}

void TRODirezaToDBF::ValueToDBF(const String& text, TCellType cellType, TField* field, TDBFColumnField& descriptor,
                                std::string& out) {
  const size_t length = descriptor.Length;
  switch (descriptor.FieldType) {
    case 'D': {
      if (text.empty() || (field != nullptr && field->IsNull())) {
        out.assign(length, ' ');
        return;
      }
      // A date field gives its value; any other text is read as a date.
      const bool dateField = field != nullptr && (field->DataType() == ftDate || field->DataType() == ftDateTime ||
                                                  field->DataType() == ftTimeStamp);
      const TDateTime value = dateField ? field->AsDateTime() : StrToDateTime(text);
      PlaceDate(value, length, out);
      CountDroppedTime(value);
      return;
    }
    case 'L':
      out.assign(length, ' ');
      if (text == strTrue) out[0] = 'T';
      else if (text == strFalse) out[0] = 'F';
      return;
    case 'N':
      // No value is blanks, as dBase defines it: a 0 would be a value.
      if (text.empty() || (field != nullptr && field->IsNull())) {
        out.assign(length, ' ');
        return;
      }
      WriteNumber(text, descriptor, FMemo);
      PlaceNumber(descriptor, FMemo, out);
      return;
    default:
      out.assign(length, ' ');
      if (cellType == ctBlank) return;
      TextBytes(text, FMemo);
      // The field's length is fixed in the header before the first record:
      // a longer text keeps its beginning, counted for the run to tell.
      if (FMemo.size() > length) ++Statistic.CutValues;
      PlaceInField(out, 0, length, FMemo, false);
      return;
  }
}

// ---------------------------------------------------------------------------
// Adding rows to an existing table

namespace {

// The refusals of the table a run would add to are the table file's own
// kind of error: the wizard then comes back for another file.
[[noreturn]] void RaiseNotATable() {
  throw ETableFileError(u"The existing file is not a dBase table that rows can be added to.");
}

// Opens the table rows would be added to as the import reads it: its
// header, its fields, its code page and its memo file, which must be the
// table's own. Refuses (ETableFileError, naming the file) what the append
// cannot add to without changing the table's old records or memos; returns
// the first block where new memos may go (0 without memo fields).
Cardinal OpenTableToAddTo(TDBFTable& reader, TStream& stream, const String& table) {
  stream.SetPosition(0);
  reader.Open(stream, table);
  if (reader.HasMemoFields()) reader.OpenMemo();
  // Records past the header's count would be written over by the new ones.
  if (reader.UncountedRecords() > 0) {
    const Int64 counted = reader.Header().NumberOfRecords;
    throw ETableFileError(Format(u"Rows cannot be added to the table %s: its header counts %d records, and the file "
                                 u"holds %d whole records. The table is damaged; it was left as it is.",
                                 {table, counted, counted + static_cast<Int64>(reader.UncountedRecords())}));
  }
  const std::vector<TDBFField>& fields = reader.Fields();
  for (const TDBFField& field : fields) {
    // Only the kinds of field this writer fills: a record's other bytes
    // would be no value a reader takes.
    const bool memo = field.FieldType == 'M' && (field.Length == 10 || field.Length == 4);
    if (!memo && std::string_view("CNFLD").find(field.FieldType) == std::string_view::npos)
      throw ETableFileError(Format(u"Rows cannot be added to the table %s: its field %s is of type %s, which this "
                                  u"export does not write.",
                                  {table, field.FieldName, String(1, char16_t(Byte(field.FieldType)))}));
  }
  const Integer recordEnd = fields.empty() ? 1 : fields.back().Address + fields.back().Length;
  if (recordEnd != reader.Header().RecordSize) RaiseNotATable();
  const bool memos = std::any_of(fields.begin(), fields.end(), [](const TDBFField& f) { return f.FieldType == 'M'; });
  if (memos && !reader.HasMemoFile())
    throw ETableFileError(Format(u"Rows cannot be added to the table: its memo file %s is missing or empty.",
                                {reader.MemoFileName()}));
  // Every memo of the old rows is read as the import reads it: a damaged
  // memo file is refused before anything is written, and the new memos go
  // after all that the file and the records use, whatever its header says.
  return memos ? reader.FreeMemoBlock() : 0;
}

// Refuses rows that would take a table's count past what its 32 bits hold,
// before any is written: the count would wrap and cut the table.
void RefuseCountPast(const String& table, Int64 held, Int64 adding) {
  if (held + adding > kMaxRecords)
    throw ETableFileError(Format(u"Rows cannot be added to the table %s: it holds %d records, and %d more would pass "
                                 u"the %d records its header can count. The table was left as it is.",
                                 {table, held, adding, kMaxRecords}));
}

}  // namespace

TRODirezaToDBF::TTableToAddTo TRODirezaToDBF::ReadTableToAddTo(TStream& stream, const String& table) {
  TDBFTable reader;
  TTableToAddTo read;
  read.Table = table;
  read.Size = stream.Size();
  read.FreeMemoBlock = OpenTableToAddTo(reader, stream, table);
  read.Header = reader.Header();
  read.Fields = reader.Fields();
  read.DeclaredCodePage = reader.DeclaredCodePage();
  read.Version = reader.Version();
  read.FoxProMemoLayout = reader.FoxProMemoLayout();
  read.MemoBlockSize = reader.MemoBlockSize();
  read.MemoFileName = reader.MemoFileName();
  return read;
}

void TRODirezaToDBF::ReadExistingTable(const String& table) {
  TStream& stream = *OutputStream;
  const Int64 size = stream.Size();
  // A split read and checked it before its first part (CheckFileOfRun).
  const auto kept = std::find_if(FTablesToAddTo.begin(), FTablesToAddTo.end(), [&](const TTableToAddTo& read) {
    return read.Table == table && read.Size == size;
  });
  const TTableToAddTo reader = kept != FTablesToAddTo.end() ? std::move(*kept) : ReadTableToAddTo(stream, table);
  if (kept != FTablesToAddTo.end()) FTablesToAddTo.erase(kept);
  const Cardinal freeBlock = reader.FreeMemoBlock;
  // The new records take the table's header and fields as read.
  FHeader = reader.Header;
  FTableFields = reader.Fields;
  // Texts go in the code page the table declares, whatever the process's;
  // a table that declares none gets the run's character set, as a new
  // table does.
  FTableCodePage = reader.DeclaredCodePage;
  if (FTableCodePage != 0) AdoptCharacterSet(csANSI_WINDOWS);
  const Int64 dataEnd = Int64{FHeader.HeaderSize} + Int64{FHeader.NumberOfRecords} * FHeader.RecordSize;
  FEndMark = false;
  if (dataEnd < size) {
    Byte mark = 0;
    stream.SetPosition(dataEnd);
    stream.ReadBuffer(&mark, 1);
    FEndMark = mark == 0x1A;
  }
  FOldRecords = FHeader.NumberOfRecords;
  FHeaderPos = 0;
  FBlankRecord.assign(FHeader.RecordSize, ' ');
  for (const TDBFField& field : FTableFields)
    if (field.FieldType == 'M' && field.Length == 4) std::memset(FBlankRecord.data() + field.Address, 0, 4);
  // The memo file the reader found, in the layout it reads.
  DBFVersion = reader.Version;
  FIsFPT = reader.FoxProMemoLayout;
  FMemoBlockSize = reader.MemoBlockSize;
  if (freeBlock == 0) return;
  MemoFileName = reader.MemoFileName;
  FNextBlock = freeBlock;
}

void TRODirezaToDBF::ReadExistingMemoFile() {
  TStream& memo = MEMOStream->Stream();
  const Int64 end = Int64{FNextBlock} * FMemoBlockSize;
  FMemoBuffer.clear();
  // The file's last block, or its header, filled up to where the new
  // memos begin: less than a block (TDBFTable::FreeMemoBlock).
  memo.SetPosition(std::min(memo.Size(), end));
  FMemoBuffer.assign(static_cast<size_t>(end - memo.Position()), '\0');
}

void TRODirezaToDBF::CloseAppendedTable() {
  if (OutputStream == nullptr || !FHeaderWritten) return;
  TStream& out = *OutputStream;
  const Int64 total = FOldRecords + FRecordsWritten;
  out.SetPosition(FHeader.HeaderSize + Int64{total} * FHeader.RecordSize);
  if (FEndMark) {
    const char mark = 0x1A;
    out.WriteBuffer(&mark, 1);
  }
  out.SetSize(out.Position());
  FHeader.NumberOfRecords = static_cast<Cardinal>(total);
  PatchLE32(out, 4, FHeader.NumberOfRecords);
  StampToday(FHeader);
  const Byte date[3] = {FHeader.LastUpdateYear, FHeader.LastUpdateMonth, FHeader.LastUpdateDay};
  out.SetPosition(1);
  out.WriteBuffer(date, 3);
}

std::vector<String> TRODirezaToDBF::ExportedFieldNames() const {
  std::vector<String> names;
  const bool all = HasOption(Options, soExportInvisibleFields);
  for (const auto& c : Columns)
    if (all || c->Visible) names.push_back(c->FieldName);
  return names;
}

void TRODirezaToDBF::MapColumnsToFields() {
  std::vector<String> fieldNames;
  for (const TDBFField& field : FTableFields) fieldNames.push_back(field.FieldName);
  const std::vector<Integer> map = AppendedColumnFields(ExportedFieldNames(), fieldNames);
  FFields.clear();
  for (const Integer index : map) {
    TDBFColumnField field(FTableFields[static_cast<size_t>(index)]);
    // A float field's digits are written as a number field's.
    if (field.FieldType == 'F') field.FieldType = 'N';
    FFields.push_back(field);
  }
}
