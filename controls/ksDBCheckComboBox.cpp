#include "controls/ksDBCheckComboBox.h"

#include "platform/db/DataSet.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"

class TksDBCheckComboBox::Link : public TDataLink {
 public:
  explicit Link(TksDBCheckComboBox* combo) : FCombo(combo) {}
  String FieldName;
  bool Modified = false;
  // Set while the combo puts the dataset in edit mode: the record it
  // reloads then must not replace what is being typed.
  bool Starting = false;

  TField* Field() const { return Active() && DataSet() ? DataSet()->FindField(FieldName) : nullptr; }
  void ActiveChanged() override { RecordChanged(nullptr); }
  void RecordChanged(TField* field) override {
    if (Starting || (field != nullptr && field != Field())) return;
    TField* own = Field();
    FCombo->ShowText(own ? own->AsString() : String());
    Modified = false;
  }
  void UpdateData() override {
    if (!Modified) return;
    if (TField* own = Field()) own->SetAsString(FCombo->EditValue());
    Modified = false;
  }

 private:
  TksDBCheckComboBox* FCombo;
};

TksDBCheckComboBox::TksDBCheckComboBox(QWidget* parent)
    : TksCheckComboBox(parent), FDataLink(std::make_unique<Link>(this)) {
  Properties().DataAware = true;
}

TksDBCheckComboBox::~TksDBCheckComboBox() = default;

void TksDBCheckComboBox::SetDataBinding(TDataSource* source, const String& fieldName) {
  FDataLink->FieldName = fieldName;
  FDataLink->SetDataSource(source);
  FDataLink->RecordChanged(nullptr);
}

TField* TksDBCheckComboBox::Field() const { return FDataLink->Field(); }

void TksDBCheckComboBox::CheckedItemsChanged() {
  // Whatever changed the checked keys (typing, a box clicked, a key in the
  // list, the host's call), they are the field's new value once the
  // dataset edits.
  if (FDataLink->Field() == nullptr) return;
  bool editing = false;
  try {
    FDataLink->Starting = true;
    editing = FDataLink->Edit();
    FDataLink->Starting = false;
  } catch (...) {
    // The dataset refused the edit (read-only, a lost connection): the box
    // shows the record again, and the refusal goes on to be told.
    FDataLink->Starting = false;
    FDataLink->RecordChanged(nullptr);
    throw;
  }
  if (editing) {
    FDataLink->Modified = true;
  } else {
    // A dataset that cannot edit keeps its record, and so does the box.
    FDataLink->RecordChanged(nullptr);
  }
}
