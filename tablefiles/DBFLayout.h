// The dBase and FoxPro layout that reading and writing a table share: the
// header and the field descriptor, the flavours and the version byte of
// each, the memo file kinds, and the language driver byte that names a
// table's code page.
#pragma once

#include <array>
#include <iterator>

#include "platform/rtl/Strings.h"

// The table flavours; the version byte of each is arrDBFVersion[value].
// DBFVersionCount is no flavour: it stays the last member, so that a
// flavour added before it moves the count and the build asks for its row.
enum TDBFVersion : Byte {
  dBase3, dBase3Memo, dBase3Plus, dBase3PlusMemo, FoxPro, FoxProMemo, dBase4, dBase4Memo, VFP3, dBase5, dBase7,
  dBase7Memo, FoxBASE1, FoxBASE2, VFP3AutoIncrement, HyperSix, VFP3Binary, dBase4SQL, dBase4SQLSys, FoxPro2,
  DBFVersionCount
};
inline constexpr size_t kDBFVersionCount = DBFVersionCount;
enum TDBFMemoType : Byte { dmDBT, dmFPT, dmSMT };

// The table header: the first 32 bytes of the file, each part in the width
// the file gives it (a writer refuses a size its 16 bits do not hold before
// it writes), and the number of descriptors the field list holds. The
// reader fills it from a table; the writer fills it for a new table and
// takes the read one when it adds rows to a table.
struct TDBFHeader {
  Byte VersionNumber = 0;
  Byte LastUpdateYear = 0, LastUpdateMonth = 0, LastUpdateDay = 0;  // the year less 1900
  Cardinal NumberOfRecords = 0;
  Word HeaderSize = 0;  // where the first record begins
  Word RecordSize = 0;  // a record's bytes, its deletion flag included
  Byte IncompleteTransaction = 0;
  Byte Encrypted = 0;
  Byte MDXIsExist = 0;
  Byte LanguageID = 0;  // names the code page of the texts
  Integer NumberOfFields = 0;
};

// One field descriptor, its name as text in the table's code page; the
// descriptor layout of the table's flavour says where the file keeps each
// part.
struct TDBFField {
  String FieldName;
  char FieldType = 'C';
  Integer Address = 0;  // offset in the record (after the deletion flag)
  // A byte in the descriptor; a character field up to 65,535 in the tables
  // that keep the high byte of its length in its decimals byte (read, never
  // written).
  Word Length = 0;
  Byte Decimals = 0;
  Byte Flags = 0;  // Visual FoxPro: 0x02 the field may be null
  // Visual FoxPro's varchar and varbinary fields: the bit of the record's
  // _NullFlags field that marks a value shorter than the field, whose length
  // the field's last byte then holds; -1 for every other field.
  Integer VarLengthBit = -1;
  // Visual FoxPro: the bit of the record's _NullFlags field that marks the
  // value null, for a field that may be null; -1 for every other field.
  Integer NullBit = -1;
};

// What the file keeps in 8, 16 or 32 bits is as wide here, so that a writer
// narrows a wider count into it only where it checks that the count fits.
static_assert(sizeof(TDBFHeader::NumberOfRecords) == 4 && sizeof(TDBFHeader::HeaderSize) == 2 &&
                  sizeof(TDBFHeader::RecordSize) == 2 && sizeof(TDBFHeader::LanguageID) == 1 &&
                  sizeof(TDBFField::Decimals) == 1,
              "the header's and the descriptor's parts have the file's widths");

// Where a field descriptor keeps its parts, counted from its first byte.
struct TDBFDescriptorLayout {
  Integer HeaderExtra;  // header bytes between the fixed 32 and the descriptors
  Integer Size;
  Integer NameRoom;  // bytes a name may fill, up to its first zero byte
  Integer TypeAt;
  Integer LengthAt;
  Integer DecimalsAt;
  Integer AddressAt;  // the field's offset in the record; -1 when not kept
  Integer FlagsAt;    // Visual FoxPro's field flags (0x02: may be null); -1 when not kept
};
inline constexpr TDBFDescriptorLayout kShortDescriptors{0, 32, 11, 11, 16, 17, 12, 18};
// dBase V and VII: a language driver block, then 48-byte descriptors.
inline constexpr TDBFDescriptorLayout kLongDescriptors{36, 48, 32, 32, 33, 34, -1, -1};

