// The data-aware check combo: its edit value (the checked keys joined by
// the delimiter) is a field's value. Any change of the checked keys (typing,
// a box clicked, a key in the list, SetText, SelectAllItems, SelectInverse,
// SelectNone) puts the dataset in edit mode; the value is written when the
// dataset asks its controls for their data. A dataset that refuses the edit
// keeps its record, and the box shows it again; the refusal reaches the
// caller (the user, through the editor's guard, for a click or a key).
#pragma once

#include <memory>

#include "controls/ksCheckComboBox.h"

class TDataSource;
class TField;

class TksDBCheckComboBox : public TksCheckComboBox {
  Q_OBJECT

 public:
  explicit TksDBCheckComboBox(QWidget* parent = nullptr);
  ~TksDBCheckComboBox() override;

  // The binding: a data source and the name of the field it shows.
  void SetDataBinding(TDataSource* source, const String& fieldName);
  TField* Field() const;

 protected:
  void CheckedItemsChanged() override;

 private:
  class Link;
  std::unique_ptr<Link> FDataLink;
};
