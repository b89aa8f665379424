#include "app/MainForm.h"

#include <QAction>
#include <QCloseEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>

#include "controls/ksGrid.h"
#include "app/TransferCommands.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/GridDataController.h"
#include "platform/gui/QtStrings.h"
#include "platform/rtl/CountedText.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/ResourceStrings.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/FileDialog.h"
#include "table/XmlRowset.h"

namespace {

constexpr char16_t DesignedCaption[] = u"Folvane";
constexpr char16_t CaptionSeparator[] = u"  |  ";
// 8-bit string columns wider than this many bytes are narrowed to it; those
// under NarrowStringSize get the narrow width.
constexpr int WideStringWidth = 150;
constexpr int NarrowStringSize = 10;
constexpr int NarrowStringWidth = 30;

// The format of a table file, told by its first bytes as the load tells it.
TCRFileFormat FileFormatOf(const String& fileName) {
  try {
    TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
    Byte head[DetectHeadSize] = {};
    const auto count = stream.Read(head, sizeof head);
    return DetectFileFormat(head, static_cast<size_t>(count));
  } catch (...) {
    return ffVTD;
  }
}

// A caption with its mnemonic ("&Save") as the menu shows it; the hints
// repeat it without the mark.
QString HintOf(QString caption) { return caption.remove(u'&'); }

QAction* AddCommand(QMenu* menu, const QString& caption, TMainForm* form, void (TMainForm::*command)()) {
  QAction* action = menu->addAction(caption);
  action->setToolTip(HintOf(caption));
  action->setStatusTip(HintOf(caption));
  QObject::connect(action, &QAction::triggered, form, [form, command] { Guarded([&] { (form->*command)(); }); });
  return action;
}

constexpr char16_t SaveAsFilter[] = u"VTD table|*.vtd|XML rowset|*.xml";

String LowerExtension(const String& fileName) {
  const QString suffix = QFileInfo(ToQString(fileName)).suffix().toLower();
  return FromQString(suffix);
}

TCRFileFormat SaveAsFormat(const String& fileName, int filterIndex) {
  const String extension = LowerExtension(fileName);
  if (extension == u"xml") return ffXML;
  if (extension == u"vtd") return ffVTD;
  return filterIndex == 2 ? ffXML : ffVTD;
}

// Files the import wizard reads, which a user may try to open here.
bool IsImportExtension(const String& extension) {
  static const QStringList known = {
      QStringLiteral("csv"), QStringLiteral("txt"), QStringLiteral("tab"), QStringLiteral("prn"), QStringLiteral("asc"),
      QStringLiteral("xls"), QStringLiteral("xlsx"), QStringLiteral("xlsm"), QStringLiteral("xlsb"), QStringLiteral("xltx"),
      QStringLiteral("xltm"), QStringLiteral("dbf"), QStringLiteral("slk"), QStringLiteral("dif"), QStringLiteral("wk1"),
      QStringLiteral("wk2"), QStringLiteral("wk3"), QStringLiteral("wk4"), QStringLiteral("wq1"), QStringLiteral("wq2"),
      QStringLiteral("wb3"), QStringLiteral("123"), QStringLiteral("sav"), QStringLiteral("db"), QStringLiteral("mdb"),
      QStringLiteral("accdb")};
  return known.contains(ToQString(extension));
}

// Neither an XML rowset nor a VTD file, whose first two bytes are its
// version (0 to 3): a CSV, a workbook or an empty file.
bool IsTableFile(const String& fileName) {
  try {
    TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
    Byte head[DetectHeadSize] = {};
    const auto count = static_cast<size_t>(stream.Read(head, sizeof head));
    if (count < 5) return false;
    return DetectFileFormat(head, count) == ffXML || (head[1] == 0 && head[0] <= 3);
  } catch (...) {
    return true;  // one that cannot be read says so itself
  }
}

// The rows of a nested rowset that a rowset's rows held, which the grid
// does not show and the table keeps with their rows.
Int64 NestedRowCount(const TVirtualTable& table) {
  const TXmlRowsetKept* kept = table.XmlRowsetKept();
  return kept != nullptr ? kept->NestedRowCount : 0;
}

// Why a file did not open: the reader's reason, or, for a file that is no
// table at all, that and where such a file is read.
String OpenFailureReason(const String& fileName, std::exception_ptr failure) {
  if (IsTableFile(fileName)) return ExceptionText(failure);
  String reason = u"it is not a VTD table or an XML rowset.";
  if (IsImportExtension(LowerExtension(fileName))) {
    reason += u" To read its data into a table, open the table and use Tools > Import data.";
  }
  return reason;
}

// What the error box says of a file that could not be opened, naming the
// file once: a reason that names the whole path already says it alone, and
// one that names the file by its bare name calls it "the file".
String OpenFailureText(const String& fileName, String reason) {
  if (reason.find(fileName) != String::npos) return reason;
  const String bare = fileName.substr(ExtractFilePath(fileName).size());
  for (size_t at = bare.empty() ? String::npos : reason.find(bare); at != String::npos; at = reason.find(bare, at)) {
    reason.replace(at, bare.size(), u"the file");
    at += 8;
  }
  return u"Cannot open \"" + fileName + u"\": " + reason;
}

}  // namespace