// One table flavour, as reading and writing a table of it take it.
struct TDBFFlavour {
  TDBFVersion Version;
  Byte VersionByte;
  const char16_t* Name;  // GetStrFileType
  const TDBFDescriptorLayout* Descriptors;
  // The memo file the flavour keeps its memos in (".dbt" or ".fpt"), and
  // whether its memos have no block header and end at an end-of-file mark
  // (dBase III).
  TDBFMemoType MemoType;
  bool PlainMemoBlocks;
  // The flavour a table with memo fields is written as.
  TDBFVersion MemoVariant;
  // Visual FoxPro: a back-link area of this many bytes after the field list.
  Integer BackLinkArea;
  // Another first byte makers give tables of this flavour, read as the
  // flavour but never written: Visual FoxPro marks a table that has varchar,
  // varbinary or blob fields 0x32 and lays it out as its other tables. 0 for
  // none.
  Byte AlsoReadByte = 0;
};

// In TDBFVersion order. A table's first byte selects the first row with
// that byte: dBase IV and dBase VII share their bytes with earlier rows and
// are never detected.
inline constexpr TDBFFlavour kDBFFlavours[] = {
    {dBase3, 0x03, u"dBase III", &kShortDescriptors, dmDBT, true, dBase3Memo, 0},
    {dBase3Memo, 0x83, u"dBase III (memo)", &kShortDescriptors, dmDBT, true, dBase3Memo, 0},
    {dBase3Plus, 0x2F, u"dBase III Plus", &kShortDescriptors, dmDBT, false, dBase3PlusMemo, 0},
    {dBase3PlusMemo, 0x8A, u"dBase III Plus (no memo)", &kShortDescriptors, dmDBT, false, dBase3PlusMemo, 0},
    {FoxPro, 0x05, u"FoxPro", &kShortDescriptors, dmFPT, false, FoxProMemo, 0},
    {FoxProMemo, 0xF5, u"FoxPro (memo)", &kShortDescriptors, dmFPT, false, FoxProMemo, 0},
    {dBase4, 0x03, u"dBase IV", &kShortDescriptors, dmDBT, false, dBase4Memo, 0},
    {dBase4Memo, 0x8B, u"dBase IV (memo)", &kShortDescriptors, dmDBT, false, dBase4Memo, 0},
    {VFP3, 0x30, u"Visual FoxPro 3", &kShortDescriptors, dmFPT, false, VFP3, 263},
    {dBase5, 0x04, u"dBase V", &kLongDescriptors, dmDBT, false, dBase5, 0},
    {dBase7, 0x04, u"dBase VII", &kLongDescriptors, dmDBT, false, dBase7Memo, 0},
    {dBase7Memo, 0x8C, u"dBase VII (memo)", &kLongDescriptors, dmDBT, false, dBase7Memo, 0},
    {FoxBASE1, 0x02, u"Fox BASE 1", &kShortDescriptors, dmDBT, false, FoxBASE1, 0},
    {FoxBASE2, 0xFB, u"Fox BASE 2", &kShortDescriptors, dmDBT, false, FoxBASE2, 0},
    {VFP3AutoIncrement, 0x31, u"Visual FoxPro 3 (auto increment)", &kShortDescriptors, dmFPT, false,
     VFP3AutoIncrement, 263},
    {HyperSix, 0xE5, u"Hyper Six", &kShortDescriptors, dmDBT, false, HyperSix, 0},
    {VFP3Binary, 0x42, u"Visual FoxPro 3 (varchar/binary/blob enabled)", &kShortDescriptors, dmFPT, false,
     VFP3Binary, 263, 0x32},
    {dBase4SQL, 0x62, u"dBase IV SQL table files", &kShortDescriptors, dmDBT, false, dBase4SQL, 0},
    {dBase4SQLSys, 0x82, u"dBase IV SQL system files", &kShortDescriptors, dmDBT, false, dBase4SQLSys, 0},
    {FoxPro2, 0xFA, u"FoxPro 2.x or earlier (memo)", &kShortDescriptors, dmFPT, false, FoxPro2, 0},
};

