// VTD files: the virtual table's own binary format (version 3 written,
// versions 0 to 3 read). Little-endian: u16 version; u16 count of field
// definitions (name, type, size, and from version 3 an i32 precision); from
// version 1 a u16 count of stored fields (name, kind, type, size); an i32
// record count; then per record one value per definition, each a length
// (u16 before version 2, u32 after; 0 is null) and its bytes.
//
// This is the codec only: the header, and one value at a time as the record
// store keeps it. Loading a table from a file and saving it are in
// TableFiles.cpp.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <future>
#include <vector>

#include "platform/rtl/ByteReader.h"
#include "platform/rtl/Streams.h"
#include "table/PageMemory.h"
#include "table/VirtualTableData.h"

class TField;

constexpr Word VtdWrittenVersion = 3;

// The VTD reader's error for a read that runs past the end: "Stream read
// error", and for a file its name and where it ends.
[[noreturn]] void RaiseVtdReadError(const TByteReader& reader, size_t wanted);
// The same for a read of wanted bytes at offset of a stream whose bytes end
// at size.
[[noreturn]] void RaiseStreamReadError(const TStream* stream, UInt64 size, UInt64 offset, size_t wanted);

// A reader over a VTD stream from its position to its end. It holds only a
// window of the file, so that a large file is never in memory twice.
TByteReader VtdStreamReader(TStream& stream);

struct TVtdStoredField {
  String Name;
  Word Kind = 0;
  Word Type = 0;
  Word Size = 0;
};

struct TVtdHeader {
  Word Version = 0;
  std::vector<TVirtualFieldSpec> Defs;
  std::vector<TVtdStoredField> Fields;
  Integer RecordCount = 0;
};

// Reads and checks everything before the records: type and kind numbers,
// and a record count that the remaining bytes can hold.
// utf8Names reads the names of the table's own carrier of its rows across a
// change of definitions (TVtdWriter::SetUtf8Names), never a file's.
TVtdHeader ReadVtdHeader(TByteReader& reader, bool utf8Names = false);
// Refuses a stream whose records, all read, do not end where it ends: a file
// cut short by a save that was stopped on the way, or with bytes added.
void CheckVtdRecordsEnd(const TByteReader& reader, Integer recordCount);

// Raises naming the field when its name holds a character that the ANSI
// code page, in which a VTD file keeps names, lacks: stored as "?", two
// such names of one length would become one.
void CheckVtdName(const String& name);

// Writes a file to a stream through a buffer that is handed over in large
// pieces, so that a large table is never held a second time in memory. A
// full piece is written on a thread of its own while the next one is
// filled; the stream is touched by one thread at a time.
class TVtdWriter {
 public:
  explicit TVtdWriter(TStream& stream) : FStream(stream), FStart(stream.Position()) {}
  ~TVtdWriter();
  TVtdWriter(const TVtdWriter&) = delete;
  TVtdWriter& operator=(const TVtdWriter&) = delete;
  void U16(Word v) { Raw(&v, 2); }
  void U32(Cardinal v) { Raw(&v, 4); }
  void I32(Integer v) { Raw(&v, 4); }
  void Raw(const void* p, size_t n);
  // A u32 length and the bytes.
  void Value(const void* p, size_t n) {
    U32(static_cast<Cardinal>(n));
    Raw(p, n);
  }
  // A u16 length and the name's ANSI bytes (UTF-8 with SetUtf8Names).
  void Name(const String& name);
  // Names in UTF-8: the table's own carrier of its rows across a change of
  // definitions pairs them with its fields by name, so every letter counts.
  void SetUtf8Names(bool value) { FUtf8Names = value; }
  // A zeroed buffer of at least n bytes for one value, reused from value
  // to value.
  Byte* Scratch(size_t n);
  // Appends a length and room for that many bytes, returned to be filled.
  Byte* Reserve(size_t n) {
    U32(static_cast<Cardinal>(n));
    return Grow(n);
  }
  // Room for at least n bytes at the end, not yet counted as written;
  // Advance(k) then counts the first k of them.
  Byte* Room(size_t n) {
    if (FBytes.Size - FUsed < n) MakeRoom(n);
    return FBytes.Data + FUsed;
  }
  void Advance(size_t n) { FUsed += n; }
  // Where the next byte goes, counted from the start of the file.
  Int64 Offset() const { return FFlushed + static_cast<Int64>(FUsed); }
  // Hands the buffer to the stream once it is full; with always, every
  // byte so far is in the stream when it returns. A failed write of an
  // earlier piece is raised here.
  void Flush(bool always = false);
  // Rewrites an i32 already written at offset.
  void Patch(Int64 offset, Integer v);

