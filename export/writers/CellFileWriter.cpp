#include "export/writers/CellFileWriter.h"

#include <fcntl.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <optional>
#include <typeinfo>

#include "export/ExportFiles.h"
#include "export/DataLevels.h"
#include "export/ExportMessages.h"
#include "export/ExportTargets.h"
#include "export/ExportText.h"
#include "export/writers/ByteOutput.h"
#include "export/RowSources.h"
#include "export/writers/CellReader.h"
#include "platform/rtl/PointNumber.h"
#include "platform/rtl/ShortestDecimal.h"
#include "platform/rtl/TextEncoding.h"
#include "platform/rtl/TextConvert.h"
#include "platform/db/Field.h"
#include "platform/rtl/ByteReader.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Picture.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Variant.h"

using namespace SME;

// 64 KiB: a block of 4 KiB cost one system call per 4 KiB of output, a tenth
// of a large export's time.
Integer zazDefaultBufferSize = 65536;

namespace {

// A file stream is flushed to disk after this many rows.
constexpr Integer kRowsPerDiskFlush = 1024;

// The n-th further file of a split: n with at least three digits before the
// extension (data.csv, data001.csv, ..., data1000.csv).
String SplitFileName(const String& fileName, Integer fileNumber) {
  if (fileNumber <= 0) return fileName;
  String digits = IntToStr(fileNumber);
  if (digits.size() < 3) digits.insert(0, 3 - digits.size(), u'0');
  const size_t dot = fileName.rfind(u'.');
  const size_t slash = fileName.rfind(u'/');
  if (dot == String::npos || (slash != String::npos && dot < slash)) return fileName + digits;
  return fileName.substr(0, dot) + digits + fileName.substr(dot);
}

// The character set an existing text file fixes for rows added to it,
// decided as the import reads it: its byte-order mark, else UTF-8 where it
// reads as UTF-8 beyond ASCII, else the code page (the requested 8-bit set,
// or the ANSI code page in place of UTF-8 and UTF-16). A file of ASCII
// alone, or none, fixes nothing: it reads alike in every set that keeps
// ASCII. A set no writer here writes is refused before anything is written.
std::optional<TCharacterSet> CharacterSetOfFile(TStream& stream, TCharacterSet requested, const String& fileName) {
  if (stream.Size() == 0) return std::nullopt;
  stream.SetPosition(0);
  TByteReader reader(stream);
  const TByteOrderMark mark = ReadTextMark(reader);
  const TEightBitKind kind = mark == TByteOrderMark::None ? ReadEightBitKind(reader) : TEightBitKind::Ascii;
  stream.Seek(0, TSeekOrigin::soEnd);
  switch (mark) {
    case TByteOrderMark::Utf8: return csUTF8;
    case TByteOrderMark::Utf16LE: return csUnicode;
    case TByteOrderMark::Utf16BE:
      throw EFCreateError(Format(strMergeEncoding, {fileName, String(u"UTF-16 big-endian")}));
    case TByteOrderMark::None: break;
  }
  switch (kind) {
    case TEightBitKind::Ascii: return std::nullopt;
    case TEightBitKind::Utf8: return csUTF8;
    case TEightBitKind::CodePage: break;
  }
  return requested == csUnicode || requested == csUTF8 ? csANSI_WINDOWS : requested;
}

// Columns mostly share one font: the cell's copy is only rewritten when it
// differs (the name's characters compared as bytes, the cheap members first).
void AssignFont(TFont& to, const TFont& from) {
  if (to.Size == from.Size && to.Color == from.Color && to.Style == from.Style && to.Charset == from.Charset &&
      to.Name.size() == from.Name.size() &&
      std::memcmp(to.Name.data(), from.Name.data(), from.Name.size() * sizeof(char16_t)) == 0)
    return;
  to = from;
}

}  // namespace

TRODirezaToCellFile::~TRODirezaToCellFile() = default;

// ---------------------------------------------------------------------------
// The run

void TRODirezaToCellFile::Prepare() {
  IsMyFileStream = true;
  try {
    SaveToStream(nullptr);
  } catch (...) {
    IsMyFileStream = false;
    throw;
  }
  IsMyFileStream = false;
}

void TRODirezaToCellFile::CreateSourceDataEngine() {
  TRODirezaBaseComponent::CreateSourceDataEngine();
  // Each detail level gets its row source, and its columns when none were
  // given, exactly as the master does.
  const String propertyErrorText = GetLanguageString(midPropertyError);
  auto create = [this, &propertyErrorText](auto& self, TSMEDataLevels& levels) -> void {
    for (const auto& level : levels) {
      level->CreateSourceDataEngine(propertyErrorText);
      level->IsCustomColumns = !level->Columns.Empty();
      if (!level->IsCustomColumns) {
        level->SourceDataEngine()->FillColumns(level->Columns, level->Bands, RightToLeft);
        FLevelsWithOwnColumns.push_back(level.get());
      }
      self(self, level->DetailSources());
    }
  };
  create(create, DetailSources());
}

void TRODirezaToCellFile::DestroySourceDataEngine() {
  auto destroy = [](auto& self, TSMEDataLevels& levels) -> void {
    for (const auto& level : levels) {
      self(self, level->DetailSources());
      if (!level->IsCustomColumns) {
        level->Columns.Clear();
        level->Bands.Clear();
        level->IsCustomColumns = true;
      }
      level->DestroySourceDataEngine();
    }
  };
  destroy(destroy, DetailSources());
  FLevelsWithOwnColumns.clear();
  TRODirezaBaseComponent::DestroySourceDataEngine();
}

void TRODirezaToCellFile::SaveToStream(TStream* stream) {
  if (stream == nullptr) return RunIntoOutput(nullptr);
  // A caller's own stream: this is the whole run, so a failure still gives
  // back the format settings, the controls and the row source.
  try {
    InternalBeforeProcess();
    RunIntoOutput(stream);
  } catch (...) {
    Statistic.Result = erFailed;
    try {
      InternalAfterProcess();
    } catch (...) {
    }
    throw;
  }
  InternalAfterProcess();
}

