// The address-book source: one row per entry of the personal address book
// (the contacts of a vCard file, read by the address-book library stand-in
// in platform/win), one column per known address-book property, numbered
// from 1 in the order of WABTagNames.
#pragma once

#include <functional>
#include <memory>

#include "import/readers/ImportFromCell.h"
#include "platform/win/AddressBook.h"

// One column of the address-book source.
struct TWABTagName {
  Cardinal Tag;
  const char16_t* Name;
  const char16_t* Caption;
};
inline constexpr Integer WABTagCount = 291;
// Entry n (1-based) is WABTagNames()[n - 1].
const TWABTagName* WABTagNames();

// The number of the first entry whose tag has the value's property
// identifier, -1 when none.
Integer GetTagIndex(const SPropValue& value);
// A property value as text.
String SPropValueToStr(const SPropValue& value);

class TSMIWAB : public TSpreadSheetFile {
 public:
  explicit TSMIWAB(TComponent* owner = nullptr);
  ~TSMIWAB() override;
  const char* ClassName() const override { return "TSMIWAB"; }

  void LoadFromFile(const String& fileName) override;
  // Reads the book named by FileName (the stream's content is not read).
  void LoadFromStream(TStream& stream) override;
  void BeforeLoad() override;
  // With RowsOnDemand, the book is read as far as the rows asked for.
  void LoadRowsThrough(Integer row) override;
  bool LoadRecord(Integer recNo) override;
  Integer FindColumn(const String& fieldName) override;
  void FillColumnList(TColumnList& list, const String& fieldList) override;

  // No registry here: both are empty.
  static String GetDefaultWABFileName() { return String(); }
  static String GetWABDLLName() { return String(); }

 private:
  // Runs a read of the book: its failures become the import's, naming
  // the file, and the book is closed.
  void ReadBook(const std::function<void()>& read);
  // Reads the records up to number through (-1: all); the book is closed
  // after its last.
  void ReadRecords(Integer through);
  void Release();

  std::vector<SPropValue> TableRow;
  std::unique_ptr<TAddressBook> AddrBook;
  Integer FRecord = 0;  // the next record's number
};
