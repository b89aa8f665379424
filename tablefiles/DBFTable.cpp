#include "tablefiles/DBFTable.h"

#include <algorithm>
#include <utility>

#include "platform/rtl/FileUtils.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/TextConvert.h"
#include "tablefiles/DBFMemoFile.h"
#include "tablefiles/TableFileErrors.h"
#include "tablefiles/TableFileParts.h"

namespace {

// The first bytes of a memo file hold its header: a FoxPro memo file's
// whatever its block size, so a reference there names no memo.
constexpr UInt64 kMemoHeaderSize = 512;

}  // namespace

TDBFTable::TDBFTable() = default;

TDBFTable::~TDBFTable() = default;

void TDBFTable::Open(TStream& stream, const String& fileName) {
  Close();
  FFileName = fileName;
  FMemoName.clear();
  FMissingMemos = 0;
  FDamagedMemos = 0;
  FNullFlagsField = -1;
  FRecordCount = 0;
  FUncountedRecords = 0;
  FFields.clear();
  TByteReader in(stream);
  constexpr UInt64 kFixedHeader = 32;
  if (in.Size() < kFixedHeader) RaiseCutHeader(in.Size(), kFixedHeader);
  FHeader = {};
  FHeader.VersionNumber = in.U8();
  FHeader.LastUpdateYear = in.U8();
  FHeader.LastUpdateMonth = in.U8();
  FHeader.LastUpdateDay = in.U8();
  FHeader.NumberOfRecords = in.U32();
  FHeader.HeaderSize = in.U16();
  FHeader.RecordSize = in.U16();
  in.Skip(2);
  FHeader.IncompleteTransaction = in.U8();
  FHeader.Encrypted = in.U8();
  FTableStamp = in.U32();
  in.Skip(8);
  FHeader.MDXIsExist = in.U8();
  FHeader.LanguageID = in.U8();
  in.Skip(2);
  // A table that names no code page (or one no writer names) has its texts
  // in the process's. Taken once per table: every text of every record asks.
  FDeclaredCodePage = DBFCodePageOfLanguage(FHeader.LanguageID);
  FTextCodePage = FDeclaredCodePage != 0 ? FDeclaredCodePage : AnsiCodePage();
  // A file that ends before the first record its header places is cut
  // inside its header: its fields and records are lost, never a table of
  // no rows.
  if (in.Size() < FHeader.HeaderSize) RaiseCutHeader(in.Size(), FHeader.HeaderSize);
  FVersion = DBFVersionOfByte(FHeader.VersionNumber);
  UInt64 listEnd = 0;
  ReadFields(in, listEnd);
  const Integer address = FFields.empty() ? 1 : FFields.back().Address + FFields.back().Length;

  // A header that places no field, or records of no bytes or shorter than
  // their fields, is damaged: its records would import as rows of no
  // values, or as nothing reported as success.
  if (FFields.empty())
    RaiseDamagedTable(FFileName, u"its header of " + IntToStr(Int64{FHeader.HeaderSize}) + u" bytes holds no field");
  if (FHeader.RecordSize < address)
    RaiseDamagedTable(FFileName, u"its records of " + IntToStr(Int64{FHeader.RecordSize}) +
                                     u" bytes are shorter than their fields' " + IntToStr(Int64{address}));
  // Only whole records count: a record the end of the file cuts would
  // import its remains as a value it never held.
  const UInt64 room = (in.Size() - FHeader.HeaderSize) / FHeader.RecordSize;
  if (FHeader.NumberOfRecords > room) RaiseTableRecordsCut(FFileName, room, FHeader.NumberOfRecords);
  FRecordCount = static_cast<Integer>(std::min<UInt64>(FHeader.NumberOfRecords, 2147483647));
  // Whole records after the counted ones (more than an end mark) are what a
  // writer leaves that stopped before it wrote the count: the table holds
  // rows its header does not count.
  FUncountedRecords = 0;
  if (room > FHeader.NumberOfRecords) {
    in.Seek(FHeader.HeaderSize + UInt64{FHeader.RecordSize} * FHeader.NumberOfRecords);
    if (IsDeletionFlag(in.U8())) FUncountedRecords = room - FHeader.NumberOfRecords;
  }
  // Where the header would end with nothing after the field list (the
  // back-link area of Visual FoxPro aside).
  CheckRecordsLineUp(in, listEnd == 0 ? 0 : listEnd + BackLinkAreaSize(FVersion));
  FTable.emplace(std::move(in));
}

