// A result table for the grid's tests: the rows of a table that have
// "arrived" so far, a reload that records its sort order.
#pragma once

#include <memory>

#include "ksLookup/KyGridProvider.h"
#include "platform/rtl/Strings.h"
#include "table/VirtualTable.h"

namespace kslookuptest {

struct TableProvider : IKyGridProvider {
  std::unique_ptr<TVirtualTable> Table = std::make_unique<TVirtualTable>();
  Int64 Fetched = 0;  // rows 1..Fetched have arrived
  bool Fetching = false;
  Int64 CurrentRecNo = 0;
  std::vector<TKySQLOrderBy> Reloads;

  // Columns Sifra (integer), Naziv (text), Kraj (text); one row per name.
  explicit TableProvider(const std::vector<std::pair<String, String>>& rows) {
    Table->AddField(u"Sifra", ftInteger);
    Table->AddField(u"Naziv", ftString, 40);
    Table->AddField(u"Kraj", ftString, 40);
    Table->Open();
    int code = 1;
    for (const auto& row : rows) {
      Table->Append();
      Table->FieldByName(u"Sifra")->SetAsString(IntToStr(code++));
      Table->FieldByName(u"Naziv")->SetAsString(row.first);
      Table->FieldByName(u"Kraj")->SetAsString(row.second);
      Table->Post();
    }
    Fetched = Table->RecordCount();
  }
  bool GetActive() const override { return true; }
  bool GetIsFetching() const override { return Fetching; }
  Int64 GetRecordCount() const override { return Fetched; }
  Int64 GetRecNo() const override { return CurrentRecNo; }
  TField* FindField(const String& name) const override { return Table->FindField(name); }
  bool IsRecNoFetched(Int64 recNo) const override { return recNo >= 1 && recNo <= Fetched; }
  Int64 JumpTo(Int64 recNo) override {
    if (!IsRecNoFetched(recNo)) return Table->RecNo();
    Table->SetRecNo(Integer(recNo));
    return recNo;
  }
  String GetDisplayValue(TField* field, const String&) const override { return field->DisplayText(); }
  void Reload() override { Reloads.push_back({}); }
  void Reload(const TKySQLOrderBy& orderBy) override { Reloads.push_back(orderBy); }
};

}  // namespace kslookuptest