// A flavour added to the enumeration without its row, rows out of order,
// a row without a version byte, a byte read as well that another row
// writes, or a memo variant of another layout, does not build: the reader
// would refuse the writer's table or take it for another flavour, or the
// writer write version byte 0.
constexpr bool DBFFlavoursAreWhole() {
  if (std::size(kDBFFlavours) != kDBFVersionCount) return false;
  for (size_t v = 0; v < std::size(kDBFFlavours); ++v) {
    const TDBFFlavour& row = kDBFFlavours[v];
    if (row.Version != v || row.VersionByte == 0 || row.Name == nullptr || row.Descriptors == nullptr) return false;
    for (const TDBFFlavour& other : kDBFFlavours)
      if (row.AlsoReadByte != 0 && row.AlsoReadByte == other.VersionByte) return false;
    const TDBFFlavour& memo = kDBFFlavours[row.MemoVariant];
    if (memo.Descriptors != row.Descriptors || memo.MemoType != row.MemoType ||
        memo.BackLinkArea != row.BackLinkArea || memo.MemoVariant != row.MemoVariant)
      return false;
  }
  return true;
}
static_assert(std::size(kDBFFlavours) >= kDBFVersionCount,
              "a TDBFVersion before DBFVersionCount has no row in kDBFFlavours: add its row at the same place");
static_assert(std::size(kDBFFlavours) <= kDBFVersionCount,
              "kDBFFlavours has a row no TDBFVersion names: add its enumerator before DBFVersionCount");
static_assert(DBFFlavoursAreWhole(),
              "each row of kDBFFlavours stands at its TDBFVersion's place, with a version byte, a name, a "
              "descriptor layout, a byte read as well that no row writes, and a memo variant of its layout");

constexpr const TDBFFlavour& DBFFlavour(TDBFVersion v) { return kDBFFlavours[v]; }

// The version byte of each flavour, by its TDBFVersion value.
inline constexpr std::array<Byte, kDBFVersionCount> arrDBFVersion = [] {
  std::array<Byte, kDBFVersionCount> bytes{};
  for (size_t v = 0; v < kDBFVersionCount; ++v) bytes[v] = kDBFFlavours[v].VersionByte;
  return bytes;
}();

// ".dbt", ".fpt" or ".smt".
constexpr const char16_t* MemoExtension(TDBFMemoType memoType) {
  return memoType == dmFPT ? u".fpt" : memoType == dmSMT ? u".smt" : u".dbt";
}

// The version a table's first byte selects (Visual FoxPro's 0x32 as
// VFP3Binary as well); dBase3 for an unknown byte.
TDBFVersion DBFVersionOfByte(Byte versionByte);
// "dBase III", "Visual FoxPro 3", ...; empty for an unknown byte.
String GetStrFileType(Byte versionByte);
// "String", "Number", ... for a field type; "<unknown>" for any other.
String GetStrFieldType(char fieldType);

// The code page a language driver byte names (0 for none we know), and the
// byte that names a code page (0 for a code page without one).
int DBFCodePageOfLanguage(Byte languageID);
Byte DBFLanguageOfCodePage(int codePage);

inline const TDBFDescriptorLayout& DescriptorLayout(TDBFVersion v) { return *DBFFlavour(v).Descriptors; }
// The flavours whose field descriptors take 48 bytes, after 36 more header
// bytes, with room for names of 32 bytes.
inline bool HasLongDescriptors(TDBFVersion v) { return DBFFlavour(v).Descriptors == &kLongDescriptors; }
inline bool IsVisualFoxPro(TDBFVersion v) { return DBFFlavour(v).BackLinkArea != 0; }
// The flavours whose memos live in a FoxPro memo file (".fpt").
inline bool HasFoxProMemoFile(TDBFVersion v) { return DBFFlavour(v).MemoType == dmFPT; }
// Whether a table's memo file has FoxPro's layout (big-endian header, block
// headers that count the text alone): its flavour's, or the kind chosen.
inline bool HasFoxProMemoLayout(TDBFVersion v, TDBFMemoType memoType) {
  return HasFoxProMemoFile(v) || memoType == dmFPT;
}
// The bytes after the field list of a Visual FoxPro header, which keeps a
// back-link area there whichever of its version bytes the table has.
inline int BackLinkAreaSize(TDBFVersion v) { return DBFFlavour(v).BackLinkArea; }
