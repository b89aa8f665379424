/*
 * Reads and writes the VTD table format: a header of field definitions and stored fields, a record
 * count, then each record as one length-prefixed value per column. ReadVtdHeader checks the
 * header, and checks that the count fits the stream, before any row is read. TVtdRecordReader then
 * fills record buffers, copying values straight into slots where the plain store's layout is known
 * and decoding the rest through TVtdValueForm and DecodeVtdValue. For writing, WriteVtdHeader and
 * TVtdRecordWriter feed a TVtdWriter, which collects bytes in a piece and hands each full piece to
 * a background write while the next one fills; Patch can overwrite four bytes already written.
 */
#include "table/VtdCodec.h"

#include <fcntl.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <typeinfo>

#include "platform/db/Fields.h"
#include "platform/rtl/Bcd.h"
#include "platform/rtl/Currency.h"
#include "platform/rtl/DateTimeUtils.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Extended.h"
#include "platform/rtl/SqlTimeStamp.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/ScopeGuards.h"
#include "table/Blob.h"
#include "table/MemData.h"
#include "table/UnitNames.h"

namespace {

constexpr char16_t SVariantSubtype[] = u"Variant subtype is not supported: %d";
constexpr char16_t SValueSize[] = u"Invalid VTD file: a value of field '%s' has a wrong size (%d bytes)";
constexpr char16_t SFieldTypeNumber[] = u"Invalid VTD file: unknown field type %d";
constexpr char16_t SFieldKindNumber[] = u"Invalid VTD file: unknown field kind %d";
constexpr char16_t SRecordCount[] = u"Invalid VTD file: record count %d does not fit the file";
constexpr char16_t SRecordsEnd[] = u"Invalid VTD file: its %d records end at byte %d, %d %s before its end";
constexpr char16_t SNameTooLong[] = u"Name or size of field '%s' does not fit a VTD file";
constexpr char16_t SNameNotInCodePage[] =
    u"The name of field '%s' holds the character '%s' (U+%.4x), which a VTD file cannot hold (its names are 8-bit, "
    u"in code page %d)";

// Every format error in a file is raised as an EReadError with the formatted message; this
// function never returns.
[[noreturn]] void FileError(const char16_t* format, std::initializer_list<FormatArg> args) {
  throw EReadError(Format(format, args));
}

// Accepts the field type numbers a file may carry: any number up to ftSingle, and
// ftDATimeStampOffset.
bool IsFieldTypeNumber(Word type) { return type <= ftSingle || type == ftDATimeStampOffset; }

// A u16 length and that many bytes of ANSI (or UTF-8) text.
String ReadName(TByteReader& r, bool utf8) {
  // The length counts bytes, not characters, so a name read here is at most 0xFFFF bytes, matching
  // what TVtdWriter::Name writes.
  Word n = r.U16();
  std::span<const Byte> bytes = r.Bytes(n);
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return utf8 ? Utf8ToString(text) : AnsiToString(text);
}

}  // namespace

// Only a TFileStream gets the detailed message; any other stream raises the plain read error.
// Example: for a file t.vtd of 100 bytes, a read of 8 bytes at byte 96 gives the read error
// followed by "(t.vtd ends at byte 100, inside 8 bytes read from byte 96)".
void RaiseStreamReadError(const TStream* stream, UInt64 size, UInt64 offset, size_t wanted) {
  const auto* file = dynamic_cast<const TFileStream*>(stream);
  if (file == nullptr) throw EReadError(RtlMessages::SReadError);
  const String& path = file->FileName();
  // A path without '/' is used whole, because npos + 1 wraps to 0.
  const String name = path.substr(path.find_last_of(u'/') + 1);
  throw EReadError(Format(u"%s (%s ends at byte %d, inside %d %s read from byte %d)",
                          {String(RtlMessages::SReadError), name, static_cast<Int64>(size), static_cast<Int64>(wanted),
                           String(wanted == 1 ? u"byte" : u"bytes"), static_cast<Int64>(offset)}));
}

// The error hook of every VTD reader: the size, the position and the wanted count come from the
// reader at the read that failed.
void RaiseVtdReadError(const TByteReader& reader, size_t wanted) {
  RaiseStreamReadError(reader.Stream(), reader.Size(), reader.Position(), wanted);
}

// Names the descriptor's field and gives n, the byte count the file stated for the value.
void RaiseVtdValueSize(const TFieldDesc& sd, size_t n) {
  FileError(SValueSize, {sd.FName, static_cast<Integer>(n)});
}

// Every read of a VTD stream goes through this reader, so a short read raises RaiseVtdReadError's
// message rather than returning fewer bytes.
TByteReader VtdStreamReader(TStream& stream) { return TByteReader(stream, size_t{256} << 10, RaiseVtdReadError); }

// ---------------------------------------------------------------------------
// Header

