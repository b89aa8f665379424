// A lookup provider for the combo box's tests over a table (a data source
// of the table kind): it searches the data source's search fields, streams
// the rows into the grid in pages (the first ones at once, the rest when
// the test pumps, as a background fetch would), stops at the fetch limit
// and tells the combo box so through a posted call.
#pragma once

#include <QMetaObject>

#include "ksLookup/KyGrid.h"
#include "ksLookup/KyLookupComboBox.h"
#include "platform/gui/QtStrings.h"
#include "tests/kslookup/table_provider.h"

namespace kslookuptest {

struct LookupProvider : IKyLookupProvider {
  TableProvider Rows;
  TKyCustomLookupComboBox* Combo;
  std::vector<TKyLookupSearch> Opens;
  std::vector<int> Result;  // result row -> table record number
  size_t Streamed = 0;
  bool Deferred = false;  // rows beyond the first ones wait for Pump
  int PageSize = 80;
  Int64 Current = 0;

  LookupProvider(const std::vector<std::pair<String, String>>& rows, TKyCustomLookupComboBox* combo)
      : Rows(rows), Combo(combo) {}

  TKyGrid* Grid() { return Combo->Lookup().Grid(); }
  // The data source these rows serve: Sifra the result, Naziv searched and
  // shown.
  TKyDataSourceInfo DataSource(const char* name) const {
    TKyDataSourceInfo info;
    info.Name = name;
    info.Source = dsDataSet;
    info.DataSet = Rows.Table.get();
    info.SearchFields = u"Naziv";
    info.KeyFields = u"Sifra";
    info.ResultField = u"Sifra";
    info.DisplayValue = u"Naziv";
    info.Columns.FieldNames = u"Naziv|Kraj|Sifra";
    info.Columns.DisplayNames = u"Naziv|Kraj|Šifra";
    info.Columns.Widths = u"140|110|50";
    return info;
  }

  bool Matches(const String& value, const TKyLookupSearch& s) const {
    const QString v = ToQString(value), p = ToQString(s.Pattern);
    return s.MatchMode == mmBeginning ? v.startsWith(p, Qt::CaseInsensitive) : v.contains(p, Qt::CaseInsensitive);
  }

  void Open(const TKyLookupSearch& search) override {
    Opens.push_back(search);
    Combo->FetchProgress(KyFetchStarting, 0, false);
    Result.clear();
    Streamed = 0;
    TVirtualTable& t = *Rows.Table;
    for (int r = 1; r <= t.RecordCount(); ++r) {
      t.SetRecNo(r);
      const bool hit = search.SearchMode == smFullTextSearch
                           ? Matches(t.FieldByName(u"Naziv")->AsString(), search)
                           : t.FieldByName(u"Sifra")->AsString() == search.Pattern;
      if (hit) Result.push_back(r);
    }
    const Int64 limit = search.MaxRecordFetch > 0 ? search.MaxRecordFetch : 10000;
    const Int64 total = Int64(Result.size());
    if (total > limit) {
      Result.resize(size_t(limit));
      QMetaObject::invokeMethod(Combo, [combo = Combo, limit, total] { combo->FetchStopButton(limit, total); },
                                Qt::QueuedConnection);
    }
    Grid()->DataClearingNotification();
    Grid()->DataStreamingStartNotification(Int64(Result.size()), 0, true);
    Grid()->DataFieldsAvailableNotification();
    Current = Result.empty() ? 0 : 1;
    Stream(Deferred ? size_t(std::max(1, search.ReturnRows)) : Result.size());
  }
  void Stream(size_t upTo) {
    upTo = std::min(upTo, Result.size());
    while (Streamed < upTo) {
      const size_t page = std::min(upTo - Streamed, size_t(PageSize));
      Streamed += page;
      Grid()->DataAvailableNotification(Int64(Streamed) - 1, Int64(page), false);
    }
    if (Streamed == Result.size()) {
      Grid()->DataStreamingEndNotification(Int64(Result.size()));
      Combo->FetchProgress(KyFetchFinished, int(Result.size()), true);
    } else {
      Combo->FetchProgress(int(Streamed), int(Result.size()), true);
    }
  }
  void Pump() { Stream(Result.size()); }

  bool GetActive() const override { return true; }
  bool GetIsFetching() const override { return Streamed < Result.size(); }
  Int64 GetRecordCount() const override { return Int64(Streamed); }
  Int64 GetRecNo() const override { return Current; }
  TField* FindField(const String& name) const override { return Rows.Table->FindField(name); }
  bool IsRecNoFetched(Int64 recNo) const override { return recNo >= 1 && recNo <= Int64(Streamed); }
  Int64 JumpTo(Int64 recNo) override {
    if (!IsRecNoFetched(recNo)) return 0;
    Rows.Table->SetRecNo(Result[size_t(recNo - 1)]);
    return recNo;
  }
  String GetDisplayValue(TField* field, const String&) const override { return field->DisplayText(); }
  void Reload() override { Open(Opens.back()); }
  void Reload(const TKySQLOrderBy& orderBy) override {
    TKyLookupSearch s = Opens.back();
    s.Sort = orderBy;
    Open(s);
  }
  void SetRecNo(Int64 recNo) override {
    Current = recNo;
    if (recNo > 0) JumpTo(recNo);
  }
  Variant GetResultValue(Int64 recNo) override {
    JumpTo(recNo);
    return Rows.Table->FieldByName(u"Sifra")->AsVariant();
  }
  String GetRowDisplayValue(Int64 recNo) override {
    JumpTo(recNo);
    return Rows.Table->FieldByName(u"Naziv")->AsString();
  }
  std::vector<Variant> CopyRecord() override {
    std::vector<Variant> values;
    for (const char16_t* f : {u"Sifra", u"Naziv", u"Kraj"}) values.push_back(Rows.Table->FieldByName(f)->AsVariant());
    return values;
  }
  void Hibernate(Int64) override {}
};

// A typing timer the test fires by hand.
struct ManualTimer : TKyTypingTimer {
  int Interval = -1;
  bool Active = false;
  int Starts = 0;
  void Start(int ms) override {
    Interval = ms;
    Active = true;
    ++Starts;
  }
  void Stop() override { Active = false; }
  bool IsActive() const override { return Active; }
  void Fire() {
    ASSERT_TRUE(Active);
    Active = false;
    OnTimeout();
  }
};

}  // namespace kslookuptest