void TDBFTable::ReadFields(TByteReader& in, UInt64& listEnd) {
  const TDBFDescriptorLayout& layout = DescriptorLayout(FVersion);
  FNameRoom = static_cast<size_t>(layout.NameRoom);
  in.Skip(layout.HeaderExtra);
  const Integer area = FHeader.HeaderSize - 33 - BackLinkAreaSize(FVersion) - layout.HeaderExtra;
  const Integer places = std::clamp(area / layout.Size, 0, MaxFields);
  for (Integer e = 0; e < places; ++e) {
    // The list ends at its terminator whatever the header size says.
    const UInt64 at = in.Position();
    if (in.U8() == 0x0D) {
      listEnd = at + 1;
      break;
    }
    in.Seek(at);
    const std::span<const Byte> d = in.Bytes(layout.Size);
    TDBFField field;
    // A name fills its layout's room (11 bytes, 32 in the long
    // descriptors) up to its first zero byte.
    field.FieldName = TranslateString(UpToZero(d.first(layout.NameRoom)));
    field.FieldType = static_cast<char>(d[layout.TypeAt]);
    field.Length = d[layout.LengthAt];
    field.Decimals = d[layout.DecimalsAt];
    if (layout.FlagsAt >= 0) field.Flags = d[static_cast<size_t>(layout.FlagsAt)];
    FFields.push_back(std::move(field));
  }
  // A list that fills the header's room ends with the terminator after it.
  if (listEnd == 0 && in.Has(1)) {
    const UInt64 at = in.Position();
    if (in.U8() == 0x0D) listEnd = at + 1;
  }
  FHeader.NumberOfFields = static_cast<Integer>(FFields.size());
  TakeWideCharacterFields();
  if (IsVisualFoxPro(FVersion)) FindNullFlagBits();
}

void TDBFTable::TakeWideCharacterFields() {
  // Clipper keeps the length of a character field wider than 255 bytes in
  // two bytes, the high one where other fields keep their decimals. Other
  // writers leave that byte 0, or put stray decimals there: the record size
  // tells which, and a table it confirms neither way would read every
  // later field shifted.
  const auto wide = [](const TDBFField& f) { return f.FieldType == 'C' && f.Decimals != 0; };
  const auto firstWide = std::find_if(FFields.begin(), FFields.end(), wide);
  if (firstWide != FFields.end()) {
    Integer narrowEnd = 1, wideEnd = 1;
    for (const TDBFField& f : FFields) {
      narrowEnd += f.Length;
      wideEnd += wide(f) ? f.Length + (f.Decimals << 8) : f.Length;
    }
    if (wideEnd == FHeader.RecordSize) {
      for (TDBFField& f : FFields) {
        if (!wide(f)) continue;
        f.Length = static_cast<Word>(f.Length + (f.Decimals << 8));
        f.Decimals = 0;
      }
    } else if (narrowEnd != FHeader.RecordSize) {
      RaiseDamagedTable(FFileName, u"its character field " + firstWide->FieldName + u" is " +
                                       IntToStr(Int64{firstWide->Length}) + u" or " +
                                       IntToStr(Int64{firstWide->Length + (firstWide->Decimals << 8)}) +
                                       u" bytes long, and its records of " + IntToStr(Int64{FHeader.RecordSize}) +
                                       u" bytes confirm neither");
    }
  }
  Integer address = 1;
  for (TDBFField& f : FFields) {
    f.Address = address;
    address += f.Length;
  }
}

void TDBFTable::FindNullFlagBits() {
  // _NullFlags gives its bits out in field order, lowest bit first: a
  // varchar or varbinary field takes one that marks a value shorter than
  // the field, then one more if it may be null; any other field that may
  // be null takes one.
  const auto nullFlags = std::find_if(FFields.begin(), FFields.end(), [](const TDBFField& f) {
    return f.FieldType == '0' && UpperCase(f.FieldName) == u"_NULLFLAGS";
  });
  if (nullFlags == FFields.end()) return;
  FNullFlagsField = static_cast<Integer>(nullFlags - FFields.begin());
  Integer bit = 0;
  for (TDBFField& f : FFields) {
    if (f.FieldType == 'V' || f.FieldType == 'Q') f.VarLengthBit = bit++;
    if ((f.Flags & 0x02) != 0 && f.FieldType != '0') f.NullBit = bit++;
  }
}

std::span<const Byte> TDBFTable::VarLengthBytes(std::span<const Byte> record, const TDBFField& field) const {
  const std::span<const Byte> bytes = FieldBytes(record, field);
  if (field.VarLengthBit < 0 || bytes.empty() || !FlagBit(record, field.VarLengthBit)) return bytes;
  // The length byte is no part of the value.
  return bytes.first(std::min<size_t>(bytes.back(), bytes.size() - 1));
}