TVtdHeader ReadVtdHeader(TByteReader& r, bool utf8Names) {
  TVtdHeader h;
  // The version decides the later layout: the precision from version 3, the stored fields from
  // version 1, and 4-byte value lengths from version 2.
  h.Version = r.U16();
  Word count = r.U16();
  for (Word i = 0; i < count; ++i) {
    TVirtualFieldSpec def;
    def.Name = ReadName(r, utf8Names);
    Word type = r.U16();
    if (!IsFieldTypeNumber(type)) FileError(SFieldTypeNumber, {static_cast<Integer>(type)});
    def.Type = static_cast<TFieldType>(type);
    // The size is only 16 bits in the file, so a definition read here carries at most 65535.
    def.Size = r.U16();
    // From version 3 a 32-bit precision follows each definition. It is always read, so that the
    // position stays right, but it is kept only for the types that FieldDefKeepsPrecision accepts.
    if (h.Version >= 3) {
      Integer precision = r.I32();
      if (FieldDefKeepsPrecision(def.Type)) def.Precision = precision;
    }
    h.Defs.push_back(std::move(def));
  }
  // Stored fields appear from version 1 on; a kind above fkAggregate or an unknown type number is
  // refused.
  if (h.Version >= 1) {
    Word stored = r.U16();
    for (Word i = 0; i < stored; ++i) {
      TVtdStoredField f;
      f.Name = ReadName(r, utf8Names);
      f.Kind = r.U16();
      if (f.Kind > fkAggregate) FileError(SFieldKindNumber, {static_cast<Integer>(f.Kind)});
      f.Type = r.U16();
      if (!IsFieldTypeNumber(f.Type)) FileError(SFieldTypeNumber, {static_cast<Integer>(f.Type)});
      f.Size = r.U16();
      h.Fields.push_back(std::move(f));
    }
  }
  h.RecordCount = r.I32();
  // Every value has at least its length: a count the rest cannot hold (or
  // records without definitions to read them by) is refused before any row.
  UInt64 minRecord = h.Defs.size() * (h.Version >= 2 ? 4 : 2);
  // Versions 2 and later use 4-byte value lengths, earlier ones 2 bytes. Example: 10 definitions
  // in version 3 give at least 40 bytes per record, so a count of 1000 needs 40000 bytes left. The
  // product cannot overflow, because the count is below 2^31 and minRecord is at most 65535 * 4.
  if (h.RecordCount < 0 || (h.RecordCount > 0 && h.Defs.empty()) ||
      static_cast<UInt64>(h.RecordCount) * minRecord > r.Remaining()) {
    FileError(SRecordCount, {h.RecordCount});
  }
  return h;
}

// Called after the last record. Any byte left over means the count and the records disagree, and
// the error gives the count, the end position and the number of bytes left.
void CheckVtdRecordsEnd(const TByteReader& r, Integer recordCount) {
  if (!r.AtEnd())
    FileError(SRecordsEnd, {recordCount, static_cast<Int64>(r.Position()), static_cast<Int64>(r.Remaining()),
                            String(r.Remaining() == 1 ? u"byte" : u"bytes")});
}

void WriteVtdHeader(TVtdWriter& w, const std::vector<TVirtualFieldSpec>& defs, const std::vector<TField*>& stored) {
  // Always the written version, so every definition below carries its precision; the reader's
  // version 3 path reads it back.
  w.U16(VtdWrittenVersion);
  // More than 0xFFFF definitions cannot be counted in the u16 field; the error names the last one.
  if (defs.size() > 0xFFFF) FileError(SNameTooLong, {defs.back().Name});
  w.U16(static_cast<Word>(defs.size()));
  for (const TVirtualFieldSpec& def : defs) {
    if (def.Size < 0 || def.Size > 0xFFFF) FileError(SNameTooLong, {def.Name});
    w.Name(def.Name);
    w.U16(static_cast<Word>(def.Type));
    w.U16(static_cast<Word>(def.Size));
    w.I32(def.Precision);
  }
  // At most 0xFFFF stored fields go into the header. The count and the loop stop at the same
  // bound, so the count always matches the entries that follow it.
  w.U16(static_cast<Word>(std::min<size_t>(stored.size(), 0xFFFF)));
  for (size_t i = 0; i < stored.size() && i < 0xFFFF; ++i) {
    TField* f = stored[i];
    if (f->Size() < 0 || f->Size() > 0xFFFF) FileError(SNameTooLong, {f->FieldName()});
    w.Name(f->FieldName());
    w.U16(static_cast<Word>(f->FieldKind()));
    w.U16(static_cast<Word>(f->DataType()));
    w.U16(static_cast<Word>(f->Size()));
  }
}

// Refuses a name that the ANSI code page cannot hold, before it is written as 8-bit text.
void CheckVtdName(const String& name) {
  const size_t at = FirstCharNotInCodePage(name, AnsiCodePage());
  if (at == StringView::npos) return;
  // A high surrogate followed by another unit is shown in the message as a two-unit character; any
  // other position is shown as one unit.
  const size_t length = at + 1 < name.size() && name[at] >= 0xD800 && name[at] <= 0xDBFF ? 2 : 1;
  throw EWriteError(Format(SNameNotInCodePage, {name, name.substr(at, length), UInt64{name[at]}, AnsiCodePage()}));
}

// ---------------------------------------------------------------------------
// Writer

void TVtdWriter::Raw(const void* p, size_t n) {
  // Grow reserves n bytes at the end of the current piece, so nothing is reserved for an empty
  // copy.
  if (n > 0) std::memcpy(Grow(n), p, n);
}

