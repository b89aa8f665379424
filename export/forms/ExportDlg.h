// The format dispatcher's setup dialog: one page with the settings a user
// most often changes before an export (the target, the field delimiter,
// column titles, the character set and the file).
#pragma once

#include <QDialog>

#include "export/ExportMonitor.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TfrmExportDlg : public QDialog {
  Q_OBJECT

 public:
  // Texts come from the component's message table, so its
  // OnGetLanguageString reaches the dialog too.
  TfrmExportDlg(TRODirezaBaseComponent& component, const TExportSetupParams& params, QWidget* parent = nullptr);

  // The given values with what the user chose; meaningful once accepted.
  TExportSetupParams Result() const;

  QGroupBox* rgTableType;
  QButtonGroup* TableTypes;  // button ids are the targets' numbers
  QGroupBox* rgSeparator;
  QButtonGroup* Separators;  // 0 Tab, 1 Semicolon, 2 Comma, 3 Space, 4 Other symbol
  QLineEdit* edSymbol;
  QCheckBox* cbAddTitle;
  QCheckBox* cbFixed;
  QCheckBox* cbSelectedRecord;
  QCheckBox* cbBlankIfZero;
  QLabel* lblCharacterSet;
  QComboBox* cbCharacterSet;
  QLabel* lblFileName;
  QLineEdit* edFileName;
  QPushButton* btnOpenDlg;
  QPushButton* btnOk;
  QPushButton* btnCancel;

  String strFPrompt;      // the overwrite question, with %s for the file
  String strTName;        // caption of the table-name box
  String TitleSaveDlg;    // title of the file dialog
  String strAccessTable;  // the table name for a database target

 protected:
  // OK: the table name for a database target, or the overwrite question
  // for an existing file, before the dialog closes.
  void accept() override;

 private:
  TTableTypeExport SelectedType() const;
  void TableTypeClick();
  void SeparatorClick();
  void FileNameChange();
  void OpenDlgClick();

  TRODirezaBaseComponent& FComponent;
  TExportSetupParams FParams;
};

// Shows the dialog over the active window; true, with params updated, when
// the user confirmed it. What the monitor's setup hook is given.
bool ShowExportSetupDialog(TRODirezaBaseComponent& component, TExportSetupParams& params);
