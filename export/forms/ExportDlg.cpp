/*
 * Builds the short export setup dialog in Qt: a radio list of the targets offered in the
 * parameters, the field separator, four option boxes, the character set and the file name. The
 * constructor creates and lays out the widgets, loads them from TExportSetupParams, runs
 * TableTypeClick, SeparatorClick and FileNameChange once to set the initial enabled states, and
 * only then connects the signals to those handlers. accept asks for an Access table name, or
 * confirms overwriting an existing file, before closing, and Result copies the widgets back over
 * the incoming parameters. ShowExportSetupDialog runs it modally and writes the parameters only on
 * acceptance.
 */
#include "export/forms/ExportDlg.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "export/ExportFiles.h"
#include "export/ExportTargets.h"
#include "export/ExportFileDialog.h"
#include "export/WizardDlg.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/QtStrings.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"

using namespace SME;

namespace {

// Message numbers of the dialog's texts.
enum : Integer {
  // Numbers of the component's language strings; the target and separator captions take
  // consecutive numbers from midFirstTableType and midFirstSeparator.
  midOverwrite = 7,
  midSetupCaption = 10,
  midOk = 11,
  midCancel = 12,
  midTableTypeGroup = 28,
  midFirstTableType = 29,
  midCharacterSet = 61,
  midSelectedRecords = 62,
  midAddTitle = 63,
  midBlankIfZero = 65,
  midSeparatorGroup = 70,
  midFirstSeparator = 71,
  midFixed = 76,
  midFileName = 79,
  midSaveDialogTitle = 80,
  midTableName = 82,
};

// Separator radio ids 0 to 3 stand for the four fixed separators below; id 4 means the symbol
// typed into edSymbol.
constexpr int kOtherSymbol = 4;
constexpr char16_t kSeparators[kOtherSymbol][2] = {u"\t", u";", u",", u" "};

// Maps a separator text to its radio id; anything not among the four fixed ones, an empty text
// included, selects the typed symbol.
int SeparatorItem(const String& separator) {
  for (int i = 0; i < kOtherSymbol; ++i)
    if (separator == kSeparators[i]) return i;
  return kOtherSymbol;
}

}  // namespace