void TVtdWriter::Name(const String& name) {
  // Names are written as UTF-8 while FUtf8Names is set and as ANSI otherwise; the 0xFFFF limit
  // applies to the encoded bytes.
  const std::string bytes = FUtf8Names ? StringToUtf8(name) : StringToAnsi(name);
  if (bytes.size() > 0xFFFF) FileError(SNameTooLong, {name});
  U16(static_cast<Word>(bytes.size()));
  Raw(bytes.data(), bytes.size());
}

// One buffer serves every value: it only grows, and the n bytes handed out are zeroed on each
// call. This is why the unset tail of a value, such as a date's filler, is zero in the file.
Byte* TVtdWriter::Scratch(size_t n) {
  if (FScratch.size() < n) FScratch.resize(n);
  std::memset(FScratch.data(), 0, n);
  return FScratch.data();
}

TVtdWriter::~TVtdWriter() {
  // A write still running uses FWriting and the stream: it ends first. Its
  // failure no longer matters to a writer given up.
  if (FPending.valid()) FPending.wait();
}

// Runs either on the background thread or inline from Flush. offset is where these bytes start in
// the writer's output, so FStart + offset is their position in the stream.
void TVtdWriter::WriteOut(const Byte* bytes, size_t n, Int64 offset) {
  FStream.WriteBuffer(bytes, static_cast<Int64>(n));
  // A file is written to disk as it grows, so that the wait for the disk
  // when the file is closed covers only the last piece. Only a start: a
  // failure here changes nothing.
  if (auto* file = dynamic_cast<TFileStream*>(&FStream)) {
    ::sync_file_range(file->Handle(), FStart + offset, static_cast<off_t>(n), SYNC_FILE_RANGE_WRITE);
  }
}

// get rethrows a failure of the background write here, on the caller's thread, and leaves FPending
// invalid so the next call does not wait again.
void TVtdWriter::WaitWritten() {
  if (FPending.valid()) FPending.get();
}

// With always false, it writes only once a full FlushSize piece has collected;
// TVtdRecordWriter::Write calls it this way after each record. With always true, whatever has
// collected goes out synchronously. The earlier background write is always finished first, so
// FWriting is free for reuse and any failure of that write surfaces here.
void TVtdWriter::Flush(bool always) {
  if (!always && FUsed < FlushSize) return;
  WaitWritten();
  if (FUsed == 0) return;
  const size_t n = FUsed;
  // offset and FFlushed are advanced before the swap, so the next piece's bytes are numbered after
  // this piece's bytes.
  const Int64 offset = FFlushed;
  FFlushed += static_cast<Int64>(n);
  FUsed = 0;
  if (!always) {
    // The full piece goes out while the next is filled in the other buffer.
    std::swap(FBytes, FWriting);
    try {
      // The task captures this, so the writer must outlive it; the destructor's wait keeps that
      // true.
      FPending = std::async(std::launch::async, [this, n, offset] { WriteOut(FWriting.Data, n, offset); });
      return;
    } catch (const std::system_error&) {
      // No thread to be had: written here and now.
      std::swap(FBytes, FWriting);
    }
  }
  WriteOut(FBytes.Data, n, offset);
}

// offset is counted within the writer's output. Bytes not yet flushed are patched inside the
// piece. Bytes already flushed are rewritten in the stream after a synchronous flush, and the
// stream position is then put back to the end of the written bytes.
void TVtdWriter::Patch(Int64 offset, Integer v) {
  if (offset >= FFlushed) {
    std::memcpy(FBytes.Data + (offset - FFlushed), &v, 4);
    return;
  }
  Flush(true);
  FStream.SetPosition(FStart + offset);
  FStream.WriteBuffer(&v, 4);
  FStream.SetPosition(FStart + FFlushed);
}

// A piece starts at FirstRoom on the heap. A save that outgrows it gets a
// piece of a flush size and one more value, in huge pages, kept for the rest
// of the save. What outgrows that (a header or a record of more than a flush
// size, written value by value before the next flush) at least doubles the
// piece, so that the bytes copied stay in proportion to the bytes written.
void TVtdWriter::MakeRoom(size_t n) {
  constexpr size_t FirstRoom = size_t{64} << 10;
  const size_t need = FUsed + n;
  if (FBytes.Size >= need) return;
  if (need <= FirstRoom) {
    FBytes.Small.resize(FirstRoom);
    FBytes.Data = FBytes.Small.data();
    FBytes.Size = FirstRoom;
    return;
  }
  // Example: with FBytes at 64 KiB and 100 KiB needed, the new piece is the largest of 100 KiB,
  // FlushSize + 64 KiB and 128 KiB. The bytes already collected are copied over, and the small
  // heap buffer is released.
  const size_t size = std::max({need, FlushSize + FirstRoom, FBytes.Size > FirstRoom ? 2 * FBytes.Size : 0});
  THugeBuffer large = AllocHugeBuffer(size);
  auto* data = static_cast<Byte*>(large.get());
  if (FUsed > 0) std::memcpy(data, FBytes.Data, FUsed);
  FBytes.Large = std::move(large);
  FBytes.Small = std::vector<Byte>();
  FBytes.Data = data;
  FBytes.Size = size;
}

// ---------------------------------------------------------------------------
// Values