void TRODirezaToCellFile::RunIntoOutput(TStream* stream) {
  OutputStream = stream;
  fontUser = std::make_unique<TFont>();
  // A cell-parameter handler sees and may change every cell's text: then
  // every cell takes the string road.
  FTypedCells = !OnGetCellParams;
  if (FTypedCells && !FCellReader) FCellReader = std::make_unique<TCellReader>();
  if (FCellReader) FCellReader->Reset();
  FRunFailed = false;
  try {
    RunRecordLoop();
  } catch (...) {
    // A run that stopped for any reason, a format's row limit too, leaves
    // the old file (or none): a file of the rows that fit would pass for
    // the whole export. The first error is the one the caller hears about.
    FRunFailed = true;
    try {
      CloseFileStream();
    } catch (...) {
    }
    fontUser.reset();
    throw;
  }
  CloseFileStream();
  fontUser.reset();
}

Integer TRODirezaToCellFile::RowsOfFile(Integer fileNumber) const {
  Integer records = FRecordCount;
  if (RowsPerFile > 0) records = std::clamp<Integer>(FRecordCount - fileNumber * RowsPerFile, 0, RowsPerFile);
  return AdditionalHeaderCount + records;
}

void TRODirezaToCellFile::RunRecordLoop() {
  TSMECustomDataEngine& source = *SourceDataEngine();
  source.SavePosition();
  source.First();
  FRecordCount = source.RecordCount();
  if (FRecordCount == 0 && !ExportIfEmpty) {
    source.RestorePosition();
    return;
  }
  AdditionalHeaderCount = 0;
  if (AddTitle && TitleIsSupported()) {
    AdditionalHeaderCount = HasOption(Options, soBlankRowAfterCaptions) ? 2 : 1;
    if (HasOption(Options, soExportBands) && !Bands.Empty()) ++AdditionalHeaderCount;
  }
  Statistic.TotalCount = static_cast<Integer>(Header.size()) + AdditionalHeaderCount + FRecordCount +
                         static_cast<Integer>(Footer.size());
  const bool callerStream = !IsMyFileStream;
  // Every file of a split meets its refusals before the first is written;
  // the names the host gave them then stay the files' names.
  FRunFileNames.clear();
  if (!callerStream && RowsPerFile > 0) {
    const std::vector<std::pair<String, bool>> files = FilesOfRun(FileName, FRecordCount);
    for (size_t n = 0; n < files.size(); ++n) {
      FRunFileNames.push_back(files[n].first);
      if (!files[n].first.empty())
        CheckFileOfRun(files[n].first, RowsOfFile(static_cast<Integer>(n)), files[n].second);
    }
  }
  Integer fileNumber = 0;
  DecideMergedCharacterSet();
  CreateFileStream(FileName, fileNumber);
  Statistic.CurrentSection = esData;

  std::vector<TField*> fields;
  if (TDataSet* dataSet = PlainRowRun(source, fields); dataSet != nullptr && WriteDataRows(*dataSet, fields)) {
    source.RestorePosition();
    return;
  }
  // The record loop of the table targets is ForEachSourceRecord
  // (ExportComponent.cpp); this one differs in that a file target starts
  // further files of a split between rows and hands OnAfterRecord the row
  // it just wrote, before moving on.
  Integer written = 0;
  while (!ProgressCanceled() && !source.Eof()) {
    if (AnimatedStatus) UpdateProgressDlg(TitleStatus, written);
    bool accept = true;
    if (OnBeforeRecord) OnBeforeRecord(this, accept);
    if (accept) {
      bool abort = false;
      if (OnProgress) OnProgress(this, written, source.RecordCount(), abort);
      if (abort) {
        SetProgressCanceled(true);
        break;
      }
      if (RowsPerFile > 0 && written > 0 && written % RowsPerFile == 0) {
        ++fileNumber;
        if (!callerStream) CreateFileStream(FileName, fileNumber);
      }
      source.CheckUndisturbed();
      WriteOneRow(source, Columns, DetailSources(), Groupings, written + 1, FTabularRow);
      ++written;
      Statistic.CurrentSection = esData;
    }
    bool abort = false;
    if (OnAfterRecord) OnAfterRecord(this, abort);
    if (abort) SetProgressCanceled(true);
    source.CheckUndisturbed();
    source.Next();
  }
  source.RestorePosition();
}

TDataSet* TRODirezaToCellFile::PlainRowRun(TSMECustomDataEngine& source, std::vector<TField*>& fields) {
  if (!FTypedCells || Layout != elColumnar || !DetailSources().Empty() || RowsPerFile > 0 || BlankIfZero ||
      HasOption(Options, soFieldMask) || OnBeforeRecord || OnAfterRecord || OnProgress || OnGetRowHeight)
    return nullptr;
  // Only the row sources whose rows are the dataset's, every one of them.
  const std::type_info& type = typeid(source);
  if ((type != typeid(TSMEDatasetDataEngine) && type != typeid(TSMEDBGridDataEngine)) || source.FSelectedRecords ||
      source.OnFirst || source.OnNext)
    return nullptr;
  TDataSet* dataSet = static_cast<TSMECustomDBDataEngine&>(source).GetDataset();
  if (dataSet == nullptr) return nullptr;
  fields.clear();
  for (const auto& column : Columns) {
    if (!IsExported(*column)) continue;
    if (column->ColumnKind != ckField) return nullptr;
    if (column->Field == nullptr) column->Field = source.FindFieldByColumn(column.get());
    if (column->Field == nullptr || column->Field->DataSet() != dataSet) return nullptr;
    fields.push_back(column->Field);
  }
  return dataSet;
}

bool TRODirezaToCellFile::BeginRowBlock(Integer written) {
  if (ProgressCanceled()) return false;
  // The display counts in its own steps; a block starts anywhere.
  const Integer step = Statistic.UpdateStep;
  if (AnimatedStatus) UpdateProgressDlg(TitleStatus, step > 1 ? written / step * step : written);
  // The block reads the rows where they are kept: none may have changed.
  SourceDataEngine()->CheckUndisturbed();
  return !ProgressCanceled();
}