TMainForm::TMainForm(const QStringList& params, QWidget* parent)
    : QMainWindow(parent), Fvtd1(std::make_unique<TksVirtualTable>()), Fdata1(std::make_unique<TDataSource>()) {
  setWindowTitle(ToQString(DesignedCaption));
  resize(635, 356);
  QFont font(QStringLiteral("Calibri"));
  font.setPixelSize(12);
  setFont(font);

  Fvtd1->SetName(u"vtd1");
  Fdata1->SetName(u"data1");
  Fdata1->SetDataSet(Fvtd1.get());

  FgVTD = new TkscxGrid(this);
  FgVTD->SetName(u"gVTD");
  FgVTD->Level()->SetName(u"gVTD_Level");
  FgVTD_View = FgVTD->CreateView();
  FgVTD_View->SetName(u"gVTD_View");
  FgVTD_View->SetNavigatorVisible(true);
  FgVTD_View->SetMultiSelect(true);
  FgVTD_View->DataController()->SetDataSource(Fdata1.get());
  FgVTD_View->OnCustomDrawCell = [this](TcxGridDBTableView* sender, TcxCanvas& canvas,
                                        const TcxGridTableDataCellViewInfo& info,
                                        bool& done) { gVTD_ViewCustomDrawCell(sender, canvas, info, done); };
  FgVTD_View->OnDeletingNote = [this](const std::vector<int>& rows) { return DeletingNote(rows); };
  setCentralWidget(FgVTD);
  CreateMenus();
  FormCreate(params);
}

TMainForm::~TMainForm() {
  // The grid is freed with the widgets, after the table and its source.
  FgVTD_View->DataController()->SetDataSource(nullptr);
}