namespace {

// The value bytes a variant type has, or -1 for the variable-length texts.
int VariantValueSize(Word code) {
  // A result of 0 marks a type the format does not carry, and ReadVtdVariant raises on it.
  switch (code) {
    case varSmallint: case varBoolean: case varWord: return 2;
    case varInteger: case varLongWord: return 4;
    case varDouble: case varCurrency: case varInt64: return 8;
    case varShortInt: case varByte: return 1;
    case varOleStr: case varString: case varUString: return -1;
    default: return 0;
  }
}

// The value goes out with its length, and the two-byte type code follows it, where the reader
// looks for it. Texts keep their terminating zero: a wide "ab" is 6 bytes and an ANSI "ab" is 3.
// True is written as 0xFFFF and false as 0. Any other variant type raises.
void WriteVariant(TVtdWriter& w, const Variant& v) {
  Word code = v.VarType();
  switch (code) {
    case varSmallint: { auto x = static_cast<SmallInt>(v.AsInteger()); w.Value(&x, 2); break; }
    case varInteger: { Integer x = v.AsInteger(); w.Value(&x, 4); break; }
    case varDouble: { double x = v.AsDouble(); w.Value(&x, 8); break; }
    case varCurrency: { Int64 x = v.AsCurrency().Scaled(); w.Value(&x, 8); break; }
    case varBoolean: { Word x = v.AsBoolean() ? 0xFFFF : 0; w.Value(&x, 2); break; }
    case varShortInt: { auto x = static_cast<int8_t>(v.AsInteger()); w.Value(&x, 1); break; }
    case varByte: { auto x = static_cast<Byte>(v.AsInteger()); w.Value(&x, 1); break; }
    case varWord: { auto x = static_cast<Word>(v.AsInteger()); w.Value(&x, 2); break; }
    case varLongWord: { auto x = static_cast<Cardinal>(v.AsInt64()); w.Value(&x, 4); break; }
    case varInt64: { Int64 x = v.AsInt64(); w.Value(&x, 8); break; }
    case varOleStr: case varUString: {
      String s = v.AsString();
      s.push_back(u'\0');
      w.Value(s.data(), s.size() * 2);
      break;
    }
    case varString: {
      AnsiString s = v.AsAnsiString();
      w.Value(s.c_str(), s.size() + 1);
      break;
    }
    default: throw Exception(Format(SVariantSubtype, {static_cast<Integer>(code)}));
  }
  w.U16(code);
}

// The bytes a fixed-size value has in the file; -1 for the others.
Integer FixedValueSize(const TFieldDesc& d) {
  // Dates and times take 8 bytes in the file, whatever the size of their slot.
  switch (d.FDataType) {
    case dtInt8: case dtInt16: case dtInt32: case dtInt64: case dtUInt8: case dtUInt16: case dtUInt32:
    case dtSingle: case dtFloat: case dtExtended: case dtCurrency: case dtBoolean: case dtBytes: case dtGuid:
      return d.FSize;
    case dtBCD: case dtDate: case dtTime: case dtDateTime: return 8;
    case dtFMTBCD: return static_cast<Integer>(sizeof(TBcd));
    case dtSQLTimeStamp: return static_cast<Integer>(sizeof(TSQLTimeStamp));
    default: return -1;
  }
}

}  // namespace

// Writes one column value of rec by the general path. A null is written as a zero length, strings
// up to their end, var-bytes by the length in their first two bytes, blobs whole, variants with
// their type code, and everything else by FixedValueSize. TVtdRecordWriter uses this for the
// columns it cannot copy in place.
void WriteVtdValue(TVtdWriter& w, TData& store, TFieldDesc* d, TRecBuf rec) {
  if (store.GetNull(d, rec)) {
    w.U32(0);
    return;
  }
  bool blank = false;
  switch (d->FDataType) {
    case dtString: case dtExtString: {
      // FLength + 1 leaves room for the terminating zero that GetField writes.
      auto* buf = reinterpret_cast<char*>(w.Scratch(static_cast<size_t>(d->FLength) + 1));
      store.GetField(d, rec, buf, false, blank);
      w.Value(buf, VtdTextBytes(reinterpret_cast<const Byte*>(buf), d->FLength));
      return;
    }
    case dtWideString: case dtExtWideString: {
      Byte* buf = w.Scratch(2 * (static_cast<size_t>(d->FLength) + 1));
      store.GetField(d, rec, buf, false, blank);
      w.Value(buf, VtdWideTextBytes(buf, d->FLength));
      return;
    }
    case dtVarBytes: case dtExtVarBytes: {
      Byte* buf = w.Scratch(static_cast<size_t>(d->FLength) + 2);
      store.GetField(d, rec, buf, false, blank);
      // The stored little-endian length is capped at FLength, so a larger stored length never
      // reads past the scratch buffer.
      Word n = std::min<Word>(UnsafeLoadLittle<Word>(buf), d->FLength);
      w.Value(buf + 2, n);
      return;
    }
    case dtBlob: case dtMemo: case dtWideMemo: {
      TBlob* blob = store.GetObject(d, rec);
      Int64 size = blob != nullptr ? blob->GetSize() : 0;
      // A blob larger than a 32-bit length can express is refused.
      if (size > std::numeric_limits<Cardinal>::max()) FileError(SNameTooLong, {d->FName});
      // Reserve makes room for the blob's bytes, which are then read straight into the output.
      Byte* out = w.Reserve(static_cast<size_t>(size));
      if (size > 0) blob->Read(0, size, out);
      return;
    }
    case dtVariant: {
      Variant v;
      store.GetField(d, rec, &v, false, blank);
      WriteVariant(w, v);
      return;
    }
    default: break;
  }
  Integer size = FixedValueSize(*d);
  if (size < 0) {
    AssertionFailed(VtdCodecUnit, u"Unknown data type FieldDesc.DataType=" + IntToStr(d->FDataType));
  }
  // Filler bytes (the second half of dates and times) are written as zeros.
  Byte* buf = w.Scratch(static_cast<size_t>(std::max<Integer>({size, d->FSize, 8})));
  store.GetField(d, rec, buf, false, blank);
  w.Value(buf, static_cast<size_t>(size));
}

