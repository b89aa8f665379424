#include "component/ksdatabase/ksDataset.h"

#include "component/ksdatabase/ksDatabase.h"

TksDataset::TksDataset(TComponent* owner) : TMSQuery(owner) {}

TksDataset::~TksDataset() { SetDatabase(nullptr); }

void TksDataset::SetDatabase(TksDatabase* value) {
  if (value == FDatabase) return;
  Close();
  if (FDatabase != nullptr) FDatabase->RemoveDependent(this);
  FDatabase = value;
  if (FDatabase != nullptr) FDatabase->AddDependent(this);
}

void TksDataset::Notification(TComponent* component, bool removing) {
  TMSQuery::Notification(component, removing);
  if (removing && component == FDatabase) {
    Close();
    FDatabase = nullptr;
  }
}

void TksDataset::TakeConnection() {
  if (FDatabase == nullptr) throw EDatabaseError(u"Database is not defined");
  SetConnection(FDatabase->Connection());
}

void TksDataset::Open() {
  TakeConnection();
  TMSQuery::Open();
}

void TksDataset::Execute() {
  TakeConnection();
  TMSQuery::Execute();
}