void TMainForm::CreateMenus() {
  // Alt with the marked letter opens a menu (Alt+F, Alt+T) and picks an item.
  barFile = menuBar()->addMenu(QStringLiteral("&File"));
  mnuOpen = AddCommand(barFile, QStringLiteral("&Open file"), this, &TMainForm::mnuOpenClick);
  mnuOpen->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
  mnuOpenComposed =
      AddCommand(barFile, QStringLiteral("Open from &composed file"), this, &TMainForm::mnuOpenComposedClick);
  mnuOpenComposed->setVisible(false);
  mnuSave = AddCommand(barFile, QStringLiteral("&Save"), this, &TMainForm::mnuSaveClick);
  mnuSaveAs = AddCommand(barFile, QStringLiteral("Save &as"), this, &TMainForm::mnuSaveAsClick);
  barFile->addSeparator();
  mnuClose = AddCommand(barFile, QStringLiteral("&Close"), this, &TMainForm::mnuCloseClick);

  barTools = menuBar()->addMenu(QStringLiteral("&Tools"));
  mnuExport = AddCommand(barTools, QStringLiteral("&Export data"), this, &TMainForm::mnuExportClick);
  mnuImport = AddCommand(barTools, QStringLiteral("&Import data"), this, &TMainForm::mnuImportClick);
  barTools->addSeparator();
  cxBarColorNulls = barTools->addAction(QStringLiteral("Show &Null values in Color"));
  cxBarColorNulls->setToolTip(HintOf(cxBarColorNulls->text()));
  cxBarColorNulls->setCheckable(true);
  cxBarColorNulls->setChecked(true);
  connect(cxBarColorNulls, &QAction::toggled, this,
          [this] { Guarded([&] { cxBarColorNullsPropertiesEditValueChanged(); }); });
}

void TMainForm::FormCreate(const QStringList& params) {
  FNullColor = RGBToColor(245, 222, 179);
  FcOrgCaption = FromQString(windowTitle());
  // A file that fails to open is reported; the window opens all the same.
  if (params.size() == 1) Guarded([&] { LoadFromFile(FromQString(params.front())); });
}

String TMainForm::Caption() const { return FromQString(windowTitle()); }

void TMainForm::CommitEditing() { FgVTD_View->PostEditing(); }

void TMainForm::LoadFromFile(const String& fileName) {
  CommitEditing();
  TellInterruptedSaves(fileName);
  FFileName = fileName;
  try {
    TcxGridDataController* controller = FgVTD_View->DataController();
    controller->SetDataSource(nullptr);
    Fvtd1->Clear();
    Fvtd1->Close();
    // The grid keeps no columns of a table that is gone.
    FgVTD_View->ClearItems();
    Fvtd1->LoadFromFile(fileName, true, true);
    Fvtd1->Open();
    FgVTD_View->BeginUpdate();
    try {
      FgVTD_View->ClearItems();
      for (TField* field : Fvtd1->Fields()) {
        TcxGridDBColumn* column = FgVTD_View->CreateColumn();
        column->DataBinding().SetFieldName(field->FieldName());
        column->SetName(u"vtd" + field->FieldName());
        if (field->DataType() == ftString) {
          const int dataSize = field->Size() + 1;
          if (dataSize > WideStringWidth) {
            column->SetWidth(WideStringWidth);
          } else if (dataSize < NarrowStringSize) {
            column->SetWidth(NarrowStringWidth);
          }
        }
      }
    } catch (...) {
      FgVTD_View->EndUpdate();
      throw;
    }
    FgVTD_View->EndUpdate();
    controller->SetDataSource(Fdata1.get());
  } catch (...) {
    // "Save" must never write what was read of a file that failed to load
    // over that file, and the caption names no file.
    FFileName.clear();
    setWindowTitle(ToQString(FcOrgCaption));
    MarkSaved();
    throw Exception(OpenFailureText(fileName, OpenFailureReason(fileName, std::current_exception())));
  }
  FFileFormat = FileFormatOf(fileName);
  MarkSaved();
  setWindowTitle(ToQString(FcOrgCaption + CaptionSeparator + fileName));
  if (const Int64 nested = NestedRowCount(*Fvtd1); nested > 0) {
    ShowInformationMessage(
        this, Format(CountedForm(TTextLanguage::English,
                                 u"\"%s\" holds %d nested row inside its rows, which the grid does not show. It stays "
                                 u"with its row and is saved with it in an XML rowset; a VTD file cannot hold it.|"
                                 u"\"%s\" holds %d nested rows inside its rows, which the grid does not show. They "
                                 u"stay with their rows and are saved with them in an XML rowset; a VTD file cannot "
                                 u"hold them.",
                                 nested),
                     {fileName, nested}));
  }
}

