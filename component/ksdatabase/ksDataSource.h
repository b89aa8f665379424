// A data source that makes its own dataset: bound to a database, it asks the
// database for a dataset, hands it the statement text and the dataset events
// set on the data source, and so lets a form declare its data without
// code. A connecting database sets up the data sources listed in
// dsourceList.
#pragma once

#include "component/ksdatabase/ksDataset.h"
#include "platform/db/DataSource.h"

class TksDatabase;

class TksDataSource : public TDataSource {
 public:
  explicit TksDataSource(TComponent* owner = nullptr);
  ~TksDataSource() override;
  const char* ClassName() const override { return "TksDataSource"; }

  TksDatabase* GetDatabase() const { return FDatabase; }
  void SetDatabase(TksDatabase* value);
  // The statement a dataset made here receives when its own text is empty.
  String SQL;

  // Copied into a dataset made here wherever the dataset's is unassigned.
  TDataSet::TDataSetNotifyEvent OnCalcFields, BeforeOpen, AfterOpen, BeforeScroll, AfterScroll, BeforeDelete,
      AfterDelete, BeforeInsert, AfterInsert, BeforeEdit, AfterEdit, BeforePost, AfterPost, OnNewRecord;
  decltype(TMemDataSet::OnUpdateRecord) OnUpdateRecord;

  // Without a dataset, the database makes one (owned by this data source);
  // a closed dataset made here then takes the events and the statement. An
  // existing dataset from elsewhere is left alone.
  void Setup();

 protected:
  void Notification(TComponent* component, bool removing) override;

 private:
  TksDatabase* FDatabase = nullptr;
  // The dataset this data source asked its database for, while it lives.
  TDataSet* FOwnDataset = nullptr;
};