// Each descriptor becomes a column in the given order; Plan decides the kinds later.
TVtdRecordWriter::TVtdRecordWriter(TData& store, std::vector<TFieldDesc*> descs) : FStore(store) {
  for (TFieldDesc* d : descs) FColumns.push_back({d});
}

// Decides once, from the first record written, how each column is written. The Copy, Text,
// WideText and Date kinds read the slot in place, and Other goes through WriteVtdValue. The null
// indicator offsets are taken from that first record and reused for every later record.
void TVtdRecordWriter::Plan(TRecBuf rec) {
  // Slots are read in place only where the record set's own reading is
  // known: its class is the plain store's, and no line-end conversion or
  // trimming changes a text on the way out.
  const bool plain = typeid(FStore) == typeid(TVirtualTableData) || typeid(FStore) == typeid(TMemData);
  const bool convertEOL = FStore.NeedConvertEOL();
  for (TColumn& c : FColumns) {
    TFieldDesc* d = c.Desc;
    // A column without a descriptor keeps the kind it was made with; Write writes an Absent column
    // as a zero length.
    if (d == nullptr) continue;
    c.Kind = TKind::Other;
    // Child fields, calculated fields and blobs are always written through the record set.
    if (!plain || d->FHasParent || d->FFieldDescKind == fdkCalculated || d->FIsBlob) continue;
    c.Offset = d->FOffset;
    c.NullOffset = static_cast<Integer>(FStore.NullIndicator(d, rec) - rec);
    bool trims = d->FFixed ? FStore.FTrimFixedChar : FStore.FTrimVarChar;
    Integer size = FixedValueSize(*d);
    switch (d->FDataType) {
      case dtString:
      case dtWideString:
        if (convertEOL || trims) break;
        c.Kind = d->FDataType == dtString ? TKind::Text : TKind::WideText;
        c.Size = d->FLength;
        break;
      case dtDate: case dtTime: case dtDateTime:
        c.Kind = TKind::Date;
        c.Format = d->FDataType == dtDate ? dfDate : d->FDataType == dtTime ? dfTime : dfMSecs;
        break;
      case dtBytes:
        // The record set hands out FLength bytes of the slot.
        if (d->FLength != d->FSize) break;
        [[fallthrough]];
      case dtInt8: case dtInt16: case dtInt32: case dtInt64: case dtUInt8: case dtUInt16: case dtUInt32:
      case dtSingle: case dtFloat: case dtExtended: case dtCurrency: case dtBoolean: case dtGuid: case dtBCD:
      case dtFMTBCD: case dtSQLTimeStamp:
        // A slot smaller than the file's value cannot be copied from, so such a column stays
        // Other.
        if (size < 0 || d->FSize < size) break;
        c.Kind = TKind::Copy;
        c.Size = size;
        break;
      default: break;
    }
  }
  FPlanned = true;
}

void TVtdRecordWriter::Write(TVtdWriter& w, TRecBuf rec) {
  // Planning waits for the first record because the null offsets are taken from a real record.
  if (!FPlanned) Plan(rec);
  for (const TColumn& c : FColumns) {
    if (c.Kind == TKind::Other) {
      WriteVtdValue(w, FStore, c.Desc, rec);
      continue;
    }
    // A null indicator byte of 1 means null, and a null is written as length 0.
    if (c.Kind == TKind::Absent || rec[c.NullOffset] == 1) {
      w.U32(0);
      continue;
    }
    const Byte* slot = rec + c.Offset;
    size_t n = 0;
    switch (c.Kind) {
      case TKind::Text:
        n = VtdTextBytes(slot, static_cast<size_t>(c.Size));
        break;
      case TKind::WideText:
        n = VtdWideTextBytes(slot, static_cast<size_t>(c.Size));
        break;
      case TKind::Date: {
        // The second half is filler, written as zeros.
        Byte date[8] = {};
        FStore.GetDateFromBuf(slot, date, false, c.Format);
        w.Value(date, sizeof date);
        continue;
      }
      default: n = static_cast<size_t>(c.Size); break;
    }
    // Room reserves the 4-byte length and the value bytes together; Advance commits them once they
    // are copied.
    Byte* out = w.Room(4 + n);
    auto length = static_cast<Cardinal>(n);
    std::memcpy(out, &length, 4);
    std::memcpy(out + 4, slot, n);
    w.Advance(4 + n);
  }
  // Without always, Flush writes only once a full piece has collected, so pieces end at record
  // boundaries.
  w.Flush();
}