 private:
  // Room for n more bytes at the end of the buffer.
  Byte* Grow(size_t n) {
    Byte* p = Room(n);
    FUsed += n;
    return p;
  }
  void MakeRoom(size_t n);
  // Writes n bytes at offset from the start and starts their way to disk.
  void WriteOut(const Byte* bytes, size_t n, Int64 offset);
  // Waits for the piece being written; raises its failure.
  void WaitWritten();

  // One of the two pieces that take turns: one filled while the other is
  // written. A piece starts small on the heap, so that saving a small table
  // takes little; past that it is taken whole in huge pages, so that a
  // large save neither copies nor clears it while it grows, nor pays a
  // page fault for every 4 KiB of it.
  struct TPiece {
    std::vector<Byte> Small;
    THugeBuffer Large;
    Byte* Data = nullptr;
    size_t Size = 0;
  };

  static constexpr size_t FlushSize = size_t{1} << 20;
  TStream& FStream;
  Int64 FStart;
  Int64 FFlushed = 0;
  TPiece FBytes;  // the first FUsed bytes are waiting for the stream
  size_t FUsed = 0;
  std::vector<Byte> FScratch;
  bool FUtf8Names = false;
  TPiece FWriting;                 // the piece FPending writes
  std::future<void> FPending;      // the write of FWriting, while it runs
};

// Writes the version, the definitions and the stored fields; the record
// count and the records follow.
void WriteVtdHeader(TVtdWriter& w, const std::vector<TVirtualFieldSpec>& defs, const std::vector<TField*>& stored);

// Writes one value of a record as its descriptor's type keeps it (a length
// of 0 for null).
void WriteVtdValue(TVtdWriter& w, TData& store, TFieldDesc* d, TRecBuf rec);

// The bytes a text value has in the file: up to its first zero, at most
// room units, an empty text as its terminating zero. For WriteVtdValue and
// TVtdRecordWriter alike.
inline size_t VtdTextBytes(const Byte* text, size_t room) {
  return std::max<size_t>(strnlen(reinterpret_cast<const char*>(text), room), 1);
}
inline size_t VtdWideTextBytes(const Byte* text, size_t room) {
  size_t n = 0;
  while (n < room && UnsafeLoadLittle<Word>(text + 2 * n) != 0) ++n;
  return 2 * std::max<size_t>(n, 1);
}

// Writes whole records of a record store as WriteVtdValue writes each value,
// reading the slots of the common types straight from the record: a large
// table is saved without a call chain per value. descs pairs the file's
// columns with descriptors (nullptr: the column is written null).
class TVtdRecordWriter {
 public:
  TVtdRecordWriter(TData& store, std::vector<TFieldDesc*> descs);
  void Write(TVtdWriter& w, TRecBuf rec);

 private:
  enum class TKind : Byte { Absent, Text, WideText, Copy, Date, Other };
  struct TColumn {
    TFieldDesc* Desc = nullptr;
    TKind Kind = TKind::Absent;
    TDateFormat Format = dfDate;  // of Date
    Integer Offset = 0;           // of the slot in the record
    Integer NullOffset = 0;       // of the null flag in the record
    Integer Size = 0;             // bytes written for Copy; characters at most for the texts
  };
  void Plan(TRecBuf rec);

  TData& FStore;
  std::vector<TColumn> FColumns;
  bool FPlanned = false;
};

// The file's error for a value of n bytes that its definition sd does not
// allow.
[[noreturn]] void RaiseVtdValueSize(const TFieldDesc& sd, size_t n);

// How the file holds the values of one definition. Every road that reads
// records (value by value through the dataset, or straight into the
// store's slots) checks a value's size and takes its bytes here, so that a
// rule of the format has one home.
class TVtdValueForm {
 public:
  enum TShape : Byte { Unknown, Fixed, Text, WideText, VarBytes, Whole, Variant };
  // Made from the stream's definition, which must outlive the form.
  explicit TVtdValueForm(const TFieldDesc& sd);
  const TFieldDesc& Def() const { return *FDef; }
  TShape Shape() const { return FShape; }
  // Fixed: the bytes a value has.
  size_t Size() const { return FSize; }