void TRODirezaToCellFile::EndRowBlock(Integer rows) {
  if (rows <= 0) return;
  // What the rows' own steps leave behind.
  Statistic.CurrentCol = std::max<Integer>(LastExportColumnCount() - 1, 0);
  Statistic.CurrentRowHeight = ZAZDefaultRowHeight;
  Statistic.CurrentRow += rows;
  FCurInBatch += rows;
  if (FCurInBatch > kRowsPerDiskFlush) FlushToDisk();
}

// ---------------------------------------------------------------------------
// Files

std::vector<String> TRODirezaToCellFile::FilesToReplace() {
  String fileName = FileName;
  if (fileName.empty() || ExportTarget(TableType()).Can(tcNoFile)) return {};
  if (!HasFileExtension(fileName)) fileName += GetDefExt(TableType());
  // The files a split writes follow from the rows, counted as the run
  // counts them.
  TRODirezaBaseComponent::CreateSourceDataEngine();
  Integer records = 0;
  try {
    records = SourceDataEngine()->RecordCount();
  } catch (...) {
    TRODirezaBaseComponent::DestroySourceDataEngine();
    throw;
  }
  TRODirezaBaseComponent::DestroySourceDataEngine();
  if (records <= 0 && !ExportIfEmpty) return {};
  std::vector<String> replaced;
  for (const auto& [name, adding] : FilesOfRun(fileName, records)) {
    if (name.empty()) continue;
    if (FileExists(name) && !adding) replaced.push_back(name);
    FilesBeside(name, adding, replaced);
  }
  return replaced;
}

std::vector<std::pair<String, bool>> TRODirezaToCellFile::FilesOfRun(const String& fileName, Integer records) {
  const Integer files = RowsPerFile > 0 ? std::max<Integer>(1, (records + RowsPerFile - 1) / RowsPerFile) : 1;
  std::vector<std::pair<String, bool>> names;
  for (Integer n = 0; n < files; ++n) {
    String name = SplitFileName(fileName, n);
    if (OnGetFileName) OnGetFileName(this, n, name);
    const bool adding = !name.empty() && HasOption(Options, soMergeData) && MergeIsSupported() && FileExists(name);
    names.emplace_back(std::move(name), adding);
  }
  return names;
}

void TRODirezaToCellFile::CreateFileStream(const String& fileName, Integer fileNumber) {
  if (fileNumber > 0) CloseFileStream();
  String name;
  // An empty name is a writer's own target (the clipboard), never a file.
  if (!fileName.empty() && fileNumber >= 0 && static_cast<size_t>(fileNumber) < FRunFileNames.size()) {
    name = FRunFileNames[static_cast<size_t>(fileNumber)];
  } else {
    name = SplitFileName(fileName, fileNumber);
    if (OnGetFileName) OnGetFileName(this, fileNumber, name);
  }
  // A split names its files at its end: the user typed the first alone.
  if (RowsPerFile > 0 && IsMyFileStream) Statistic.SplitFiles.push_back(name);
  InternalFileCreate(name);
  WriteFileBegin();

  const bool all = HasOption(Options, soExportInvisibleFields);
  const Integer exported = LastExportColumnCount();
  const Integer rows = RowsOfFile(fileNumber);
  Integer widest = 0;
  for (const auto& column : Columns)
    if (all || column->Visible) widest = std::max(widest, column->Width);
  switch (Layout) {
    case elColumnar: {
      WriteDimensions(rows, exported + 1);
      Integer k = 0;
      for (const auto& column : Columns)
        if (all || column->Visible) WriteColWidth(k++, column->Width);
      break;
    }
    case elReversedColumnar:
      WriteDimensions(exported, rows + 1);
      for (Integer k = 0; k <= rows; ++k) WriteColWidth(k, widest);
      break;
    case elTabularForm:
      WriteDimensions(exported * rows, AdditionalHeaderCount + 2);
      for (Integer k = 0; k <= AdditionalHeaderCount; ++k) WriteColWidth(k, widest);
      break;
  }
  WriteHeader();
  WriteDataSourceHeaders(*SourceDataEngine(), Columns, DetailSources());
  FTabularRow = Statistic.CurrentRow;
}

void TRODirezaToCellFile::CloseFileStream() {
  try {
    WriteDataEnd();
    WriteFooter();
    InternalFileClose();
  } catch (...) {
    ReleaseOutput(false);
    throw;
  }
  ReleaseOutput(KeepsOutput());
}

void TRODirezaToCellFile::ReleaseOutput(bool keep) {
  if (FCharacterSetAdopted) CharacterSet = FRequestedCharacterSet;
  FCharacterSetAdopted = false;
  if (!IsMyFileStream) return;
  std::unique_ptr<TSafeFileWriter> file = std::move(FOwnedFile);
  OutputStream = nullptr;
  if (keep && file) {
    file->Prepare();
    CommitCompanionFiles();
    file->Commit();
  }
}

void TRODirezaToCellFile::AdoptCharacterSet(TCharacterSet set) {
  if (!FCharacterSetAdopted) FRequestedCharacterSet = CharacterSet;
  CharacterSet = set;
  FCharacterSetAdopted = CharacterSet != FRequestedCharacterSet;
}

void TRODirezaToCellFile::DecideMergedCharacterSet() {
  FMergedRunSet.reset();
  FFileSets.clear();
  if (!IsMyFileStream || FileName.empty() || !HasOption(Options, soMergeData) || !MergeIsSupported()) return;
  // Every part of the run in one set: the first an existing part fixes,
  // else the one asked for. UTF-16 cannot follow a file's 8-bit text, so a
  // file of ASCII alone takes UTF-8, which keeps every character as well.
  // The host names each file once: the names asked here are the files'.
  if (FRunFileNames.empty())
    for (auto& file : FilesOfRun(FileName, FRecordCount)) FRunFileNames.push_back(std::move(file.first));
  bool existing = false;
  for (const String& name : FRunFileNames) {
    if (name.empty() || !FileExists(name)) continue;
    std::optional<TFileStream> stream;
    try {
      stream.emplace(name, fmOpenRead | fmShareDenyNone);
    } catch (const EFOpenError&) {
      // No file the run may add to (a pipe, a folder, one it cannot read):
      // its own part is refused as such when the run comes to it.
      continue;
    }
    if (stream->Size() == 0) continue;
    existing = true;
    // Kept for the part's opening: the file is read for its set once.
    const std::optional<TCharacterSet> set = CharacterSetOfFile(*stream, CharacterSet, name);
    FFileSets.push_back({name, stream->Size(), set});
    if (set) {
      FMergedRunSet = *set;
      return;
    }
  }
  if (existing) FMergedRunSet = CharacterSet == csUnicode ? csUTF8 : CharacterSet;
}