// value spans the value bytes and then the two-byte type code. Example: a wide string "ab" gives 8
// bytes, so n = 6 and the code is varUString; 6 is at least 2 and even, and the text has 6 / 2 - 1
// = 2 characters.
Variant ReadVtdVariant(TByteReader& value, const String& fieldName) {
  if (value.Size() < 2) value.Fail(2);
  size_t n = static_cast<size_t>(value.Size() - 2);
  // The type code follows the value's bytes.
  value.Seek(n);
  Word code = value.U16();
  value.Seek(0);
  int expected = VariantValueSize(code);
  if (expected == 0) throw Exception(Format(SVariantSubtype, {static_cast<Integer>(code)}));
  // A fixed type needs its exact size, an ANSI text at least its zero byte, and a wide text an
  // even count with at least one zero unit.
  bool fits = expected > 0 ? n == static_cast<size_t>(expected) : code == varString ? n >= 1 : n >= 2 && n % 2 == 0;
  if (!fits) FileError(SValueSize, {fieldName, static_cast<Integer>(n)});
  switch (code) {
    case varSmallint: return Variant(static_cast<Integer>(value.I16()));
    case varInteger: return Variant(value.I32());
    case varDouble: return Variant(value.F64());
    case varCurrency: return Variant(Currency::FromScaled(value.I64()));
    case varBoolean: return Variant(value.U16() != 0);
    case varShortInt: return Variant(static_cast<Integer>(value.I8()));
    case varByte: return Variant(static_cast<Integer>(value.U8()));
    case varWord: return Variant(static_cast<Integer>(value.U16()));
    case varLongWord: return Variant(static_cast<Int64>(value.U32()));
    case varInt64: return Variant(value.I64());
    case varString: return Variant(value.Ansi(n - 1));  // without the terminating zero
    default: {
      String s(n / 2 - 1, u'\0');
      for (char16_t& c : s) c = value.U16();
      return Variant(std::move(s));
    }
  }
}

// Sets the shape by which a file value of this descriptor is checked and decoded. Texts get a
// maximum of at least 1, var-bytes up to FLength, blobs are taken whole, variants use their own
// code, and other types get the size from FixedValueSize. A type with no fixed size keeps its
// initial shape.
TVtdValueForm::TVtdValueForm(const TFieldDesc& sd) : FDef(&sd) {
  switch (sd.FDataType) {
    case dtString:
      FShape = Text;
      FMax = std::max<size_t>(sd.FLength, 1);
      return;
    case dtWideString:
      FShape = WideText;
      FMax = std::max<size_t>(sd.FLength, 1);
      return;
    case dtVarBytes:
      FShape = VarBytes;
      FMax = sd.FLength;
      return;
    case dtBlob: case dtMemo: case dtWideMemo:
      FShape = Whole;
      return;
    case dtVariant:
      FShape = Variant;
      return;
    default: break;
  }
  const Integer size = FixedValueSize(sd);
  if (size < 0) return;
  FShape = Fixed;
  FSize = static_cast<size_t>(size);
  FLowHalf = sd.FDataType == dtUInt32;
}

// Returns the byte count to read, or raises the value-size error; Variant and Unknown shapes
// always raise here.
size_t TVtdValueForm::Check(size_t n) const {
  switch (FShape) {
    case Fixed: return CheckFixed(n);
    case Text: return CheckText(n);
    case WideText: return CheckWideText(n);
    case VarBytes: return CheckVarBytes(n);
    case Whole: return n;
    // A variant's size is checked with its type code (ReadVtdVariant).
    case Variant: case Unknown: break;
  }
  RaiseVtdValueSize(*FDef, n);
}

// Turns one file value into the bytes PutField takes. Texts get a terminating zero after what
// PutText keeps, var-bytes get a little-endian two-byte length in front, and other values stay as
// read. Example: 300 var-bytes give out[0] = 44 and out[1] = 1. out is the caller's buffer, reused
// from value to value.
void DecodeVtdValue(const TVtdValueForm& form, TByteReader& value, std::vector<Byte>& out) {
  const TFieldDesc& sd = form.Def();
  const size_t n = form.Check(static_cast<size_t>(value.Size()));
  const Byte* bytes = value.Bytes(n).data();
  switch (form.Shape()) {
    case TVtdValueForm::Text:
      out.resize(n + 1);
      out.resize(TVtdValueForm::PutText(out.data(), bytes, n, n) + 1);
      return;
    case TVtdValueForm::WideText:
      out.resize(n + 2);
      out.resize(2 * TVtdValueForm::PutWideText(out.data(), bytes, n / 2, n / 2) + 2);
      return;
    case TVtdValueForm::VarBytes:
      out.resize(n + 2);
      out[0] = static_cast<Byte>(n);
      out[1] = static_cast<Byte>(n >> 8);
      if (n > 0) std::memcpy(out.data() + 2, bytes, n);
      return;
    default: break;
  }
  out.assign(bytes, bytes + n);
  if (sd.FDataType == dtDate || sd.FDataType == dtTime) out.resize(4);  // the filler carries nothing
  // A GUID is held as a zero-terminated text, so its last byte is forced to zero.
  if (sd.FDataType == dtGuid) out.back() = 0;
}

