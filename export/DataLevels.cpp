/*
 * Builds the row source for the component or a detail level, and keeps the detail levels
 * themselves. Each level holds its own columns, groupings, bands, source settings and nested
 * detail levels, and Assign copies all of these. CreateSourceDataEngine picks the level's source
 * through CreateRowSource, which hands any source it makes to the level's owned pointer.
 * DestroySourceDataEngine must follow to free that source and clear the level's pointer to it.
 */
#include "export/DataLevels.h"

#include "export/ExportExceptions.h"
#include "export/RowSources.h"
#include "platform/rtl/Strings.h"

using namespace SME;

TSMECustomDataEngine* CreateRowSource(TColumnSource source, TDataSet* dataSet, IExportGrid* grid,
                                      TSMECustomDataEngine* dataEngine, const String& propertyErrorText,
                                      std::unique_ptr<TSMECustomDataEngine>& owned) {
  // Builds the exception for a missing source, with the source's name put into the caller's
  // message text.
  auto missing = [&](const char16_t* name) {
    return ESMEInvalidPropertyException(Format(propertyErrorText, {String(name)}));
  };
  // Any earlier owned source is freed first, so choosing the caller's own engine leaves owned
  // empty.
  owned.reset();
  switch (source) {
    case csDataSet:
      if (dataSet == nullptr) throw missing(u"Dataset");
      owned = std::make_unique<TSMEDatasetDataEngine>(nullptr, dataSet);
      return owned.get();
    case csDataEngine:
      if (dataEngine == nullptr) throw missing(u"DataEngine");
      return dataEngine;
    // csDBGrid, and any value outside the listed cases, falls through to the grid source.
    case csDBGrid:
      break;
  }
  if (grid == nullptr) throw missing(u"DBGrid");
  owned = std::make_unique<TSMEDBGridDataEngine>(nullptr, grid);
  return owned.get();
}

// Every part takes the collection's owner; a level made without a collection has no owner.
TSMEDataLevel::TSMEDataLevel(TSMEDataLevels* collection)
    : Columns(collection != nullptr ? collection->Owner() : nullptr),
      Groupings(collection != nullptr ? collection->Owner() : nullptr),
      Bands(collection != nullptr ? collection->Owner() : nullptr),
      FDetailSources(std::make_unique<TSMEDataLevels>(collection != nullptr ? collection->Owner() : nullptr)) {}

TSMEDataLevel::~TSMEDataLevel() = default;

void TSMEDataLevel::Assign(const TSMEDataLevel& source) {
  if (&source == this) return;
  Caption = source.Caption;
  Columns.Assign(source.Columns);
  Groupings.Assign(source.Groupings);
  Bands.Assign(source.Bands);
  DBGrid = source.DBGrid;
  DataSet = source.DataSet;
  DataEngine = source.DataEngine;
  ColumnSource = source.ColumnSource;
  ShiftCount = source.ShiftCount;
  FDetailSources->Assign(*source.FDetailSources);
}

void TSMEDataLevel::CreateSourceDataEngine(const String& propertyErrorText) {
  FSourceDataEngine = CreateRowSource(ColumnSource, DataSet, DBGrid, DataEngine, propertyErrorText, FOwnedDataEngine);
  FSourceDataEngine->FSelectedRecords = false;
  FSourceDataEngine->FLevel = 1;
  // Fields bound in an earlier run are dropped, so this run looks them up again.
  Columns.ClearFields();
}

void TSMEDataLevel::DestroySourceDataEngine() {
  FOwnedDataEngine.reset();
  FSourceDataEngine = nullptr;
}

TSMEDataLevel& TSMEDataLevels::Add() {
  TSMEDataLevel& level = Append(std::make_unique<TSMEDataLevel>(this));
  // The number is the count after the append, so the first level added to an empty list is
  // "Detail1".
  level.Caption = u"Detail" + IntToStr(Count());
  return level;
}

void TSMEDataLevels::Assign(const TSMEDataLevels& source) {
  if (&source == this) return;
  // The self check above keeps Clear from emptying the source before it is copied. Each copy's
  // default caption is then replaced by the source level's caption.
  Clear();
  for (const auto& level : source) Add().Assign(*level);
}