void TRODirezaToCellFile::InternalFileCreate(const String& fileName) {
  if (!IsMyFileStream || fileName.empty()) return;
  FOwnedFile.reset();
  OutputStream = nullptr;
  FIsMergedFile = false;
  const bool merge = HasOption(Options, soMergeData) && MergeIsSupported() && FileExists(fileName);
  if (!merge) CreateDirIfNotExists(fileName);
  // Merged data goes onto a copy of the old file, so a failed run still
  // leaves the old one whole.
  NoteKeptCopies(fileName);
  FOwnedFile = std::make_unique<TSafeFileWriter>(fileName, merge);
  OutputStream = &FOwnedFile->Stream();
  // One file holds one character set: appending follows the set the file
  // already has; a file that fixes none, and a new part, take the run's.
  std::optional<TCharacterSet> own;
  if (merge) {
    const auto known = std::find_if(FFileSets.begin(), FFileSets.end(), [&](const TFileSet& file) {
      return file.Name == fileName && file.Size == OutputStream->Size();
    });
    own = known != FFileSets.end()
              ? known->Set
              : CharacterSetOfFile(*OutputStream, FCharacterSetAdopted ? FRequestedCharacterSet : CharacterSet, fileName);
  }
  if (own || FMergedRunSet) AdoptCharacterSet(own ? *own : *FMergedRunSet);
  if (merge) {
    OutputStream->Seek(0, TSeekOrigin::soEnd);
    FIsMergedFile = OutputStream->Size() > 0;
    // The file's last bytes tell whether its last line is ended.
    FMergedFileTail.clear();
    if (FIsMergedFile) {
      const Int64 size = OutputStream->Size();
      FMergedFileTail.resize(static_cast<size_t>(std::min<Int64>(size, 64)));
      OutputStream->Seek(size - static_cast<Int64>(FMergedFileTail.size()), TSeekOrigin::soBeginning);
      OutputStream->ReadBuffer(FMergedFileTail.data(), static_cast<Int64>(FMergedFileTail.size()));
      OutputStream->Seek(0, TSeekOrigin::soEnd);
    }
  }
}

bool TRODirezaToCellFile::MergedFileEndsLine(StringView lineEnd) const {
  // A file that held nothing but its end mark has no line to end.
  if (!FIsMergedFile || FMergedFileTail.empty()) return true;
  std::string bytes;
  for (const String& end : {ConvertCharacterSet(u"\n"), ConvertCharacterSet(u"\r"), String(lineEnd)}) {
    EncodeOutput(end, bytes);
    if (!end.empty() && FMergedFileTail.ends_with(bytes)) return true;
  }
  return false;
}

String TRODirezaToCellFile::MergedFileLineEnd() const {
  if (!FIsMergedFile || OutputStream == nullptr) return {};
  std::string lf, cr;
  EncodeOutput(ConvertCharacterSet(u"\n"), lf);
  EncodeOutput(ConvertCharacterSet(u"\r"), cr);
  if (lf.empty() || lf.size() != cr.size()) return {};
  // The last line break, searched from the end a block at a time at whole
  // code units (a UTF-16 file's mark is one unit).
  const Int64 unit = static_cast<Int64>(lf.size());
  const Int64 keep = OutputStream->Position();
  const Int64 size = OutputStream->Size();
  constexpr Int64 kBlock = 65536;
  std::string block;
  const auto at = [&](Int64 start, Int64 p, const std::string& unitBytes) {
    if (start + p < 0) return false;
    if (p >= 0) return block.compare(static_cast<size_t>(p), unitBytes.size(), unitBytes) == 0;
    // The unit before the block.
    std::string before(unitBytes.size(), '\0');
    OutputStream->Seek(start + p, TSeekOrigin::soBeginning);
    OutputStream->ReadBuffer(before.data(), unit);
    return before == unitBytes;
  };
  String found;
  for (Int64 end = size - size % unit; end > 0 && found.empty();) {
    const Int64 start = std::max<Int64>(0, end - kBlock);
    block.resize(static_cast<size_t>(end - start));
    OutputStream->Seek(start, TSeekOrigin::soBeginning);
    OutputStream->ReadBuffer(block.data(), end - start);
    for (Int64 p = end - start - unit; p >= 0; p -= unit) {
      // Seen from the end, a CR is alone: the LF after it would come first.
      if (at(start, p, lf)) {
        found = at(start, p - unit, cr) ? u"\r\n" : u"\n";
        break;
      }
      if (at(start, p, cr)) {
        found = u"\r";
        break;
      }
    }
    end = start;
  }
  OutputStream->Seek(keep, TSeekOrigin::soBeginning);
  return found;
}

bool TRODirezaToCellFile::DropMergedEndMark() {
  if (!FIsMergedFile || OutputStream == nullptr) return false;
  std::string mark;
  EncodeOutput(ConvertCharacterSet(String(1, u'\x1A')), mark);
  if (mark.empty() || !FMergedFileTail.ends_with(mark)) return false;
  const Int64 end = OutputStream->Size() - static_cast<Int64>(mark.size());
  OutputStream->SetSize(end);
  OutputStream->Seek(end, TSeekOrigin::soBeginning);
  FMergedFileTail.resize(FMergedFileTail.size() - mark.size());
  return true;
}

// ---------------------------------------------------------------------------
// Steps

void TRODirezaToCellFile::WriteFileBegin() {
  FCurInBatch = 0;
  Statistic.CurrentRow = 0;
  Statistic.CurrentRowHeight = 0;
}

void TRODirezaToCellFile::WriteDataEnd() {
  if (Statistic.CurrentDataLevel == 0) IsDataArea = false;
}

void TRODirezaToCellFile::WriteRowStart() {
  Statistic.CurrentCol = 0;
  Integer height = ZAZDefaultRowHeight;
  if (OnGetRowHeight) OnGetRowHeight(this, Statistic.CurrentRow, height);
  Statistic.CurrentRowHeight = height;
}

