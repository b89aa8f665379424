// The in-memory table component: a dataset whose rows live only in its own
// record store. Its field definitions can change while rows exist (the rows
// are carried over by name), it copies other datasets, and it reads and
// writes its rows as VTD files (TableFiles.cpp, VtdCodec.cpp). Its record
// store and field rules are in VirtualTableData.h.
#pragma once

#include <functional>
#include <memory>
#include <unordered_map>

#include "table/MemDataSet.h"
#include "table/VirtualTableData.h"

enum TVirtualTableOption : Byte {
  voPersistentData = 0,             // closing keeps the rows
  voStored = 1,                     // the rows are written as the Data property
  voSetEmptyStrToNull = 2,          // an empty string is stored as null
  voSkipUnSupportedFieldTypes = 3,  // copying a dataset skips what the table cannot hold
};
using TVirtualTableOptions = Byte;  // a set of TVirtualTableOption bits

constexpr TVirtualTableOptions VirtualTableOptionBit(TVirtualTableOption option) {
  return static_cast<TVirtualTableOptions>(1u << option);
}
inline constexpr TVirtualTableOptions DefaultVirtualTableOptions =
    VirtualTableOptionBit(voPersistentData) | VirtualTableOptionBit(voStored) |
    VirtualTableOptionBit(voSkipUnSupportedFieldTypes);

using TVirtualTableProgressEvent = std::function<void(TComponent* sender, Integer percent)>;

struct TXmlColumnNeed;

class TVirtualTable : public TMemDataSet {
 public:
  explicit TVirtualTable(TComponent* owner = nullptr);
  ~TVirtualTable() override;
  const char* ClassName() const override { return "TVirtualTable"; }

  TVirtualTableOptions Options() const { return FOptions; }
  void SetOptions(TVirtualTableOptions value);
  bool HasOption(TVirtualTableOption option) const { return (FOptions & VirtualTableOptionBit(option)) != 0; }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool value) { FReadOnly = value; }
  TVirtualTableProgressEvent OnProgress;

  // Definitions in code. AddField refuses a type the table cannot hold.
  void AddField(const String& name, TFieldType fieldType, Integer size = 0, bool required = false);
  void DeleteField(const String& name);
  void DeleteFields();
  // Drops every row; the definitions stay, and so does the active state.
  void Clear();

  // Makes the table a copy of the source's fields and rows.
  void AssignDataSet(TDataSet* source);
  // From another virtual table: definitions, persistent fields and rows.
  void Assign(TDataSet* source);

  // Files and streams: VTD version 3 written; versions 0 to 3 read. A failed
  // load leaves the table closed and empty (with loadFields, without
  // definitions and fields either) and raises the reason.
  void LoadFromStream(TStream& stream, bool loadFields = true, bool decodeHTMLEntities = true);
  void LoadFromFile(const String& fileName, bool loadFields = true, bool decodeHTMLEntities = true);
  // With storeAllData every row of the store is written, also the rows a
  // filter, a filter event or a master link hides and the rows a closed
  // table keeps; the table's filter, link and position stay as they are.
  // Without it, the rows the table shows (a closed table that keeps its rows
  // is opened for the save and closed again).
  void SaveToStream(TStream& stream, bool storeFields = true, bool storeAllData = true);
  // Writes beside the target and renames over it: a failed save leaves the
  // old file whole.
  void SaveToFile(const String& fileName, bool storeFields = true, bool storeAllData = true);

  // The stored "Data" property (named apart from the record set's Data()):
  // the rows as VTD bytes without stored fields, empty when voStored is off;
  // SetStoredData loads such bytes without touching the definitions.
  std::vector<Byte> StoredData();
  void SetStoredData(const std::vector<Byte>& value);
  // The same property over a host's own stream, as a stored form carries
  // it. WriteBinaryData writes the rows there (VTD without stored fields,
  // every row) when voStored is set. While the table is loading (its
  // Loading state set by the host), ReadBinaryData takes the rest of the
  // stream and SetActive(true) is only remembered; Loaded ends the loading,
  // loads the rows taken into the definitions the table has by then, and
  // opens the table when it was to be active. A failure is passed on.
  void WriteBinaryData(TStream& stream);
  void ReadBinaryData(TStream& stream);
  void Loaded();
  void SetActive(bool value);

  // The nested rows an XML rowset kept with the active record, every level
  // counted: they go with the record when it is deleted.
  Int64 ActiveNestedRowCount();

  void DoVirtualTableProgress(Integer percent);
  bool FieldDefsByField() const { return FFieldDefsByField; }
  bool IsSequenced() override { return true; }
  void DataEvent(TDataEvent event, std::intptr_t info = 0) override;

 protected:
  void CreateIRecordSet() override;
  void CreateFieldDefs() override;
  bool GetCanModify() const override { return Active() && !FReadOnly; }
  void OpenCursor(bool infoQuery) override;
  void InternalOpen() override;
  void InternalClose() override;
  void InternalDelete() override;
  bool IsCursorOpen() const override { return FIsCursorOpen; }
  void DefChanged();

 private:
  friend class TVirtualTableData;
  friend void LoadTableStream(TVirtualTable& table, TStream& stream, bool loadFields, bool decodeHTMLEntities);
  friend void LoadTableStreamOnce(TVirtualTable& table, TStream& stream, bool loadFields, bool decodeHTMLEntities,
                                  const std::unordered_map<String, TXmlColumnNeed>& needs);
  friend void SaveVtd(TVirtualTable& table, TStream& stream, const std::vector<TVirtualFieldSpec>& defs,
                      bool storeFields, bool allRows);
  // Keeps the rows across a change of definitions: saved before, loaded by
  // name after.
  void Reload();
  TVirtualTableData* Store() const { return static_cast<TVirtualTableData*>(TMemDataSet::Data()); }

  TVirtualTableOptions FOptions = DefaultVirtualTableOptions;
  bool FStreamedActive = false;
  bool FAvoidRefreshData = false;
  // Set while AddField adds its one definition: only that one needs its
  // type completed, so adding n fields does not look at n squared.
  bool FAddingOneDef = false;
  Integer FAvoidReload = 0;
  // While Reload carries the rows across a change of definitions: the VTD
  // carrier's names are UTF-8.
  bool FReloadCarrier = false;
  bool FIsCursorOpen = false;
  bool FReadOnly = false;
  bool FFieldDefsByField = false;
  std::vector<Byte> FRecordData;  // ReadBinaryData's bytes, until Loaded
};
