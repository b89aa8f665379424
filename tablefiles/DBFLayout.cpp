#include "tablefiles/DBFLayout.h"

#include <iterator>
#include <utility>

namespace {

// The row of the first flavour the byte selects, its own byte first, then
// the bytes it is read by as well; -1 for none.
int VersionIndex(Byte versionByte) {
  for (const TDBFFlavour& row : kDBFFlavours)
    if (row.VersionByte == versionByte) return row.Version;
  for (const TDBFFlavour& row : kDBFFlavours)
    if (row.AlsoReadByte != 0 && row.AlsoReadByte == versionByte) return row.Version;
  return -1;
}

// The language driver bytes and the code page each names, for reading and
// writing alike. A code page's first entry is the byte a new table gets;
// the later ones are the other bytes writers put there for the same page
// (the national variants of the DOS pages, GIS tables' 0x57, ...).
constexpr std::pair<Byte, int> kLanguageDrivers[] = {
    // Written.
    {0x01, 437}, {0x02, 850}, {0x03, 1252}, {0x64, 852}, {0x65, 866}, {0x66, 865}, {0x67, 861}, {0x6A, 737},
    {0x6B, 857}, {0x78, 950}, {0x79, 949}, {0x7A, 936}, {0x7B, 932}, {0x7C, 874}, {0x7D, 1255}, {0x7E, 1256},
    {0xC8, 1250}, {0xC9, 1251}, {0xCA, 1254}, {0xCB, 1253}, {0xCC, 1257}, {0x1C, 863}, {0x24, 860},
    {0x04, 10000}, {0x96, 10007}, {0x97, 10029}, {0x98, 10006},
    // Read as well.
    {0x08, 865}, {0x09, 437}, {0x0A, 850}, {0x0B, 437}, {0x0D, 437}, {0x0E, 850}, {0x0F, 437}, {0x10, 850},
    {0x11, 437}, {0x12, 850}, {0x13, 932}, {0x14, 850}, {0x15, 437}, {0x16, 850}, {0x17, 865}, {0x18, 437},
    {0x19, 437}, {0x1A, 850}, {0x1B, 437}, {0x1D, 850}, {0x1F, 852}, {0x22, 852}, {0x23, 852}, {0x25, 850},
    {0x26, 866}, {0x37, 850}, {0x40, 852}, {0x4D, 936}, {0x4E, 949}, {0x4F, 950}, {0x50, 874}, {0x57, 1252},
    {0x58, 1252}, {0x59, 1252}};

}  // namespace

TDBFVersion DBFVersionOfByte(Byte versionByte) {
  const int v = VersionIndex(versionByte);
  return v < 0 ? dBase3 : static_cast<TDBFVersion>(v);
}

String GetStrFileType(Byte versionByte) {
  const int v = VersionIndex(versionByte);
  return v < 0 ? String() : String(kDBFFlavours[v].Name);
}

String GetStrFieldType(char fieldType) {
  switch (fieldType) {
    case '+':
    case 'I': return u"AutoInc";
    case '0': return u"Bytes";
    case '2': return u"Short Integer";
    case '4': return u"Integer";
    case '8': return u"Double IEEE";
    case '@': return u"TimeStamp";
    case 'B': return u"BLOB";
    case 'C': return u"String";
    case 'D': return u"Date";
    case 'F':
    case 'N': return u"Number";
    case 'G': return u"OLE Object";
    case 'L': return u"Logical";
    case 'M': return u"MEMO";
    case 'O': return u"Float";
    case 'P': return u"Graphic";
    case 'T': return u"Time";
    case 'Y': return u"Currency";
    default: return u"<unknown>";
  }
}

int DBFCodePageOfLanguage(Byte languageID) {
  for (const auto& [driver, page] : kLanguageDrivers)
    if (driver == languageID) return page;
  return 0;
}

Byte DBFLanguageOfCodePage(int codePage) {
  for (const auto& [driver, page] : kLanguageDrivers)
    if (page == codePage) return driver;
  return 0;
}