  // The bytes of an n-byte value that carry it, by shape; each raises the
  // file's error for a size the definition does not allow.
  size_t CheckFixed(size_t n) const {
    if (n == FSize) [[likely]] return n;
    // Files that kept an unsigned 32-bit value in 8 bytes are read by the
    // low four, as a little-endian value stands in them.
    if (FLowHalf && n == 8) return FSize;
    RaiseVtdValueSize(*FDef, n);
  }
  size_t CheckText(size_t n) const {
    if (n > FMax) [[unlikely]] RaiseVtdValueSize(*FDef, n);
    return n;
  }
  size_t CheckWideText(size_t n) const {
    if (n % 2 != 0 || n / 2 > FMax) [[unlikely]] RaiseVtdValueSize(*FDef, n);
    return n;
  }
  size_t CheckVarBytes(size_t n) const { return CheckText(n); }
  // Any shape; a variant's size is checked with its type code
  // (ReadVtdVariant).
  size_t Check(size_t n) const;

  // A text's bytes up to its first zero, at most room of them, put at to
  // and terminated: the form a text slot and a text value handed to the
  // store both have. Returns the bytes put.
  static size_t PutText(Byte* to, const Byte* bytes, size_t n, size_t room) {
    const size_t m = strnlen(reinterpret_cast<const char*>(bytes), std::min(n, room));
    std::memcpy(to, bytes, m);
    to[m] = 0;
    return m;
  }
  // The same for UTF-16 units (units: those the value has).
  static size_t PutWideText(Byte* to, const Byte* bytes, size_t units, size_t room) {
    const size_t limit = std::min(units, room);
    size_t m = 0;
    while (m < limit && UnsafeLoadLittle<Word>(bytes + 2 * m) != 0) ++m;
    std::memcpy(to, bytes, 2 * m);
    to[2 * m] = 0;
    to[2 * m + 1] = 0;
    return m;
  }

 private:
  const TFieldDesc* FDef;
  TShape FShape = Unknown;
  bool FLowHalf = false;  // Fixed: an 8-byte value is read by its low 4 bytes
  size_t FSize = 0;
  size_t FMax = 0;        // Text, WideText, VarBytes: units a value may have
};

// Reads whole records of a VTD file into records of a record store, as the
// mirror of TVtdRecordWriter: the values of the common types go straight
// into their slots, without a call chain per value; every value is checked
// and taken by its column's TVtdValueForm, as DecodeVtdValue takes it.
// Each column pairs the stream's descriptor (made from the file's
// definition) with the store's descriptor of the same layout
// (SameVtdLayout), or nullptr for a column the table does not keep.
class TVtdRecordReader {
 public:
  struct TPair {
    const TFieldDesc* Stream = nullptr;
    TFieldDesc* Desc = nullptr;
  };
  TVtdRecordReader(TData& store, const std::vector<TPair>& columns, bool wideLengths);
  // Reads one record's values into rec, a record the store appended for
  // loading. value is the caller's scratch. Returns true when every blob
  // field of the store got a value, so that the record needs no
  // FinishLoadedRecord.
  bool Read(TByteReader& r, TRecBuf rec, std::vector<Byte>& value) const;

 private:
  enum class TKind : Byte { Other, Copy, Date, Text, WideText, Blob, Variant };
  struct TColumn {
    TVtdValueForm Form;
    TFieldDesc* Desc = nullptr;
    TKind Kind = TKind::Other;
    TDateFormat Format = dfDate;  // of Date
    Integer Offset = 0;           // of the slot in the record
    Integer NullOffset = 0;       // of the null flag in the record
    size_t Size = 0;              // units a text keeps at most
  };
  TData& FStore;
  std::vector<TColumn> FColumns;
  bool FWide = true;
  // The store's empty texts are null (StoredTextIsNull).
  bool FEmptyIsNull = false;
  // Every blob field the store gives a blob to is a Blob column here.
  bool FBlobsAreColumns = false;
};

// A variant value: the reader holds its bytes and the u16 type code after
// them.
Variant ReadVtdVariant(TByteReader& value, const String& fieldName);

// A value as the record set hands it out (strings terminated, var-bytes
// with their length in front), checked and taken by its definition's form.
// The reader holds exactly the value's bytes.
void DecodeVtdValue(const TVtdValueForm& form, TByteReader& value, std::vector<Byte>& out);

// A value decoded by DecodeVtdValue as a variant, for a table field of
// another type.
Variant DecodedVtdValueAsVariant(const TFieldDesc& sd, const std::vector<Byte>& value);

// Whether values of a and b are kept in the same bytes.
bool SameVtdLayout(const TFieldDesc& a, const TFieldDesc& b);
