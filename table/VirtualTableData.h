// The in-memory table's record store and the rules for its field
// definitions: what the table component builds on, and all the VTD codec
// needs to know of it.
#pragma once

#include <vector>

#include "platform/db/DBTypes.h"
#include "table/MemData.h"

class TDataSet;

// "Field type is not supported by TVirtualTable. ..." with the list of types.
extern const char16_t SVTUnsupportedFieldType[];

// True for the field types the table can hold.
bool IsVirtualTableFieldType(TFieldType fieldType);

// Fills desc's type, size, length and scale for a field of that type, size
// and precision, as the table lays its fields out; false for a type the
// table cannot hold (desc is then untouched).
bool DescribeVirtualTableField(TFieldDesc& desc, TFieldType fieldType, Integer size, Integer precision);

// The definitions whose precision a table file carries into the table.
bool FieldDefKeepsPrecision(TFieldType type);

// What a field is made from: a definition's name, type, size and precision.
struct TVirtualFieldSpec {
  String Name;
  TFieldType Type = ftUnknown;
  Integer Size = 0;
  Integer Precision = 0;
};

// The table's record store: its descriptors come from the table's field
// definitions (or persistent fields), and reopening keeps the rows.
class TVirtualTableData : public TMemData {
 public:
  TDataSet* FOwner = nullptr;
  void Reopen() override {}
  // The specs the descriptors were last built from, in descriptor order.
  const std::vector<TVirtualFieldSpec>& BuiltFrom() const { return FBuiltFrom; }

 protected:
  void InternalOpen(bool disableInitFields) override;
  void CreateFieldDescs() override;

 private:
  std::vector<TVirtualFieldSpec> FBuiltFrom;
};
