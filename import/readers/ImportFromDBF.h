// The dBase and FoxPro source's import component: columns from the field
// descriptors, the row count from the table header, and each record read
// where it lies.
#pragma once

#include "import/readers/ImportFromCell.h"

class TDBF;

class TRADerevuFromDBF : public TRADerevuFromCell {
 public:
  explicit TRADerevuFromDBF(TComponent* owner = nullptr);
  const char* ClassName() const override { return "TRADerevuFromDBF"; }
  std::unique_ptr<TSpreadSheetFile> WorkBookCreation() override;
  String Extension() const override { return u".DBF"; }
  String FillFileFilters() const override;
  void BeforeImport() override;
  void AfterImport() override;
  // The memos read empty because the memo file was missing or their
  // references named no memo of it, and a language byte that names no code
  // page we know.
  String SourceNotes() const override;
  String SourceDamage() const override;
  void DetectAutoMapping() override;
  Integer GetTotalCount() override;
  // A table's record is read where it lies, each field only when the run
  // asks for it, never copied through the cells of a sheet row.
  bool LoadRecord() override;
  void GetFieldValue(const Variant& name, Variant& value) override;
  // The table's fields by number, resolved once per run.
  Integer SourceFieldIndex(const String& name) override;
  void SourceFieldValue(Integer index, Variant& value) override;

 private:
  TDBF* Table() const;
  TDBF* FTable = nullptr;     // the run's reader, found once
  TDBF* FSelected = nullptr;  // the table whose current record LoadRecord chose
};