void TRODirezaToCellFile::WriteRowEnd() {
  if (++FCurInBatch > kRowsPerDiskFlush) FlushToDisk();
  ++Statistic.CurrentRow;
}

void TRODirezaToCellFile::FlushToDisk() {
  // The written part goes to the disk now, so the system's cache of the
  // file stays small; waiting for each block, as a full sync does, made a
  // large export several times slower.
  if (FOwnedFile) ::sync_file_range(FOwnedFile->FileStream().Handle(), 0, 0, SYNC_FILE_RANGE_WRITE);
  FCurInBatch = 0;
}

void TRODirezaToCellFile::WriteData(TField*, TCellType, Integer, Integer column, const String&, TAlignment,
                                    const TFont*, TColor) {
  Statistic.CurrentCol = column;
}

void TRODirezaToCellFile::WriteCell(const TCellValue& cell, Integer row, Integer column, TAlignment alignment,
                                    const TFont* font, TColor color) {
  // The string road from here: a writer's own GetFieldStr still applies.
  String text;
  if (cell.Formatted != nullptr)
    text = *cell.Formatted;
  else if (cell.Field != nullptr)
    text = GetFieldStr(cell.Field);
  ConvertInPlace(text);
  const bool exact = cell.Kind == cvFloat && cell.Field != nullptr && cell.Field->DataType() != ftSingle;
  FTypedNumber = exact ? &cell.Float : nullptr;
  FTypedDateTime = cell.Kind == cvDateTime ? &cell.Float : nullptr;
  FTypedInteger = cell.Kind == cvInteger ? &cell.Int : nullptr;
  struct Reset {
    const double*& Number;
    const TDateTime*& Moment;
    const Int64*& Whole;
    ~Reset() {
      Number = Moment = nullptr;
      Whole = nullptr;
    }
  } reset{FTypedNumber, FTypedDateTime, FTypedInteger};
  WriteData(cell.Field, cell.CellType, row, column, text, alignment, font, color);
}

double TRODirezaToCellFile::WideCurrencyAsNumber(Currency value) {
  // Read as its text is: dividing the scaled integer, itself rounded beyond
  // 2^53, may miss the nearest double.
  const TNearestDouble nearest = NearestDouble(Variant(value));
  if (!nearest.Holds) ++Statistic.CutNumbers;
  return nearest.Value;
}

double TRODirezaToCellFile::WideDecimalAsNumber(StringView text, double number) {
  std::string digits;
  int exponent = 0;
  bool point = false;
  size_t i = 0;
  for (; i < text.size(); ++i) {
    const WideChar c = text[i];
    if (c >= u'0' && c <= u'9') {
      digits += static_cast<char>(c);
      if (point) --exponent;
    } else if (c == FormatSettings.DecimalSeparator && !point) {
      point = true;
    } else if (c == u'E' || c == u'e') {
      break;
    } else if (c != u'+' && c != u'-' && c > u' ') {
      return number;  // no plain decimal: nothing to compare
    }
  }
  if (i < text.size()) {
    Integer power = 0;
    if (!TryStrToInt(Trim(text.substr(i + 1)), power) || power > 100000 || power < -100000) return number;
    exponent += power;
  } else if (!point) {
    // A whole number is changed where the double does not hold it, as a
    // whole-number cell's is.
    Int64 whole = 0;
    if (TryStrToInt64(Trim(text), whole)) return IntegerAsNumber(whole);
  }
  if (!ShowsDecimal(digits, exponent, number)) ++Statistic.CutNumbers;
  return number;
}

String TRODirezaToCellFile::PointNumber(TField& field) {
  char digits[PointNumberRoom];
  char* end = digits;
  switch (field.DataType()) {
    case ftFloat: case ftExtended: end = PutPointDouble(digits, field.AsFloat()); break;
    case ftSingle: end = PutPointSingle(digits, static_cast<float>(field.AsFloat())); break;
    case ftCurrency: {
      const double number = field.AsFloat();
      const std::optional<Currency> currency = CurrencyOf(number);
      // Past the currency range no currency holds it: its own digits.
      if (!currency) {
        end = PutPointMoney(digits, number);
        break;
      }
      if (!ReadsBackAs(*currency, number)) ++Statistic.CutNumbers;
      end = PutPointCurrency(digits, *currency);
      break;
    }
    case ftBCD: case ftFMTBcd: return BcdToStr(field.AsBCD(), u'.');
    default: end = std::to_chars(digits, digits + sizeof digits, field.AsLargeInt()).ptr; break;
  }
  return String(digits, end);
}

void TRODirezaToCellFile::WriteMergeData(TCellType cellType, Integer row, Integer column, Integer, const String& text,
                                         TAlignment alignment, const TFont* font, TColor color) {
  WriteData(nullptr, cellType, row, column, text, alignment, font, color);
}

void TRODirezaToCellFile::WriteHeader() {
  Statistic.CurrentSection = esHeader;
  WriteTextLines(Header, true);
}

void TRODirezaToCellFile::WriteFooter() {
  Statistic.CurrentSection = esFooter;
  WriteTextLines(Footer, false);
  WriteFileEnd();
}

void TRODirezaToCellFile::WriteTextLines(const std::vector<String>& lines, bool header) {
  for (size_t k = 0; k < lines.size(); ++k) {
    WriteRowStart();
    colorUser = clWhite;
    al = taLeftJustify;
    String text = lines[k];
    if (header) AssignStyle(static_cast<Integer>(k), colorUser);
    ct = ctString;
    FireCellParams(nullptr, 1, text, *fontUser, al, colorUser, ct);
    ConvertInPlace(text);
    WriteData(nullptr, ct, Statistic.CurrentRow, 1, text, al, fontUser.get(), colorUser);
    WriteRowEnd();
  }
}

void TRODirezaToCellFile::FireCellParams(TField* field, Integer columnIndex, String& text, TFont& font,
                                         TAlignment& alignment, TColor& color, TCellType& cellType) {
  if (!OnGetCellParams) return;
  Statistic.CurrentCol = columnIndex;
  OnGetCellParams(this, field, text, font, alignment, color, cellType);
}

