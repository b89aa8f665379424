/*
 * A data source that gets its dataset from a TksDatabase. SetDatabase registers it as a dependent
 * of that database, and Notification forgets the database or the dataset it made when either is
 * freed. Setup, called by a connecting database for the data sources in dsourceList, creates the
 * dataset if there is none and copies across the events and statement that were set on the data
 * source.
 */
#include "component/ksdatabase/ksDataSource.h"

#include "component/ksdatabase/ksDatabase.h"
#include "component/ksdatabase/ksDatabaseLists.h"

// Data sources a host has listed, which a connecting database sets up.
TksObjectList<TksDataSource> dsourceList;

TksDataSource::TksDataSource(TComponent* owner) : TDataSource(owner) {}

TksDataSource::~TksDataSource() {
  // A host may have listed it; a freed data source must never be set up.
  dsourceList.Remove(this);
  SetDatabase(nullptr);
}

void TksDataSource::SetDatabase(TksDatabase* value) {
  // Setting the same database again does nothing, so a dependent is never registered twice.
  if (value == FDatabase) return;
  if (FDatabase != nullptr) FDatabase->RemoveDependent(this);
  FDatabase = value;
  if (FDatabase != nullptr) FDatabase->AddDependent(this);
}

void TksDataSource::Notification(TComponent* component, bool removing) {
  TDataSource::Notification(component, removing);
  // Only a removal matters: either pointer is cleared so it never points at a freed component.
  if (!removing) return;
  if (component == FDatabase) FDatabase = nullptr;
  if (component == FOwnDataset) FOwnDataset = nullptr;
}

namespace {

template <class Event>
void CopyUnassigned(const Event& from, Event& to) {
  // The event is copied only when the target has none and the source has one, so a handler set on
  // the dataset itself is kept.
  if (!to && from) to = from;
}

}  // namespace

void TksDataSource::Setup() {
  if (FDatabase == nullptr) return;
  // When the database refuses (not SQL Server), the data source stays without a dataset.
  if (DataSet() == nullptr) {
    TksDataset* dataset = FDatabase->CreateDataset(this);
    if (dataset == nullptr) return;
    FOwnDataset = dataset;
    // The data source is then told when this dataset is freed, and Notification clears
    // FOwnDataset.
    dataset->FreeNotification(this);
    SetDataSet(dataset);
  }
  auto* dataset = dynamic_cast<TksDataset*>(DataSet());
  // Events go only to a closed dataset that this data source made; a dataset from elsewhere, or an
  // open one, is not changed.
  if (dataset == nullptr || dataset != FOwnDataset || dataset->Active()) return;
  CopyUnassigned(OnCalcFields, dataset->OnCalcFields);
  CopyUnassigned(BeforeOpen, dataset->BeforeOpen);
  CopyUnassigned(AfterOpen, dataset->AfterOpen);
  CopyUnassigned(BeforeScroll, dataset->BeforeScroll);
  CopyUnassigned(AfterScroll, dataset->AfterScroll);
  CopyUnassigned(BeforeDelete, dataset->BeforeDelete);
  CopyUnassigned(AfterDelete, dataset->AfterDelete);
  CopyUnassigned(BeforeInsert, dataset->BeforeInsert);
  CopyUnassigned(AfterInsert, dataset->AfterInsert);
  CopyUnassigned(BeforeEdit, dataset->BeforeEdit);
  CopyUnassigned(AfterEdit, dataset->AfterEdit);
  CopyUnassigned(BeforePost, dataset->BeforePost);
  CopyUnassigned(AfterPost, dataset->AfterPost);
  CopyUnassigned(OnNewRecord, dataset->OnNewRecord);
  CopyUnassigned(OnUpdateRecord, dataset->OnUpdateRecord);
  // The statement is handed over only when the dataset has none of its own.
  if (dataset->SQL().empty()) dataset->SetSQL(SQL);
}
