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
  FDataLink->Starting = true;
  const bool editing = FDataLink->Edit();
  FDataLink->Starting = false;
  if (editing) FDataLink->Modified = true;
}