// Reads v in the form DecodeVtdValue leaves it. Text types stop at the first zero unit and memos
// use every byte. Dates and times turn the file's day numbers and milliseconds into date-time
// values. A type with no case below gives null.
Variant DecodedVtdValueAsVariant(const TFieldDesc& sd, const std::vector<Byte>& v) {
  TByteReader r(std::span<const Byte>(v), RaiseVtdReadError);
  auto text = [&](size_t unit) {  // up to the terminating zero
    size_t n = 0;
    while (n + unit <= v.size() && std::any_of(v.begin() + n, v.begin() + n + unit, [](Byte b) { return b; })) n += unit;
    return n;
  };
  switch (sd.FDataType) {
    case dtString: case dtGuid: return Variant(r.Ansi(text(1)));
    case dtMemo: return Variant(r.Ansi(v.size()));
    case dtWideString: case dtWideMemo: {
      String s((sd.FDataType == dtWideString ? text(2) : v.size()) / 2, u'\0');
      for (char16_t& c : s) c = r.U16();
      return Variant(std::move(s));
    }
    case dtBlob: case dtBytes: return Variant(std::vector<Byte>(v));
    case dtVarBytes: return Variant(std::vector<Byte>(v.begin() + 2, v.end()));
    case dtInt8: return Variant(static_cast<Integer>(r.I8()));
    case dtUInt8: return Variant(static_cast<Integer>(r.U8()));
    case dtInt16: return Variant(static_cast<Integer>(r.I16()));
    case dtUInt16: return Variant(static_cast<Integer>(r.U16()));
    case dtBoolean: return Variant(r.U16() != 0);
    case dtInt32: return Variant(r.I32());
    case dtUInt32: return Variant(static_cast<Int64>(r.U32()));
    case dtInt64: return Variant(r.I64());
    case dtSingle: return Variant(static_cast<double>(r.F32()));
    case dtFloat: case dtCurrency: return Variant(r.F64());
    case dtExtended: {
      Extended80 x;
      r.Read(&x, sizeof x);
      return Variant(ExtendedToDouble(x));
    }
    case dtBCD: return Variant(Currency::FromScaled(r.I64()));
    case dtFMTBCD: {
      TBcd x;
      r.Read(&x, sizeof x);
      return Variant(x);
    }
    // Example: a date value equal to DateDelta gives date-time 0, and a time of MSecsPerDay / 2
    // gives 0.5.
    case dtDate: return Variant::FromDateTime(static_cast<double>(r.I32()) - DateDelta);
    case dtTime: return Variant::FromDateTime(static_cast<double>(r.I32()) / MSecsPerDay);
    case dtDateTime: return Variant::FromDateTime(r.F64() / MSecsPerDay - DateDelta);
    case dtSQLTimeStamp: {
      TSQLTimeStamp x;
      r.Read(&x, sizeof x);
      return Variant(x);
    }
    default: return Variant::Null();
  }
}

// True when a value has the same bytes in records of both descriptors: the same type, size and
// length.
bool SameVtdLayout(const TFieldDesc& a, const TFieldDesc& b) {
  return a.FDataType == b.FDataType && a.FSize == b.FSize && a.FLength == b.FLength;
}

// ---------------------------------------------------------------------------
// Record reader

TVtdRecordReader::TVtdRecordReader(TData& store, const std::vector<TPair>& columns, bool wideLengths)
    : FStore(store), FWide(wideLengths) {
  // Slots are written in place only where the store's own writing of a
  // value is known: its class is the plain store's (no conversion of its
  // own), and the descriptor is a plain one of the record.
  const bool plain = typeid(store) == typeid(TVirtualTableData) || typeid(store) == typeid(TMemData);
  // Either setting makes an empty text read from the file null.
  FEmptyIsNull = store.FSetEmptyStrToNull || store.FRequireEmptyStrToNull;
  // This record buffer serves only to learn the null indicator offsets; the scope guard frees it
  // even when building a column throws.
  TRecBuf probe = store.AllocRecBuf();
  TScopeExit release([probe] { TData::FreeRecBuf(probe); });
  for (const TPair& pair : columns) {
    const TVtdValueForm form(*pair.Stream);
    TFieldDesc* d = pair.Desc;
    FColumns.push_back({form, d, form.Shape() == TVtdValueForm::Variant ? TKind::Variant : TKind::Other});
    TColumn& col = FColumns.back();
    if (d == nullptr || !plain || col.Kind == TKind::Variant || d->FHasParent || d->FFieldDescKind == fdkCalculated)
      continue;
    col.Offset = d->FOffset;
    col.NullOffset = static_cast<Integer>(store.NullIndicator(d, probe) - probe);
    switch (d->FDataType) {
      case dtBlob: case dtMemo: case dtWideMemo:
        col.Kind = TKind::Blob;
        break;
      case dtString:
        if (d->FSize < 1) break;
        col.Kind = TKind::Text;
        // The slot keeps its last byte for the terminating zero, so at most FSize - 1 characters
        // go in.
        col.Size = static_cast<size_t>(d->FSize - 1);
        break;
      case dtWideString:
        col.Kind = TKind::WideText;
        col.Size = d->FLength;
        break;
      case dtDate: case dtTime: case dtDateTime:
        col.Kind = TKind::Date;
        col.Format = d->FDataType == dtDate ? dfDate : d->FDataType == dtTime ? dfTime : dfMSecs;
        break;
      case dtFloat:
        // A scale rounds the value on its way in.
        if (d->FScale > 0) break;
        [[fallthrough]];
      case dtBytes:
        // The store takes FLength bytes of the value.
        if (d->FDataType == dtBytes && d->FLength != d->FSize) break;
        [[fallthrough]];
      case dtInt8: case dtInt16: case dtInt32: case dtInt64: case dtUInt8: case dtUInt16: case dtUInt32:
      case dtSingle: case dtExtended: case dtCurrency: case dtBoolean: case dtBCD:
        // A column is copied in place only when the file's fixed size equals the slot size.
        if (form.Shape() != TVtdValueForm::Fixed || form.Size() != static_cast<size_t>(d->FSize)) break;
        col.Kind = TKind::Copy;
        break;
      default: break;
    }
  }
  // The blob fields CreateMissingBlobs looks at.
  FBlobsAreColumns = plain;
  for (int i = 0; i < store.Fields().Count(); ++i) {
    const TFieldDesc* d = store.Fields()[i];
    if (!d->FIsBlob || d->FHasParent || d->FFieldDescKind == fdkCalculated) continue;
    const bool column = std::any_of(FColumns.begin(), FColumns.end(),
                                    [d](const TColumn& c) { return c.Desc == d && c.Kind == TKind::Blob; });
    if (!column) FBlobsAreColumns = false;
  }
}