void TDBFTable::CheckRecordsLineUp(TByteReader& in, UInt64 plainHeaderEnd) const {
  // A header length a byte or more off places every record early or late:
  // each would import shifted, its last field cut. Such a table is refused
  // whole before any row, not record by record: its first and last records
  // must begin with a deletion flag where the header places them. A header
  // one byte longer than its field list needs, whose last byte is a flag
  // from which the first and last records line up, has taken the first
  // record's flag into itself.
  if (FRecordCount == 0) return;
  const UInt64 last = UInt64{FHeader.RecordSize} * static_cast<UInt64>(FRecordCount - 1);
  const auto flagAt = [&in](UInt64 at) {
    in.Seek(at);
    return IsDeletionFlag(in.U8());
  };
  const UInt64 start = FHeader.HeaderSize;
  if (!flagAt(start)) RaiseMisplacedRecord(1);
  if (!flagAt(start + last)) RaiseMisplacedRecord(Int64{FRecordCount});
  if (plainHeaderEnd != 0 && start == plainHeaderEnd + 1 && flagAt(start - 1) && flagAt(start - 1 + last))
    RaiseDamagedTable(FFileName, u"its header ends in a deletion flag (\" \" or \"*\"): its records do not lie where "
                                 u"the header places them");
}

void TDBFTable::RaiseMisplacedRecord(Int64 record) const {
  RaiseDamagedTable(FFileName, u"record " + IntToStr(record) + u" does not begin with a deletion flag (\" \" "
                                   u"or \"*\"): its records do not lie where the header places them");
}

void TDBFTable::RaiseCutHeader(UInt64 fileSize, UInt64 headerSize) const {
  RaiseDamagedTable(FFileName, u"the file ends at byte " + IntToStr(static_cast<Int64>(fileSize)) +
                                   u", inside its header of " + IntToStr(static_cast<Int64>(headerSize)) + u" bytes");
}

void TDBFTable::Close() {
  FTable.reset();
  FMemo.reset();
  FMemoTried = false;
  FMemoNextBlock = 0;
}

String TDBFTable::TranslateString(std::string_view bytes) const { return CodePageToString(bytes, TextCodePage()); }

bool TDBFTable::IsMemoField(char type) const {
  switch (type) {
    // Visual FoxPro keeps doubles in its B fields and varbinary values in
    // its Q fields, in the record.
    case 'B':
    case 'Q': return !IsVisualFoxPro(FVersion);
    case 'G':
    case 'M':
    case 'P':
    case 'W': return true;
    default: return false;
  }
}

Cardinal TDBFTable::FreeMemoBlock() {
  if (!FMemoTried) OpenMemo();
  if (!FMemo) return 0;
  UInt64 used = 0;  // where the last of the records' memos ends
  Cardinal usedBy = 0;
  for (Integer r = 0; r < FRecordCount; ++r) {
    const std::span<const Byte> record = Record(r);
    for (const TDBFField& field : FFields) {
      if (!IsMemoField(field.FieldType)) continue;
      const std::optional<Cardinal> reference = MemoBlockOf(FieldBytes(record, field));
      // A reference that is no block number: the import tells it as damaged.
      if (!reference)
        RaiseDamagedTable(FFileName, u"the memo field " + field.FieldName + u" of record " + IntToStr(Int64{r} + 1) +
                                         u" holds no block number");
      const Cardinal block = *reference;
      if (block == 0) continue;
      // A reference into the header: the header's next free block, written
      // anew, would change that memo.
      if (UInt64{block} * FMemoBlockSize < kMemoHeaderSize)
        RaiseDamagedTable(FMemo->Name(), u"memo block " + IntToStr(Int64{block}) + u" lies in its header");
      // A dBase IV memo shorter than its own block header names no memo:
      // the import tells it as damaged, and where that memo ends cannot be
      // told.
      if (!FMemo->Bytes(block))
        RaiseDamagedTable(FMemo->Name(), u"memo block " + IntToStr(Int64{block}) +
                                             u" is shorter than its block header");
      if (FMemo->LastMemoEnd() > used) used = FMemo->LastMemoEnd(), usedBy = block;
    }
  }
  const UInt64 size = FMemoBlockSize;
  const UInt64 usedEnd = (used + size - 1) / size;
  // A header whose free blocks begin inside a memo: which of the two is
  // right cannot be told, and a writer trusting the header would write
  // over the memo.
  if (FMemoNextBlock != 0 && FMemoType != dmSMT && usedEnd > FMemoNextBlock)
    RaiseDamagedTable(FMemo->Name(), u"memo block " + IntToStr(Int64{usedBy}) + u" reaches past block " +
                                         IntToStr(Int64{FMemoNextBlock}) +
                                         u", where its header says the free blocks begin");
  // Every memo lies whole inside the file (Bytes refuses a cut one): new
  // memos go after the file's last block, never after a block number only
  // the header gives.
  const UInt64 end = std::max<UInt64>((std::max<UInt64>(FMemo->Size(), kMemoHeaderSize) + size - 1) / size, usedEnd);
  if (end > 0xFFFFFFFFu)
    RaiseDamagedTable(FMemo->Name(), u"the memo file holds more blocks than its block numbers can count");
  return static_cast<Cardinal>(end);
}