String TMainForm::DeletingNote(const std::vector<int>& rows) {
  Int64 nested = 0;
  if (rows.size() == 1 && rows.front() == FgVTD_View->DataController()->FocusedRow()) {
    nested = Fvtd1->ActiveNestedRowCount();
  } else if (!IsEditState(Fvtd1->State())) {
    // The grid's rows are the table's record numbers, from 0.
    const TBookmark back = Fvtd1->GetBookmark();
    Fvtd1->DisableControls();
    TScopeExit restore([&] {
      Fvtd1->GotoBookmark(back);
      Fvtd1->EnableControls();
    });
    for (int row : rows) {
      Fvtd1->SetRecNo(row + 1);
      if (Fvtd1->RecNo() == row + 1) nested += Fvtd1->ActiveNestedRowCount();
    }
  }
  if (nested == 0) return String();
  // In the language of the grid's question the sentence is added to.
  const bool one = rows.size() == 1;
  const TTextLanguage language = ResourceLanguage();
  const bool slovene = language == TTextLanguage::Slovene;
  const char16_t* forms =
      slovene ? (one ? u"Z zapisom bo izbrisana tudi njegova %d vgnezdena vrstica.|"
                       u"Z zapisom bosta izbrisani tudi njegovi %d vgnezdeni vrstici.|"
                       u"Z zapisom bodo izbrisane tudi njegove %d vgnezdene vrstice.|"
                       u"Z zapisom bo izbrisanih tudi njegovih %d vgnezdenih vrstic."
                     : u"Z zapisi bo izbrisana tudi njihova %d vgnezdena vrstica.|"
                       u"Z zapisi bosta izbrisani tudi njihovi %d vgnezdeni vrstici.|"
                       u"Z zapisi bodo izbrisane tudi njihove %d vgnezdene vrstice.|"
                       u"Z zapisi bo izbrisanih tudi njihovih %d vgnezdenih vrstic.")
              : (one ? u"Its %d nested row is deleted with it.|Its %d nested rows are deleted with it."
                     : u"Their %d nested row is deleted with them.|Their %d nested rows are deleted with them.");
  return Format(CountedForm(language, forms, nested), {nested});
}

void TMainForm::MarkSaved() { FSavedChangeCount = Fvtd1->ChangeCount(); }

void TMainForm::SaveTelling(const String& fileName, const std::function<void()>& save) {
  // What earlier saves kept is told after this one, which retires the
  // copies it makes needless: a note never names a copy that is gone.
  try {
    save();
  } catch (...) {
    TellInterruptedSaves(fileName);
    throw;
  }
  TellInterruptedSaves(fileName);
}

void TMainForm::TellInterruptedSaves(const String& fileName) {
  for (const TSafeFileWriter::TKeptCopy& copy : TSafeFileWriter::InterruptedSaveCopies(fileName)) {
    if (!FToldCopies.insert(copy.FileName).second) continue;
    ShowInformationMessage(this, TSafeFileWriter::KeptCopyNote(fileName, copy));
  }
}

bool TMainForm::HasUnsavedChanges() const {
  if (!Fvtd1->Active()) return false;
  // A record still being edited counts once a field of it was changed.
  const bool editing = IsEditState(Fvtd1->State());
  return Fvtd1->ChangeCount() != FSavedChangeCount || (editing && Fvtd1->Modified());
}

bool TMainForm::ConfirmDiscardChanges() {
  if (!HasUnsavedChanges()) return true;
  const String name = FFileName.empty() ? String(u"the table") : u"\"" + FFileName + u"\"";
  const std::optional<bool> answer = MessageQuestion(this, u"Save changes to " + name + u"?");
  if (!answer) return false;
  if (!*answer) return true;
  if (FFileName.empty()) {
    mnuSaveAsClick();
  } else {
    mnuSaveClick();
  }
  return !HasUnsavedChanges();
}