bool TRODirezaToCellFile::IsExported(const TSMEColumn& column) const {
  return column.Visible || HasOption(Options, soExportInvisibleFields);
}

// ---------------------------------------------------------------------------
// Title block, rows and detail levels

void TRODirezaToCellFile::WriteBandRow(Integer row) {
  Statistic.CurrentSection = esBand;
  WriteRowStart();
  Integer written = 0;
  Integer output = 0;
  const Integer count = Columns.Count();
  for (Integer i = 0; i < count;) {
    TSMEColumn& column = Columns[i];
    if (!IsExported(column)) {
      ++i;
      continue;
    }
    const Integer band = column.BandIndex;
    if (band >= 0 && band < Bands.Count() && Bands[band].Visible) {
      const TSMEColumnBand& b = Bands[band];
      const Integer run = std::max<Integer>(1, Columns.MergedColCount(band, i));
      TFont font = b.Font;
      TAlignment alignment = b.Alignment;
      TColor color = b.Color;
      String text = b.Caption;
      AssignStyle(row + 1, color);
      TCellType cellType = ctString;
      FireCellParams(nullptr, i, text, font, alignment, color, cellType);
      ConvertInPlace(text);
      if (Layout == elReversedColumnar)
        WriteData(nullptr, cellType, written, row, text, alignment, &font, color);
      else
        WriteMergeData(cellType, row, output, run, text, alignment, &font, color);
      ++written;
      // The run's columns are all exported: MergedColCount stops at the
      // first invisible one.
      output += run;
      i += run;
      continue;
    }
    if (Layout == elReversedColumnar)
      WriteData(nullptr, ctBlank, written, row, String(), column.Alignment, &column.Font, column.Color);
    else
      WriteData(nullptr, ctBlank, row, output, String(), column.Alignment, &column.Font, column.Color);
    ++written;
    ++output;
    ++i;
  }
  WriteRowEnd();
}

void TRODirezaToCellFile::WriteDataSourceHeaders(TSMECustomDataEngine& source, TSMEColumns& columns,
                                                 TSMEDataLevels&) {
  WriteDataBegin();
  if (!AddTitle || !TitleIsSupported() || Layout == elTabularForm) return;
  Integer r = Statistic.CurrentRow;
  if (source.FLevel == 0 && HasOption(Options, soExportBands) && !Bands.Empty()) {
    WriteBandRow(r);
    ++r;
  }
  const bool reversed = Layout == elReversedColumnar;
  std::vector<TSMEColumn*> order;
  for (const auto& column : columns)
    if (IsExported(*column)) order.push_back(column.get());
  if (reversed) std::reverse(order.begin(), order.end());

  Statistic.CurrentSection = esTitle;
  WriteRowStart();
  Integer t = 0;
  for (TSMEColumn* column : order) {
    colorUser = column->Title.Color;
    *fontUser = column->Title.Font;
    al = column->Title.Alignment;
    String text = HasOption(Options, soUseFieldNameAsCaption) ? column->FieldName : column->Title.Caption;
    AssignStyle(r + 1, colorUser);
    ct = ctString;
    FireCellParams(nullptr, column->Index(), text, *fontUser, al, colorUser, ct);
    ConvertInPlace(text);
    if (reversed)
      WriteData(nullptr, ct, t, r, text, al, fontUser.get(), colorUser);
    else
      WriteData(nullptr, ct, r, t, text, al, fontUser.get(), colorUser);
    ++t;
  }
  WriteRowEnd();
  ++r;

  if (HasOption(Options, soBlankRowAfterCaptions)) {
    WriteRowStart();
    AssignStyle(r + 1, colorUser);
    for (t = 0; t < static_cast<Integer>(order.size()); ++t) {
      if (reversed)
        WriteData(nullptr, ctBlank, t, r, String(), taCenter, nullptr, colorUser);
      else
        WriteData(nullptr, ctBlank, r, t, String(), taCenter, nullptr, colorUser);
    }
    WriteRowEnd();
  }
}

