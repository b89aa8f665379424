// The code-list combo's settings apart from any one editor: what a grid
// column keeps to make the combo that edits its cells, and to show the text
// of a stored key. Setting the lookup type binds the properties to the code
// list of that type, as the combo itself is bound.
#pragma once

#include <functional>
#include <memory>

#include "controls/core/ksCodeLists.h"
#include "controls/ksLookupComboBox.h"

class TDataSource;
class TField;

class TkscxLookupComboBoxProperties : public TcxCustomEditProperties {
 public:
  TkscxLookupComboBoxProperties() = default;
  ~TkscxLookupComboBoxProperties() override;
  TkscxLookupComboBoxProperties(const TkscxLookupComboBoxProperties&) = delete;
  TkscxLookupComboBoxProperties& operator=(const TkscxLookupComboBoxProperties&) = delete;

  TksLookupType LookupType() const { return FLookupType; }
  // Stores the type and binds to its code list (nothing without one).
  void SetLookupType(TksLookupType value);
  bool LookupTypeIndividualSettings() const { return FLookupTypeIndividualSettings; }
  // On, the properties make a data source and dataset of their own from the
  // code list, and free them.
  void SetLookupTypeIndividualSettings(bool value);
  // The first column shows the key itself; the cell then shows the key.
  bool ShowFieldNameValue = true;
  TkscxLookupButtons VisibleButtons = lbBoth;
  TcxEditDropDownListStyle ListStyle = lsEditList;
  std::function<void(void* sender)> OnDblClick;
  std::function<void(void* sender)> OnEllipsisButtonClick;
  std::function<void(void* sender, int buttonIndex, bool& cancel)> OnBeforeButtonClick;

  // A list source given by the caller (never freed here), its key field and
  // the fields its columns show (names separated by ";").
  void SetListSource(TDataSource* source, const String& keyFieldNames, const String& listFieldNames);
  TDataSource* ListSource() const { return FListSource; }
  const String& KeyFieldNames() const { return FKeyFieldNames; }
  const String& ListFieldNames() const { return FListFieldNames; }
  bool OwnsListSource() const { return FOwnedProperties; }

  virtual void AssignLookupTypeValues();
  // Opens the list (asking the host whether to read it again) and takes the
  // list fields from the code list once.
  void OpenDataset();
  // Takes the source's settings; nothing when both already show the same
  // open list of the same type. A list source the source owns is not
  // shared: these properties bind to the code list themselves.
  void Assign(TkscxLookupComboBoxProperties& source);
  // Frees an own list, forgets the list and the binding (type ltEmpty).
  void Clear();

  // The text a cell shows for a key: with ShowFieldNameValue the key itself
  // (a number in a numeric field's display format), else the list's first
  // list field of the row with that key; a key the list lacks shows as it is.
  String GetDisplayLookupText(const Variant& value, const TField* field) const;
  String GetDisplayText(const Variant& value, const TField* field) const override {
    return GetDisplayLookupText(value, field);
  }
  TPopupEdit* CreateEditor(QWidget* parent) const override;
  // The combo shows the properties' list with their settings; the list
  // stays the properties'.
  void ApplyTo(TkscxLookupComboBox& combo) const;

 protected:
  virtual TkscxLookupComboBox* NewCombo(QWidget* parent) const;
  // The list style a code list asks for.
  virtual TcxEditDropDownListStyle ListStyleOf(const TksCodeList& codeList) const;
  TksCodeList* CodeList() const;

 private:
  void ReleaseOwnedSource();
  void MakeOwnSource(TksCodeList& codeList);

  TksLookupType FLookupType = ltEmpty;
  bool FLookupTypeIndividualSettings = false;
  bool FOwnedProperties = false;
  bool FCreatedFields = false;
  TDataSource* FListSource = nullptr;
  String FKeyFieldNames;
  String FListFieldNames;
};

// The labeled combo's properties: in a cell the combo shows no label, and
// its list style follows the code list's normal fixed-list flag.
class TkscxLabeledLookupComboBoxProperties : public TkscxLookupComboBoxProperties {
 protected:
  TkscxLookupComboBox* NewCombo(QWidget* parent) const override;
  TcxEditDropDownListStyle ListStyleOf(const TksCodeList& codeList) const override;
};

// An editor kept in a form's editor repository: columns that name it share
// its properties (one code-list combo setting for many grids).
class TkscxEditRepositoryLookupComboBoxItem {
 public:
  TkscxEditRepositoryLookupComboBoxItem() : FProperties(std::make_shared<TkscxLookupComboBoxProperties>()) {}
  TkscxLookupComboBoxProperties& Properties() const { return *FProperties; }
  // What a column holds to edit its cells with the item's properties.
  TcxEditPropertiesRef PropertiesRef() const { return FProperties; }

 private:
  std::shared_ptr<TkscxLookupComboBoxProperties> FProperties;
};

// The form designer's entry for the code-list combo's properties.
inline constexpr char16_t SCodeListComboBoxDescription[] = u"ksLookupComboBox|Represents a kestrum lookup combo box control";
void LookupComboBoxUnitInitialize();
void LookupComboBoxUnitFinalize();