// Fills rec from the next record of r, one value per column in file order. A zero length leaves
// that column's slot and null state as they were. The result is true only when FBlobsAreColumns
// holds and every Blob column got a non-empty value. value is scratch space for decoded values.
bool TVtdRecordReader::Read(TByteReader& r, TRecBuf rec, std::vector<Byte>& value) const {
  bool blobs = FBlobsAreColumns;
  for (const TColumn& c : FColumns) {
    // The length as one load: the file is little-endian, as this host.
    const size_t n = FWide ? UnsafeLoadLittle<Cardinal>(r.Bytes(4).data()) : UnsafeLoadLittle<Word>(r.Bytes(2).data());
    if (n == 0) {
      if (c.Kind == TKind::Blob) blobs = false;
      continue;
    }
    if (c.Kind == TKind::Variant) {
      // The value and the type code after it.
      TByteReader bytes = r.Sub(n + 2);
      Variant v = ReadVtdVariant(bytes, c.Form.Def().FName);
      if (c.Desc != nullptr) FStore.PutFieldAsVariant(c.Desc, rec, v);
      continue;
    }
    const Byte* p = r.Bytes(n).data();
    Byte* slot = rec + c.Offset;
    switch (c.Kind) {
      case TKind::Copy: {
        const size_t size = c.Form.Size();
        if (n != size) [[unlikely]] c.Form.CheckFixed(n);
        // The common sizes as single moves.
        switch (size) {
          case 2: std::memcpy(slot, p, 2); break;
          case 4: std::memcpy(slot, p, 4); break;
          case 8: std::memcpy(slot, p, 8); break;
          default: std::memcpy(slot, p, size); break;
        }
        // The file held a value, so the slot is marked not null.
        rec[c.NullOffset] = 0;
        break;
      }
      case TKind::Date:
        // The file's 8 bytes: a day or time number in the first 4, or the
        // milliseconds of a date and time.
        c.Form.CheckFixed(n);
        FStore.PutDateToBuf(slot, p, false, c.Format);
        rec[c.NullOffset] = 0;
        break;
      case TKind::Text: {
        const size_t m = TVtdValueForm::PutText(slot, p, c.Form.CheckText(n), c.Size);
        // With FEmptyIsNull an empty text is marked null; otherwise it stays a non-null empty
        // value.
        rec[c.NullOffset] = FEmptyIsNull && m == 0 ? 1 : 0;
        break;
      }
      case TKind::WideText: {
        const size_t m = TVtdValueForm::PutWideText(slot, p, c.Form.CheckWideText(n) / 2, c.Size);
        rec[c.NullOffset] = FEmptyIsNull && m == 0 ? 1 : 0;
        break;
      }
      case TKind::Blob:
        // A value read from a file has no earlier contents for a rollback
        // copy to keep.
        FStore.PutLoadedBlob(c.Desc, rec, p, static_cast<Int64>(n));
        break;
      default: {
        TByteReader bytes(p, n, r.ErrorRaiser());
        DecodeVtdValue(c.Form, bytes, value);
        // A value without a descriptor is still decoded, which checks its size, and is then
        // dropped.
        if (c.Desc == nullptr) break;
        const TDataType type = c.Desc->FDataType;
        if (type == dtBlob || type == dtMemo || type == dtWideMemo)
          FStore.PutLoadedBlob(c.Desc, rec, value.data(), static_cast<Int64>(value.size()));
        else FStore.PutField(c.Desc, rec, value.data());
        break;
      }
    }
  }
  return blobs;
}