bool TDBFTable::HasMemoFields() const {
  return std::any_of(FFields.begin(), FFields.end(), [this](const TDBFField& f) { return IsMemoField(f.FieldType); });
}

bool TDBFTable::FoxProMemoLayout() const {
  return FMemo != nullptr ? FFoxProMemo : HasFoxProMemoLayout(FVersion, FMemoType);
}

void TDBFTable::OpenMemo() {
  FMemoTried = true;
  if (FFileName.empty()) return;
  const StringView ext = MemoExtension(HasFoxProMemoLayout(FVersion, FMemoType) ? dmFPT : FMemoType);
  // A table read through a link has its memo file beside the file the link
  // names.
  const String table = LinkTarget(FFileName);
  String name = CompanionFileName(table, ext);
  if (!FileExists(name) && FVersion == HyperSix) name = WithExtension(table, u"");
  // Else the other kind of memo file: writers give a dBase table a FoxPro
  // memo file when asked, and the other way round; and last an ".smt" one,
  // which a table gets when its writer is asked for that kind. The
  // extension tells the layout.
  if (!FileExists(name) && ext != u".smt") {
    const String other = CompanionFileName(table, ext == u".fpt" ? u".dbt" : u".fpt");
    if (FileExists(other)) name = other;
  }
  if (!FileExists(name) && ext != u".smt") {
    const String smt = CompanionFileName(table, u".smt");
    if (FileExists(smt)) name = smt;
  }
  FMemoName = name;
  if (!FileExists(name)) return;
  const String lower = LowerCase(name);
  FFoxProMemo = lower.ends_with(u".fpt")   ? true
                : lower.ends_with(u".dbt") ? false
                                           : HasFoxProMemoLayout(FVersion, FMemoType);
  try {
    FMemo = std::make_unique<TDBFMemoFile>(name, FVersion, lower.ends_with(u".smt") ? dmSMT : FMemoType, FFoxProMemo,
                                           FTableStamp);
  } catch (...) {
    // Not kept: a later read must not find it and read from it.
    FMemoTried = false;
    throw;
  }
  FMemoBlockSize = FMemo->BlockSize();
  FMemoNextBlock = FMemo->NextBlock();
}

std::string TDBFTable::MemoBytes(Cardinal block) {
  if (block == 0) return {};
  if (!FMemoTried) OpenMemo();
  // Without its memo file a table's memos read empty; they are counted so
  // that the run tells the user which file was missing and how many memos
  // it did not give.
  if (!FMemo) {
    ++FMissingMemos;
    return {};
  }
  // A block inside a FoxPro memo file's header (a table beside another
  // table's memo file of the other kind) or a dBase IV memo shorter than its
  // own block header names no memo: read empty and counted, for the run to
  // tell, as a missing memo file is.
  std::optional<std::string> memo;
  if (!FFoxProMemo || UInt64{block} * FMemoBlockSize >= kMemoHeaderSize) memo = FMemo->Bytes(block);
  if (!memo) {
    ++FDamagedMemos;
    return {};
  }
  return std::move(*memo);
}

std::optional<Cardinal> TDBFTable::MemoBlockOf(std::span<const Byte> raw) {
  // Four-byte memo fields (Visual FoxPro writes no other) hold the block
  // number in binary, wider ones as digits, whatever the flavour.
  if (raw.size() == 4) return FieldReader(raw).U32();
  std::string_view text = AsText(raw);
  const auto blank = [](char c) { return c == ' ' || c == '\0'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  UInt64 block = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    block = block * 10 + static_cast<UInt64>(c - '0');
    if (block > 0xFFFFFFFF) return std::nullopt;
  }
  return static_cast<Cardinal>(block);
}

std::string TDBFTable::FieldMemoBytes(std::span<const Byte> raw) {
  const std::optional<Cardinal> block = MemoBlockOf(raw);
  if (!block) {
    ++FDamagedMemos;
    return {};
  }
  return MemoBytes(*block);
}
