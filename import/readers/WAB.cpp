#include "import/readers/WAB.h"

#include <sys/stat.h>

#include <cstring>

#include "import/ImportExceptions.h"
#include "import/ImportMessages.h"
#include "platform/rtl/ByteReader.h"
#include "platform/rtl/DateTimeUtils.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/TextConvert.h"

using namespace SMI;

namespace {

constexpr TWABTagName kTagNames[] = {
#define WAB_TAG(tag, name, caption) {tag, u##name, u##caption},
#include "platform/win/AddressBookTags.inc"
#undef WAB_TAG
};
static_assert(std::size(kTagNames) == WABTagCount);

// The contents table's columns: display name, e-mail address, home page,
// entry identifier, object type.
const std::vector<Cardinal> kTableColumns = {0x3001001E, 0x3003001E, 0x3A50001E, 0x0FFF0102, 0x0FFE0003};

}  // namespace

const TWABTagName* WABTagNames() { return kTagNames; }

Integer GetTagIndex(const SPropValue& value) {
  for (Integer i = 0; i < WABTagCount; ++i)
    if (PROP_ID(kTagNames[i].Tag) == PROP_ID(value.ulPropTag)) return i + 1;
  return -1;
}

String SPropValueToStr(const SPropValue& value) {
  switch (PROP_TYPE(value.ulPropTag)) {
    case PT_I2: return IntToStr(static_cast<SmallInt>(value.l));
    case PT_LONG: return IntToStr(value.l);
    case PT_R4:
    case PT_DOUBLE: return FloatToStr(value.dbl);
    case PT_ERROR: return String();
    case PT_BOOLEAN: return IntToStr(static_cast<Word>(value.l));
    case PT_STRING8: return AnsiToString(value.lpszA);
    // The stand-in keeps texts in Unicode, so none of them is lost to the
    // ANSI code page.
    case PT_UNICODE: return value.lpszW;
    case PT_SYSTIME: return DateTimeToStr(FileTimeToLocalDateTime(value.ft));
    case PT_BINARY: {
      TByteReader b(value.bin.data(), value.bin.size());
      if (b.Size() == 4) return IntToStr(b.I32());
      if (b.Size() >= 8) return FormatFloat(u"#,##0.00", b.F64());
      return String();  // 1 to 3 or 5 to 7 bytes: no number to show
    }
    // A multi-valued text shows its first value; an empty one shows nothing.
    case PT_MV_STRING8: return value.MVszA.empty() ? String() : AnsiToString(value.MVszA.front());
    case PT_MV_UNICODE: return value.MVszW.empty() ? String() : value.MVszW.front();
    default: return Format(u"[Unknown type %x]", {Integer(PROP_TYPE(value.ulPropTag))});
  }
}

TSMIWAB::TSMIWAB(TComponent* owner) : TSpreadSheetFile(owner) { SetNameKind(nkFieldName); }

TSMIWAB::~TSMIWAB() {
  if (IsIncrementalLoad) AfterLoad();
}

void TSMIWAB::LoadFromFile(const String& fileName) {
  // A book may come through a named pipe: it exists, though it is no file.
  struct stat st {};
  const bool pipe = ::stat(StringToUtf8(fileName).c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
  const bool check = CheckFileExists;
  if (pipe) CheckFileExists = false;
  TSpreadSheetFile::LoadFromFile(fileName);
  CheckFileExists = check;
  if (pipe) {
    // The book opens the pipe itself; it can be read only once.
    TMemoryStream none;
    LoadFromStream(none);
    return;
  }
  TFileStream stream(fileName, fmOpenRead | fmShareDenyNone);
  stream.SetPosition(0);
  LoadFromStream(stream);
}

void TSMIWAB::LoadFromStream(TStream& stream) {
  TSpreadSheetFile::LoadFromStream(stream);
  BeforeLoad();
  FRecord = 0;
  WAB_PARAM param;
  param.szFileName = FFileName;
  ReadBook([&] {
    AddrBook = TAddressBook::WABOpen(param);
    AddrBook->SetColumns(kTableColumns);
    AddrBook->SeekRow(0);
  });
  // Read on demand, the book stops after the first rows; the rest come as
  // the rows are asked for (LoadRowsThrough), so it never lives in memory
  // whole.
  const bool onDemand = RowsOnDemand > 0 && !IsIncrementalLoad;
  ReadRecords(onDemand ? RowsOnDemand : -1);
  if (!AddrBook && !IsIncrementalLoad) AfterLoad();
}

void TSMIWAB::ReadBook(const std::function<void()>& read) {
  try {
    read();
  } catch (const EAddressBookCut& e) {
    Release();
    RaiseDamagedFile(FFileName, e.Message());
  } catch (const EAddressBookValueTooLarge&) {
    Release();
    RaiseValueTooLarge(FFileName);
  } catch (const Exception& e) {
    Release();
    throw ESMIFileFormatException(e.Message());
  } catch (...) {
    Release();
    throw;
  }
}

void TSMIWAB::ReadRecords(Integer through) {
  ReadBook([&] {
    while (AddrBook && (through < 0 || FRecord <= through)) {
      if (!AddrBook->QueryRows(TableRow)) {
        Release();
        break;
      }
      LoadRecord(FRecord++);
    }
  });
}

void TSMIWAB::Release() {
  TableRow.clear();
  AddrBook.reset();
}

void TSMIWAB::LoadRowsThrough(Integer row) {
  if (!AddrBook) return;
  // Row `row` is read once a record at or after it holds a cell (the
  // records between hold none) or the book ends.
  TSpreadSheetCells& cells = Sheets.Spreadsheet(0).Cells;
  while (AddrBook && cells.UsedRowCount <= row) ReadRecords(FRecord);
  cells.ReleaseRowsBefore(row);
}

void TSMIWAB::BeforeLoad() {
  TSpreadSheetFile::BeforeLoad();
  TSpreadSheet& sheet = Sheets.Spreadsheet(0);
  const size_t slash = FFileName.rfind(u'/');
  sheet.Caption = slash == String::npos ? FFileName : FFileName.substr(slash + 1);
  sheet.Cells.AutoUsedRangeDetect = true;
}

bool TSMIWAB::LoadRecord(Integer recNo) {
  if (TableRow.size() >= 5 && AddrBook && TableRow[4].l == MAPI_MAILUSER && OnCellValue) {
    const std::vector<SPropValue>& props = AddrBook->GetProps(TableRow[3].bin);
    if (props.empty()) {
      OnCellValue(this, 0, recNo, 0, 0, SPropValueToStr(TableRow[0]), taLeftJustify, ictString);
    } else {
      for (const SPropValue& prop : props) {
        const Integer column = GetTagIndex(prop);
        if (column > 0) OnCellValue(this, 0, recNo, column, 0, SPropValueToStr(prop), taLeftJustify, ictString);
      }
    }
  }
  TableRow.clear();
  return TSpreadSheetFile::LoadRecord(recNo);
}

Integer TSMIWAB::FindColumn(const String& fieldName) {
  // Every entry, the last one (RECIPIENT_TYPE) included.
  for (Integer i = 0; i < WABTagCount; ++i)
    if (SameText(kTagNames[i].Name, fieldName)) return i + 1;
  return TSpreadSheetFile::FindColumn(fieldName);
}

void TSMIWAB::FillColumnList(TColumnList& list, const String& fieldList) {
  TSpreadSheetFile::FillColumnList(list, fieldList);
  for (Integer i = 0; i < WABTagCount; ++i) list.push_back({kTagNames[i].Name, i + 1});
}
