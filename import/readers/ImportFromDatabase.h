// The import sources of the older desktop database tables (Paradox,
// Advantage, DBISAM, Clarion): each creates its reader, hands it the
// password, and takes the columns and the row count from the table itself.
#pragma once

#include "import/readers/ImportFromCell.h"

class TDatabaseFile;

// What a table file's run tells of its memos: those read empty because the
// memo file `memoName` was missing, and those whose references named no memo
// of it; one line each, empty when there is nothing to tell.
String MemoNotes(const String& memoName, Int64 missing, Int64 damaged);

// What a table file's run tells of whole records past its header's count
// (`past` of them after the `counted` ones), which it did not import; empty
// when there are none.
String UncountedRecordsText(const String& fileName, Int64 counted, UInt64 past);

class TRADerevuFromDatabase : public TRADerevuFromCell {
 public:
  using TRADerevuFromCell::TRADerevuFromCell;
  const String& Password() const { return FPassword; }
  void SetPassword(const String& value) { FPassword = value; }

  std::unique_ptr<TSpreadSheetFile> WorkBookCreation() override;
  void DetectAutoMapping() override;
  Integer GetTotalCount() override;
  String SourceNotes() const override;
  String SourceDamage() const override;

 private:
  const TDatabaseFile* Table() const;
  String FPassword;
};

class TRADerevuFromParadox : public TRADerevuFromDatabase {
 public:
  explicit TRADerevuFromParadox(TComponent* owner = nullptr);
  const char* ClassName() const override { return "TRADerevuFromParadox"; }
  String Extension() const override { return u".DB"; }
  String FillFileFilters() const override;
  String SourceDamage() const override;
};

class TRADerevuFromAdvantage : public TRADerevuFromDatabase {
 public:
  explicit TRADerevuFromAdvantage(TComponent* owner = nullptr);
  const char* ClassName() const override { return "TRADerevuFromAdvantage"; }
  String Extension() const override { return u".ADT"; }
  String FillFileFilters() const override;
};

class TRADerevuFromDBISAM : public TRADerevuFromDatabase {
 public:
  explicit TRADerevuFromDBISAM(TComponent* owner = nullptr);
  const char* ClassName() const override { return "TRADerevuFromDBISAM"; }
  String Extension() const override { return u".DAT"; }
  String FillFileFilters() const override;
};

class TRADerevuFromClarion : public TRADerevuFromDatabase {
 public:
  explicit TRADerevuFromClarion(TComponent* owner = nullptr);
  const char* ClassName() const override { return "TRADerevuFromClarion"; }
  String Extension() const override { return u".DAT"; }
  String FillFileFilters() const override;
};
