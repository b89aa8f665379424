// The structure step of a dBase import into a dataset that may have no
// fields yet.
#pragma once

class TComponent;
class TDataSet;
class TSMIColumns;

class TDBFEventHelper {
 public:
  explicit TDBFEventHelper(TDataSet* dataSet = nullptr) : FDataSet(dataSet) {}
  TDataSet* DataSet() const { return FDataSet; }
  void SetDataSet(TDataSet* value) { FDataSet = value; }

  // Sender is the import component. A dataset without field definitions
  // gets one per column; the dataset is then opened and the import's
  // mappings rebuilt from its columns.
  void DoCreateStructure(TComponent* sender, TSMIColumns& columns);

 private:
  TDataSet* FDataSet = nullptr;
};