void TRODirezaToCellFile::WriteOneRow(TSMECustomDataEngine& source, TSMEColumns& columns, TSMEDataLevels& levels,
                                      TSMEGroupings&, Integer recordNumber, Integer& tabularRow) {
  const bool tabular = Layout == elTabularForm;
  const bool reversed = Layout == elReversedColumnar;
  if (!tabular) WriteRowStart();
  const Integer count = columns.Count();
  const bool dataRow = source.IsDataRow(recordNumber - 1);
  const Integer styleRow = static_cast<Integer>(Header.size()) + AdditionalHeaderCount + recordNumber;
  const Integer titleRows = GetTitleRowCount();
  TCellValue cell;
  String text;
  Integer t = 0;
  for (Integer n = 0; n < count; ++n) {
    const Integer i = reversed ? count - 1 - n : n;
    TSMEColumn& column = columns[i];
    if (!IsExported(column)) continue;
    colorUser = column.Color;
    AssignFont(*fontUser, column.Font);
    al = column.Alignment;

    TField* field = nullptr;
    if (column.ColumnKind == ckField && dataRow) {
      if (column.Field == nullptr) column.Field = source.FindFieldByColumn(&column);
      field = column.Field;
    }
    if (FTypedCells) {
      ReadCell(source, column, field, cell);
      if (field != nullptr && BinaryCells() != bcAsGiven) {
        cell.CellType = BinaryCellType(field, cell.CellType);
        if (cell.CellType == ctBlank) {
          FCellValueText.clear();
          cell.Kind = cvNull;
          cell.Formatted = &FCellValueText;
        }
      }
      ct = cell.CellType;
      AssignStyle(styleRow, colorUser);
    } else {
      if (field != nullptr) {
        text = GetFieldStr(field);
        // Without BlankIfZero the type follows from the field's type alone;
        // reading the value again as a variant doubled the cost of memos.
        ct = BlankIfZero ? GetFieldType(field, true) : GetValueType(field->DataType(), Variant(), false);
      } else if (column.ColumnKind == ckConstant) {
        text = column.FieldName;
        ct = column.DataType;
      } else if (column.ColumnKind == ckSysVar) {
        text = VarToStr(GetSysValue(column.FieldName));
        ct = column.DataType;
      } else {
        text = VarToStr(source.GetFieldValue(column));
        ct = GetValueType(source.DataTypeByColumn(column), Variant(text), BlankIfZero);
      }
      if (field != nullptr && BinaryCells() != bcAsGiven) {
        ct = BinaryCellType(field, ct);
        if (ct == ctBlank) text.clear();
      }
      AssignStyle(styleRow, colorUser);
      FireCellParams(field, i, text, *fontUser, al, colorUser, ct);
      ConvertInPlace(text);
    }
    // The value cell at its place, on the road this run takes.
    const auto writeValue = [&](Integer row, Integer col) {
      if (FTypedCells) {
        // What the base WriteData step does for the string road.
        Statistic.CurrentCol = col;
        WriteCell(cell, row, col, al, fontUser.get(), colorUser);
      } else
        WriteData(field, ct, row, col, text, al, fontUser.get(), colorUser);
    };

    switch (Layout) {
      case elColumnar:
        source.ApplyCellColors(Statistic.CurrentRow - titleRows + 1, t, al, *fontUser, colorUser);
        writeValue(Statistic.CurrentRow, t);
        break;
      case elReversedColumnar:
        writeValue(t, Statistic.CurrentRow);
        break;
      case elTabularForm: {
        WriteRowStart();
        if (AddTitle) {
          const TSMEColumnTitle& title = column.Title;
          // Converted like every other text, so the file keeps one character set.
          const String caption =
              ConvertCharacterSet(HasOption(Options, soUseFieldNameAsCaption) ? column.FieldName : title.Caption);
          WriteData(nullptr, ctString, tabularRow, 0, caption, title.Alignment, &title.Font, title.Color);
          if (HasOption(Options, soBlankRowAfterCaptions))
            WriteData(nullptr, ctBlank, tabularRow, 1, String(), title.Alignment, &title.Font, title.Color);
        }
        writeValue(tabularRow, AdditionalHeaderCount);
        WriteRowEnd();
        ++tabularRow;
        break;
      }
    }
    ++t;
  }
  if (!levels.Empty()) WriteDetailLevels(source, levels, tabularRow);
  if (!tabular) {
    WriteRowEnd();
  } else if (HasOption(Options, soBlankRowAfterCaptions) &&
             (TableType() == teText || TableType() == teClipboard)) {
    WriteRowStart();
    WriteRowEnd();
    ++tabularRow;
  }
}

void TRODirezaToCellFile::WriteDetailLevels(TSMECustomDataEngine&, TSMEDataLevels& levels, Integer& tabularRow) {
  if (levels.Empty()) return;
  const Integer savedLevel = Statistic.CurrentDataLevel;
  TSMEDataLevel* savedDetail = Statistic.CurrentDetailLevel;
  Statistic.CurrentSection = esDetail;
  WriteDataLevelStart();
  for (const auto& level : levels) {
    TSMECustomDataEngine& detail = *level->SourceDataEngine();
    Statistic.CurrentDataLevel = detail.FLevel;
    Statistic.CurrentDetailLevel = level.get();
    detail.First();
    WriteDataSourceHeaders(detail, level->Columns, level->DetailSources());
    TSMEDataLevels none;
    Integer number = 1;
    while (!detail.Eof()) {
      WriteOneRow(detail, level->Columns, none, level->Groupings, number++, tabularRow);
      WriteDetailLevels(detail, level->DetailSources(), tabularRow);
      detail.Next();
      ++tabularRow;
    }
    WriteDataEnd();
  }
  WriteDataLevelEnd();
  Statistic.CurrentDataLevel = savedLevel;
  Statistic.CurrentDetailLevel = savedDetail;
}

// ---------------------------------------------------------------------------
// The typed cell path

bool TRODirezaToCellFile::IsPictureCell(const TField* field, TCellType cellType, StringView text) {
  return cellType == ctGraphic && (field != nullptr ? !field->IsNull() : !text.empty());
}

TCellType TRODirezaToCellFile::BinaryCellType(TField* field, TCellType cellType) {
  const TBinaryCells binary = BinaryCells();
  if (binary == bcAsGiven || !field->IsBlob()) return cellType;
  const TFieldType type = field->DataType();
  if (type == ftMemo || type == ftFmtMemo || type == ftWideMemo || type == ftOraClob || field->IsNull())
    return cellType;
  if (binary == bcPictures) {
    // A Graphic field is the writer's picture as it always was; a bitmap
    // in any other binary field is drawn as one.
    if (type == ftGraphic) return cellType;
    const std::vector<Byte> bytes = field->AsBytes();
    try {
      TPicture::FromBytes(std::span<const Byte>(bytes));
      return ctGraphic;
    } catch (const EInvalidGraphic&) {
    }
  }
  ++Statistic.OmittedBlobs;
  return ctBlank;
}

void TRODirezaToCellFile::ReadCell(TSMECustomDataEngine& source, TSMEColumn& column, TField* field,
                                   TCellValue& cell) {
  // The raw members count only for their kind: they are not cleared.
  cell.Kind = cvNull;
  cell.Field = field;
  cell.Formatted = nullptr;
  if (field != nullptr) {
    const bool read = FCellReader->Read(field, cell);
    if (BlankIfZero) cell.CellType = GetFieldType(field, true);
    if (read && !HasOption(Options, soFieldMask)) {
      if (BlankIfZero && TCellReader::IsBlankedByZero(cell)) cell.Kind = cvNull;
      return;
    }
    // Display texts (field formats, text events) and types the reader does
    // not know take GetFieldStr's text.
    FCellValueText = GetFieldStr(field);
    cell.Formatted = &FCellValueText;
    if (!read) {
      cell.Kind = field->IsNull() ? cvNull : cvText;
      cell.Text = FCellValueText;
    } else if (BlankIfZero && TCellReader::IsBlankedByZero(cell)) {
      cell.Kind = cvNull;
    }
    return;
  }
  if (column.ColumnKind == ckConstant) {
    FCellValueText = column.FieldName;
    cell.CellType = column.DataType;
  } else if (column.ColumnKind == ckSysVar) {
    FCellValueText = VarToStr(GetSysValue(column.FieldName));
    cell.CellType = column.DataType;
  } else {
    FCellValueText = VarToStr(source.GetFieldValue(column));
    cell.CellType = GetValueType(source.DataTypeByColumn(column), Variant(FCellValueText), BlankIfZero);
  }
  cell.Kind = cvText;
  cell.Text = FCellValueText;
  cell.Formatted = &FCellValueText;
}

