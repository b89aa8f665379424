// The dBase and FoxPro layout that reading and writing a table share: the
// flavours and the version byte of each, the memo file kinds, and the
// language driver byte that names a table's code page.
#pragma once

#include "platform/rtl/Strings.h"

// The table flavours; the version byte of each is arrDBFVersion[value].
enum TDBFVersion : Byte {
  dBase3, dBase3Memo, dBase3Plus, dBase3PlusMemo, FoxPro, FoxProMemo, dBase4, dBase4Memo, VFP3, dBase5, dBase7,
  dBase7Memo, FoxBASE1, FoxBASE2, VFP3AutoIncrement, HyperSix, VFP3Binary, dBase4SQL, dBase4SQLSys, FoxPro2
};
enum TDBFMemoType : Byte { dmDBT, dmFPT, dmSMT };

// The version byte of each flavour, searched in this order when a table is
// read: dBase IV and dBase VII share their bytes with earlier entries and
// are never detected.
extern const Byte arrDBFVersion[20];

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

// The flavours whose field descriptors take 48 bytes, after 36 more header
// bytes, with room for names of 32 bytes.
inline bool HasLongDescriptors(TDBFVersion v) { return v == dBase5 || v == dBase7 || v == dBase7Memo; }
inline bool IsVisualFoxPro(TDBFVersion v) { return v == VFP3 || v == VFP3AutoIncrement || v == VFP3Binary; }
// The flavours whose memos live in a FoxPro memo file (".fpt").
inline bool HasFoxProMemoFile(TDBFVersion v) {
  return v == FoxPro || v == FoxProMemo || IsVisualFoxPro(v) || v == FoxPro2;
}
// Whether a table's memo file has FoxPro's layout (big-endian header, block
// headers that count the text alone): its flavour's, or the kind chosen.
inline bool HasFoxProMemoLayout(TDBFVersion v, TDBFMemoType memoType) {
  return HasFoxProMemoFile(v) || memoType == dmFPT;
}
// The bytes after the field list of a Visual FoxPro header, which keeps a
// back-link area there whichever of its version bytes the table has.
inline int BackLinkAreaSize(TDBFVersion v) { return IsVisualFoxPro(v) ? 263 : 0; }
