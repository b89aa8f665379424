// The read-only core of the database component's dataset: a query bound to
// a database and run on the calling thread's connection. Editing, posting
// and the rest of the dataset come with the full dataset.
#pragma once

#include "platform/sql/MSQuery.h"

class TksDatabase;

class TksDataset : public TMSQuery {
 public:
  explicit TksDataset(TComponent* owner);
  ~TksDataset() override;
  const char* ClassName() const override { return "TksDataset"; }

  TksDatabase* Database() const { return FDatabase; }
  void SetDatabase(TksDatabase* value);
  // Opens on the calling thread's connection of the database.
  void Open();
  void Execute();

  bool QueryRecCount = false;

 protected:
  void Notification(TComponent* component, bool removing) override;

 private:
  void TakeConnection();

  TksDatabase* FDatabase = nullptr;
};