void TRODirezaToCellFile::AppendCellText(const TCellValue& cell, String& out) {
  const size_t start = out.size();
  if (cell.Formatted != nullptr)
    out.append(*cell.Formatted);
  else if (cell.Kind == cvText)
    out.append(cell.Text);
  else if (cell.Kind != cvNull)
    FCellReader->AppendText(cell, out, FormatSettings);
  if (IsByteCharacterSet() && out.size() > start) {
    const String converted = ConvertCharacterSet(StringView(out).substr(start));
    out.replace(start, String::npos, converted);
  }
}

StringView TRODirezaToCellFile::CellText(const TCellValue& cell) {
  FCellText.clear();
  AppendCellText(cell, FCellText);
  return FCellText;
}

// ---------------------------------------------------------------------------
// Character sets and output

String TRODirezaToCellFile::ConvertCharacterSet(StringView text) const {
  String converted;
  switch (CharacterSet) {
    case csASCII_MSDOS: converted = UECode(true, text); break;
    case csEBCDIC: converted = EBCDICCode(text); break;
    default: return String(text);
  }
  if (tReplacedCharacters != nullptr) *tReplacedCharacters += CharactersLost(text, converted);
  return converted;
}

Integer TRODirezaToCellFile::CharactersLost(StringView text, StringView converted) const {
  return ::CharactersLost(CharacterSet == csEBCDIC, text, converted);
}

void TRODirezaToCellFile::ConvertInPlace(String& text) const {
  if (IsByteCharacterSet()) text = ConvertCharacterSet(text);
}

// UTF-16LE is the text's own layout, and the ASCII copy reads little-endian
// words.
static_assert(std::endian::native == std::endian::little, "the output encodings assume little-endian memory");

void TRODirezaToCellFile::EncodeOutput(StringView text, std::string& out) const {
  out.clear();
  // Copies ASCII text byte for byte, four characters a step; false (out
  // undefined) at the first character beyond it.
  const auto ascii = [&] {
    const size_t n = text.size();
    out.resize(n);
    char* to = out.data();
    const char16_t* from = text.data();
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
      UInt64 four;
      std::memcpy(&four, from + i, sizeof four);
      if ((four & 0xFF80FF80FF80FF80ull) != 0) return false;
      // The low byte of each of the four units, side by side.
      const auto packed = static_cast<std::uint32_t>((four & 0x7F) | ((four >> 8) & 0x7F00) |
                                                     ((four >> 16) & 0x7F0000) | ((four >> 24) & 0x7F000000));
      std::memcpy(to + i, &packed, sizeof packed);
    }
    for (; i < n; ++i) {
      if (from[i] >= 0x80) return false;
      to[i] = static_cast<char>(from[i]);
    }
    return true;
  };
  switch (CharacterSet) {
    case csUnicode:
      out.resize(text.size() * 2);
      std::memcpy(out.data(), text.data(), out.size());
      return;
    case csASCII_MSDOS:
    case csEBCDIC:
      // Converted texts carry their bytes one per character; a writer's own
      // markup that holds more than that is ANSI text.
      if (std::all_of(text.begin(), text.end(), [](char16_t c) { return c <= 0xFF; })) {
        out.assign(text.begin(), text.end());
        return;
      }
      out = StringToAnsi(text);
      return;
    case csUTF8:
      if (!ascii()) out = ZAZUtf8Encode(text);
      return;
    case csANSI_WINDOWS:
      // Every ANSI code page holds ASCII as it is.
      if (!ascii()) {
        out = StringToAnsi(text);
        CountReplacedCharacters(text, out);
      }
      return;
  }
}

void TRODirezaToCellFile::WriteString(const String& text) {
  if (OutputStream == nullptr || text.empty()) return;
  EncodeOutput(text, FEncoded);
  WriteBytes(FEncoded.data(), FEncoded.size());
}

void TRODirezaToCellFile::WriteBytes(const char* data, size_t length) {
  if (OutputStream != nullptr && length > 0) OutputStream->WriteBuffer(data, static_cast<Int64>(length));
}

void TRODirezaToCellFile::WriteByteOrderMark() {
  if (FIsMergedFile) return;
  const std::span<const Byte> bytes = ByteOrderMarkBytes(ByteOrderMarkOf(CharacterSet));
  WriteBytes(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// ---------------------------------------------------------------------------
// The buffered writer

TRODirezaToCellBufferedFile::TRODirezaToCellBufferedFile(TComponent* owner)
    : TRODirezaToCellFile(owner), FBufferSize(std::max<Integer>(zazDefaultBufferSize, 1)) {}

void TRODirezaToCellBufferedFile::InternalFileCreate(const String& fileName) {
  buf = std::make_unique<char[]>(static_cast<size_t>(FBufferSize));
  posInBuffer = 0;
  TRODirezaToCellFile::InternalFileCreate(fileName);
}

void TRODirezaToCellBufferedFile::InternalFileClose() {
  if (buf && posInBuffer > 0 && OutputStream != nullptr) OutputStream->WriteBuffer(buf.get(), posInBuffer);
  posInBuffer = 0;
  buf.reset();
  TRODirezaToCellFile::InternalFileClose();
}

void TRODirezaToCellBufferedFile::WriteBytes(const char* data, size_t length) {
  if (OutputStream == nullptr || length == 0) return;
  if (!buf) return TRODirezaToCellFile::WriteBytes(data, length);
  const size_t size = static_cast<size_t>(FBufferSize);
  if (static_cast<size_t>(posInBuffer) + length >= size && posInBuffer > 0) {
    OutputStream->WriteBuffer(buf.get(), posInBuffer);
    posInBuffer = 0;
  }
  if (static_cast<size_t>(posInBuffer) + length < size) {
    std::memcpy(buf.get() + posInBuffer, data, length);
    posInBuffer += static_cast<Integer>(length);
  } else {
    OutputStream->WriteBuffer(data, static_cast<Int64>(length));
  }
}