void TMainForm::mnuOpenClick() {
  CommitEditing();
  if (!ConfirmDiscardChanges()) return;
  TFileDialogRequest request;
  request.Parent = this;
  request.Open = true;
  if (ShowFileDialog(request)) LoadFromFile(request.FileName);
}

void TMainForm::mnuSaveClick() {
  if (!Fvtd1->Active() || FFileName.empty()) return;
  CommitEditing();
  // A table opened from an XML rowset is saved as one: its readers know
  // no VTD.
  SaveTelling(FFileName, [&] {
    if (FFileFormat == ffXML) {
      Fvtd1->SaveToXML(FFileName);
    } else {
      Fvtd1->SaveToFile(FFileName, true, false);
    }
  });
  MarkSaved();
}

void TMainForm::mnuSaveAsClick() {
  if (!Fvtd1->Active()) return;
  CommitEditing();
  TFileDialogRequest request;
  request.Parent = this;
  request.Open = false;
  request.Filter = SaveAsFilter;
  request.FilterIndex = FFileFormat == ffXML ? 2 : 1;
  request.AddFilterExtension = true;
  if (!FFileName.empty()) request.InitialDir = ExtractFilePath(FFileName);
  if (!ShowFileDialog(request)) return;
  // The name's own extension tells the format; a name without a known one
  // is written in the type chosen in the dialog.
  const TCRFileFormat format = SaveAsFormat(request.FileName, request.FilterIndex);
  if (const Int64 nested = NestedRowCount(*Fvtd1); format == ffVTD && nested > 0) {
    const String question =
        Format(CountedForm(TTextLanguage::English,
                           u"A VTD file cannot hold the %d nested row inside the table's rows: \"%s\" would have the "
                           u"table's rows without it. Save it all the same?|"
                           u"A VTD file cannot hold the %d nested rows inside the table's rows: \"%s\" would have the "
                           u"table's rows without them. Save it all the same?",
                           nested),
               {nested, request.FileName});
    if (!MessageConfirm(this, FcOrgCaption, question)) return;
  }
  SaveTelling(request.FileName, [&] {
    if (format == ffXML) {
      Fvtd1->SaveToXML(request.FileName);
    } else {
      Fvtd1->SaveToFile(request.FileName, true, false);
    }
  });
  // With no file of its own, the table's rows are safe in the one saved.
  if (FFileName.empty()) MarkSaved();
}

// The wizards report their own failures; one that leaves them reaches the
// command's error box.
void TMainForm::mnuExportClick() {
  CommitEditing();
  if (!Fvtd1->Active()) return;
  // The grid's rows are the table's record numbers, from 0: the same rows a
  // delete would take.
  std::vector<int> selected = FgVTD_View->ChosenRows();
  if (selected.size() == 1 && selected.front() == Fvtd1->RecNo() - 1) selected.clear();
  RunExportWizard(*Fvtd1, FFileName, selected);
}

void TMainForm::mnuImportClick() {
  CommitEditing();
  RunImportWizard(*Fvtd1);
}

void TMainForm::mnuCloseClick() { close(); }

void TMainForm::closeEvent(QCloseEvent* event) {
  // The last typed value reaches the table even as the window goes; a value
  // the table refuses is reported and the window closes all the same.
  Guarded([&] { CommitEditing(); });
  bool mayClose = true;
  if (!Guarded([&] { mayClose = ConfirmDiscardChanges(); })) mayClose = false;
  if (!mayClose) {
    event->ignore();
    return;
  }
  QMainWindow::closeEvent(event);
}

void TMainForm::cxBarColorNullsPropertiesEditValueChanged() { FgVTD_View->Invalidate(); }

void TMainForm::gVTD_ViewCustomDrawCell(TcxGridDBTableView*, TcxCanvas& canvas,
                                        const TcxGridTableDataCellViewInfo& viewInfo, bool&) {
  if (cxBarColorNulls->isChecked() && viewInfo.Value.IsNull()) canvas.Brush.Color = FNullColor;
}