TfrmExportDlg::TfrmExportDlg(TRODirezaBaseComponent& component, const TExportSetupParams& params, QWidget* parent)
    : QDialog(parent), FComponent(component), FParams(params) {
  setObjectName(QStringLiteral("frmExportDlg"));
  setWindowTitle(QStringLiteral("Setup of the data export"));
  const auto text = [&](Integer id) { return ToQString(FComponent.GetLanguageString(id)); };

  rgTableType = new QGroupBox(text(midTableTypeGroup), this);
  rgTableType->setObjectName(QStringLiteral("rgTableType"));
  TableTypes = new QButtonGroup(this);
  auto* types = new QGridLayout(rgTableType);
  types->setVerticalSpacing(2);
  // Only targets whose format is in params.Formats get a button, and each button's id is the
  // target's enum value, so checkedId yields the target directly.
  std::vector<TTableTypeExport> offered;
  for (int n = 0; n < TableTypeCount; ++n)
    if (HasFormat(params.Formats, static_cast<TTableTypeExport>(n))) offered.push_back(static_cast<TTableTypeExport>(n));
  // Two columns, filled top to bottom.
  const int rows = static_cast<int>(offered.size() + 1) / 2;
  for (int i = 0; i < static_cast<int>(offered.size()); ++i) {
    const TTableTypeExport n = offered[static_cast<size_t>(i)];
    auto* item = new QRadioButton(text(midFirstTableType + static_cast<Integer>(n)), rgTableType);
    item->setObjectName(QStringLiteral("rbTableType%1").arg(n));
    // A target that needs an application this machine lacks cannot run.
    item->setEnabled(ExportTargetInstalled(n));
    TableTypes->addButton(item, n);
    // Row is i modulo rows and column is i divided by rows: with five targets rows is 3, so the
    // first three fill column 0 and the last two column 1.
    types->addWidget(item, i % rows, i / rows);
  }
  // The stretch row below the last button keeps the buttons packed at the top.
  types->setRowStretch(rows, 1);

  rgSeparator = new QGroupBox(text(midSeparatorGroup), this);
  rgSeparator->setObjectName(QStringLiteral("rgSeparator"));
  // Starts disabled; TableTypeClick enables it for targets with a text layout.
  rgSeparator->setEnabled(false);
  Separators = new QButtonGroup(this);
  auto* separators = new QGridLayout(rgSeparator);
  separators->setVerticalSpacing(2);
  // Five buttons with ids 0 to kOtherSymbol; the last shares its row with edSymbol.
  for (int i = 0; i <= kOtherSymbol; ++i) {
    auto* item = new QRadioButton(text(midFirstSeparator + i), rgSeparator);
    item->setObjectName(QStringLiteral("rbSeparator%1").arg(i));
    Separators->addButton(item, i);
    separators->addWidget(item, i, 0);
  }
  edSymbol = new QLineEdit(rgSeparator);
  edSymbol->setObjectName(QStringLiteral("edSymbol"));
  edSymbol->setFixedWidth(33);
  separators->addWidget(edSymbol, kOtherSymbol, 1);
  separators->setColumnStretch(2, 1);

  const auto checkBox = [&](Integer id, const char* name) {
    auto* box = new QCheckBox(text(id), this);
    box->setObjectName(QLatin1String(name));
    return box;
  };
  cbAddTitle = checkBox(midAddTitle, "cbAddTitle");
  cbFixed = checkBox(midFixed, "cbFixed");
  cbSelectedRecord = checkBox(midSelectedRecords, "cbSelectedRecord");
  cbBlankIfZero = checkBox(midBlankIfZero, "cbBlankIfZero");
  lblCharacterSet = new QLabel(text(midCharacterSet), this);
  cbCharacterSet = new QComboBox(this);
  cbCharacterSet->setObjectName(QStringLiteral("cbCharacterSet"));
  // Every character set a writer knows, as the wizard offers them; with
  // only the first two a UTF-8 or Unicode export would lose its set here.
  cbCharacterSet->addItems({QStringLiteral("ANSI (Windows)"), QStringLiteral("ASCII (MS_DOS)"),
                            QStringLiteral("EBCDIC (IBM mainframe)"), QStringLiteral("UTF-8"), QStringLiteral("Unicode")});
  lblCharacterSet->setBuddy(cbCharacterSet);

  lblFileName = new QLabel(text(midFileName), this);
  edFileName = new QLineEdit(this);
  edFileName->setObjectName(QStringLiteral("edFileName"));
  lblFileName->setBuddy(edFileName);
  btnOpenDlg = new QPushButton(QStringLiteral("..."), this);
  btnOpenDlg->setObjectName(QStringLiteral("btnOpenDlg"));
  btnOpenDlg->setAutoDefault(false);
  btnOpenDlg->setFixedWidth(28);
  btnOk = new QPushButton(text(midOk), this);
  btnOk->setObjectName(QStringLiteral("btnOk"));
  // OK is the default button but stays disabled until FileNameChange finds a usable name.
  btnOk->setDefault(true);
  btnOk->setEnabled(false);
  btnCancel = new QPushButton(text(midCancel), this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  btnCancel->setAutoDefault(false);

  // The designed arrangement: the targets on the left; the delimiter, the
  // options and the character set on the right; the file and the buttons
  // below.
  auto* right = new QVBoxLayout;
  right->addWidget(rgSeparator);
  for (QCheckBox* box : {cbAddTitle, cbFixed, cbSelectedRecord, cbBlankIfZero}) right->addWidget(box);
  right->addSpacing(8);
  auto* characterSet = new QGridLayout;
  characterSet->setColumnMinimumWidth(0, 16);
  characterSet->addWidget(lblCharacterSet, 0, 1);
  characterSet->addWidget(cbCharacterSet, 1, 1);
  characterSet->setColumnStretch(2, 1);
  right->addLayout(characterSet);
  right->addStretch(1);
  auto* file = new QHBoxLayout;
  file->addWidget(lblFileName);
  file->addWidget(edFileName, 1);
  file->addWidget(btnOpenDlg);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btnOk);
  buttons->addWidget(btnCancel);
  auto* layout = new QGridLayout(this);
  layout->addWidget(rgTableType, 0, 0);
  layout->addLayout(right, 0, 1);
  layout->addLayout(file, 1, 0, 1, 2);
  layout->addLayout(buttons, 2, 0, 1, 2);
  // The dialog's size follows its contents, and the user cannot resize it.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  layout->activate();
  setMinimumSize(419, 305);

  setWindowTitle(text(midSetupCaption));
  strFPrompt = FComponent.GetLanguageString(midOverwrite);
  strTName = u"Table name";
  TitleSaveDlg = FComponent.GetLanguageString(midSaveDialogTitle);
  strAccessTable = params.TableName;

  // The parameters' target is checked if it has a button, otherwise the first offered one; with
  // none offered nothing is checked and SelectedType falls back to 0.
  QAbstractButton* current = TableTypes->button(params.TableType);
  if (current == nullptr && !TableTypes->buttons().isEmpty()) current = TableTypes->buttons().front();
  if (current != nullptr) current->setChecked(true);
  const int separator = SeparatorItem(params.Separator);
  // button() always exists here because SeparatorItem returns only 0 to kOtherSymbol.
  Separators->button(separator)->setChecked(true);
  if (separator == kOtherSymbol && !params.Separator.empty()) edSymbol->setText(ToQString(params.Separator));
  cbAddTitle->setChecked(params.AddTitle);
  cbFixed->setChecked(params.Fixed);
  // Only Origin 1 shows as checked; Result writes back 1 or 0.
  cbSelectedRecord->setChecked(params.Origin == 1);
  cbBlankIfZero->setChecked(params.BlankIfZero);
  // A character set beyond the list leaves nothing selected, and Result then keeps the incoming
  // value.
  cbCharacterSet->setCurrentIndex(params.CharacterSet < cbCharacterSet->count() ? params.CharacterSet : -1);
  edFileName->setText(ToQString(params.FileName));
  // The signals are connected only after loading, so these calls set the initial enabled states
  // that the handlers would otherwise set only on the first click or edit.
  TableTypeClick();
  SeparatorClick();
  FileNameChange();

  connect(TableTypes, &QButtonGroup::idClicked, this, [this] { TableTypeClick(); });
  connect(Separators, &QButtonGroup::idClicked, this, [this] { SeparatorClick(); });
  connect(edFileName, &QLineEdit::textChanged, this, [this] { FileNameChange(); });
  connect(btnOpenDlg, &QPushButton::clicked, this, [this] { OpenDlgClick(); });
  connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// With no checked button checkedId is -1, which falls back to target 0.
TTableTypeExport TfrmExportDlg::SelectedType() const {
  const int id = TableTypes->checkedId();
  return static_cast<TTableTypeExport>(id < 0 ? 0 : id);
}

void TfrmExportDlg::TableTypeClick() {
  const TTableTypeExport n = SelectedType();
  const TExportTarget& target = ExportTarget(n);
  edFileName->setEnabled(!target.Can(tcNoFile));
  btnOpenDlg->setEnabled(!target.Can(tcNoFile));
  rgSeparator->setEnabled(target.Can(tcTextLayout));
  // Paradox and dBase tables have no title row and keep their own code page.
  const bool textual = n > teDBase;
  cbAddTitle->setEnabled(textual);
  lblCharacterSet->setEnabled(textual);
  cbCharacterSet->setEnabled(textual);
  // Re-run because the fixed-width and symbol states depend on whether the separator group was
  // just enabled.
  SeparatorClick();
  // A target without an extension of its own (the clipboard, a database
  // connection) leaves the name as it is.
  const String extension = TSMECustomBaseComponent::GetDefExt(n);
  // Changing the text fires textChanged, which calls FileNameChange once connected; the explicit
  // call below covers the constructor and an unchanged name.
  if (!edFileName->text().isEmpty() && !extension.empty())
    edFileName->setText(ToQString(FileNameForTarget(FromQString(edFileName->text()), n)));
  FileNameChange();
}

void TfrmExportDlg::SeparatorClick() {
  const bool separators = rgSeparator->isEnabled();
  // Fixed width is offered only for teText, and only while the separators are enabled.
  cbFixed->setEnabled(separators && SelectedType() == teText);
  edSymbol->setEnabled(separators && Separators->checkedId() == kOtherSymbol);
}

void TfrmExportDlg::FileNameChange() {
  // The clipboard needs no file, and its file edit cannot be typed into.
  btnOk->setEnabled(!edFileName->text().isEmpty() || TargetCan(SelectedType(), tcNoFile));
}

void TfrmExportDlg::OpenDlgClick() {
  QAbstractButton* item = TableTypes->checkedButton();
  // The filter is the checked button's caption with a bare "*" pattern.
  const String filter = (item != nullptr ? FromQString(item->text()) : String()) + u"|*";
  String fileName = FromQString(edFileName->text());
  // The edit changes only when the dialog returns true.
  if (ZAZOpenSaveFileDialog(this, String(), filter, String(), TitleSaveDlg, fileName, false))
    edFileName->setText(ToQString(fileName));
}

void TfrmExportDlg::accept() {
  const TTableTypeExport n = SelectedType();
  // Access asks for the table name, prefilled with the last one; cancelling the prompt keeps the
  // dialog open, and this target gets no overwrite check.
  if (n == teAccess) {
    bool confirmed = false;
    const QString name =
        QInputDialog::getText(this, ToQString(strTName), ToQString(FComponent.GetLanguageString(midTableName)),
                              QLineEdit::Normal, ToQString(strAccessTable), &confirmed);
    if (!confirmed) return;
    strAccessTable = FromQString(name);
  } else if (!TargetCan(n, tcNoFile)) {
    // For file targets an existing file must be confirmed; declining returns without closing, so
    // another name can be chosen.
    const String fileName = FromQString(edFileName->text());
    if (FileExists(fileName) && !MessageConfirm(this, FromQString(windowTitle()), Format(strFPrompt, {fileName})))
      return;
  }
  QDialog::accept();
}

TExportSetupParams TfrmExportDlg::Result() const {
  // Starts from the incoming parameters so fields this dialog does not show keep their values.
  TExportSetupParams result = FParams;
  result.FileName = FromQString(edFileName->text());
  result.TableName = strAccessTable;
  result.TableType = SelectedType();
  // The combo position is taken as the TCharacterSet value; with nothing selected the incoming set
  // stays.
  if (cbCharacterSet->currentIndex() >= 0) result.CharacterSet = static_cast<TCharacterSet>(cbCharacterSet->currentIndex());
  const int separator = Separators->checkedId();
  if (separator >= 0 && separator < kOtherSymbol) {
    result.Separator = kSeparators[separator];
  } else {
    result.Separator = FromQString(edSymbol->text());
    // An empty typed symbol is stored as a one-character string holding NUL, not as an empty
    // string.
    if (result.Separator.empty()) result.Separator = String(1, u'\0');
  }
  result.AddTitle = cbAddTitle->isChecked();
  result.Fixed = cbFixed->isChecked();
  result.BlankIfZero = cbBlankIfZero->isChecked();
  result.Origin = cbSelectedRecord->isChecked() ? 1 : 0;
  return result;
}

bool ShowExportSetupDialog(TRODirezaBaseComponent& component, TExportSetupParams& params) {
  // Parented to the active window and run modally; params is overwritten only when the dialog is
  // accepted.
  TfrmExportDlg dialog(component, params, QApplication::activeWindow());
  if (dialog.exec() != QDialog::Accepted) return false;
  params = dialog.Result();
  return true;
}
