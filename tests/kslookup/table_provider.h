// Result tables for the lookup widgets' tests.
//
// PartnerTable: a host table (Sifra, Naziv, Kraj) and a data source of the
// table kind over it, served by the lookup's own provider.
//
// TableProvider: a provider stand-in for the grid's tests, whose rows 1 to
// Fetched have "arrived"; the test drives the grid's notifications itself
// and sees the reloads a header click asks for.
#pragma once

#include <memory>

#include "ksLookup/core/KyDataProvider.h"
#include "platform/rtl/Strings.h"
#include "table/VirtualTable.h"

namespace kslookuptest {

inline std::unique_ptr<TVirtualTable> MakeTable(const std::vector<std::pair<String, String>>& rows) {
  auto table = std::make_unique<TVirtualTable>();
  table->AddField(u"Sifra", ftInteger);
  table->AddField(u"Naziv", ftString, 40);
  table->AddField(u"Kraj", ftString, 40);
  table->Open();
  int code = 1;
  for (const auto& row : rows) {
    table->Append();
    table->FieldByName(u"Sifra")->SetAsString(IntToStr(code++));
    table->FieldByName(u"Naziv")->SetAsString(row.first);
    table->FieldByName(u"Kraj")->SetAsString(row.second);
    table->Post();
  }
  return table;
}

// Sifra the result, Naziv searched and shown.
inline TKyDataSourceInfo TableDataSource(const char* name, TDataSet* table) {
  TKyDataSourceInfo info;
  info.Name = name;
  info.Source = dsDataSet;
  info.DataSet = table;
  info.SearchFields = u"Naziv";
  info.KeyFields = u"Sifra";
  info.ResultField = u"Sifra";
  info.DisplayValue = u"[Naziv]";
  info.Columns.FieldNames = u"Naziv|Kraj|Sifra";
  info.Columns.DisplayNames = u"Naziv|Kraj|Šifra";
  info.Columns.Widths = u"140|110|50";
  return info;
}

struct TableProvider : IKyDataProviderEx {
  std::unique_ptr<TVirtualTable> Table;
  Int64 Fetched = 0;
  Integer CurrentRecNo = 0;
  std::vector<TKySQLOrderBy> Reloads;

  explicit TableProvider(const std::vector<std::pair<String, String>>& rows) : Table(MakeTable(rows)) {
    Fetched = Table->RecordCount();
  }
  bool GetActive() override { return true; }
  bool GetIsEditing() override { return false; }
  bool GetIsFetching() override { return false; }
  bool GetIsHibernating() override { return false; }
  TField* GetField(Integer index) override { return Table->Fields()[index]; }
  Integer GetFieldCount() override { return Table->FieldCount(); }
  Int64 GetRecordCount() override { return Fetched; }
  Integer GetRecNo() override { return CurrentRecNo; }
  Variant GetRecordValue(Integer index) override { return Table->Fields()[index]->Value(); }
  void SetRecNo(Integer recNo) override { CurrentRecNo = recNo; }
  TField* FieldByName(const String& name) override { return Table->FieldByName(name); }
  TField* FindField(const String& name) override { return Table->FindField(name); }
  Variant GetResultValue(Integer) override { return {}; }
  String GetDisplayValue(Integer) override { return {}; }
  bool Locate(const std::vector<String>&, const std::vector<Variant>&, TLocateOptions) override { return false; }
  Variant CopyRecord() override { return {}; }
  bool IsRecNoFetched(Int64 recNo) override { return recNo >= 1 && recNo <= Fetched; }
  void Close() override {}
  void Hibernate(Integer) override {}
  void Reload() override { Reloads.push_back({}); }
  void Reload(const TKySQLOrderBy& orderBy) override { Reloads.push_back(orderBy); }
  void Edit() override {}
  void Post() override {}
  void Cancel() override {}
  Integer JumpTo(Integer recNo) override {
    if (!IsRecNoFetched(recNo)) return Table->RecNo();
    Table->SetRecNo(recNo);
    return recNo;
  }
  Int64 Open(const TKyDataProviderOpenParams&) override { return 0; }
  TKySQLOrderBy GetLastOrderBy() override { return {}; }
};

}  // namespace kslookuptest
