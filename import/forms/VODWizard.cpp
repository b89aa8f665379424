/*
 * Builds the import wizard dialog and connects it to the host's wizard component. The constructor
 * lays out a header band, a side band, a stack with one page per wizard page and the navigation
 * buttons. Every button, step key and bound widget change runs through Handle, so the step machine
 * works on FState and the widgets then show that state again. Prepare copies the host's style,
 * title, picture and icon onto the form and sizes it. ShowModal starts at the file-type step and
 * returns the step machine's cancel flag. InstallImportWizardForm registers the dialog hooks and
 * the factory that builds this form.
 */
#include "import/forms/VODWizard.h"

#include <algorithm>

#include <QApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "import/ImportMessages.h"
#include "import/forms/ExpressionBuilderForm.h"
#include "import/forms/WizardDialogHooks.h"
#include "import/forms/WizardSideBand.h"
#include "platform/gui/QtStrings.h"
#include "platform/gui/WidgetBinder.h"
#include "platform/gui/WindowFit.h"
#include "platform/gui/WizardKeys.h"

using namespace SMI;

// The column left of the pages: the form's caption in capitals, reading
// upwards, over an orange gradient.
namespace {

// The platform's image of bytes a host gave (a picture's BMP file, an icon
// file); null when it cannot read them.
QPixmap PixmapOf(const std::vector<Byte>& bytes) {
  QPixmap pixmap;
  // Empty bytes skip the load, so the pixmap stays null; bytes the platform cannot read also leave
  // it null, which callers test with isNull.
  if (!bytes.empty()) pixmap.loadFromData(bytes.data(), static_cast<uint>(bytes.size()));
  return pixmap;
}

}  // namespace

namespace {

// This is the size with the side band; Prepare takes TWizardSideBand::BandWidth off the width and
// adds the band's own width back only when the picture is shown.
constexpr int FormWidth = 640;
constexpr int FormHeight = 450;

}  // namespace

// ---------------------------------------------------------------------------
// Construction

TfrmVODWizard::TfrmVODWizard(TSMIWizardDlg* wizard, QWidget* parent)
    : QDialog(parent),
      FWizard(wizard),
      FSteps(FState, wizard),
      FPreview(FState, wizard),
      FBreakEditor(FState) {
  // A user's change: the binding's handler, then the widgets show the state.
  FBinder = new TWidgetBinder(this, [this](const std::function<void()>& handler) {
    // A bound widget's change runs inside Handle, so a throwing handler is shown as an error and
    // the widgets are still redrawn from the state afterwards.
    Handle([&] {
      if (handler) handler();
    });
  });
  QFont font(QStringLiteral("Calibri"));
  font.setPixelSize(12);
  setFont(font);
  setWindowTitle(ToQString(strVODWizardCaption));
  setSizeGripEnabled(true);

  auto* root = new QVBoxLayout(this);
  // No side margins, so the white header band reaches both edges; only the bottom keeps 5 pixels
  // under the buttons.
  root->setContentsMargins(0, 0, 0, 5);
  root->setSpacing(0);

  pnlHeader = new QWidget(this);
  pnlHeader->setAutoFillBackground(true);
  QPalette white = pnlHeader->palette();
  white.setColor(QPalette::Window, Qt::white);
  pnlHeader->setPalette(white);
  auto* headerLayout = new QVBoxLayout(pnlHeader);
  headerLayout->setContentsMargins(15, 8, 15, 8);
  headerLayout->setSpacing(3);
  lblHeaderCaption = new QLabel(pnlHeader);
  QFont bold = lblHeaderCaption->font();
  bold.setBold(true);
  lblHeaderCaption->setFont(bold);
  lblHeaderText = new QLabel(pnlHeader);
  lblHeaderText->setWordWrap(true);
  lblHeaderText->setContentsMargins(15, 0, 0, 0);
  headerLayout->addWidget(lblHeaderCaption);
  headerLayout->addWidget(lblHeaderText);
  root->addWidget(pnlHeader);
  auto* line = new QFrame(this);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  root->addWidget(line);

  auto* body = new QHBoxLayout;
  body->setContentsMargins(0, 0, 5, 0);
  body->setSpacing(10);
  pnlSideBand = new TWizardSideBand(this);
  body->addWidget(pnlSideBand);
  auto* pageColumn = new QVBoxLayout;
  pageColumn->setContentsMargins(0, 8, 0, 0);
  lblStep = new QLabel(this);
  lblStep->setFont(bold);
  lblStepInfo = new QLabel(this);
  lblStepInfo->setWordWrap(true);
  pageColumn->addWidget(lblStep);
  pageColumn->addWidget(lblStepInfo);
  pnlPages = new QStackedWidget(this);
  pageColumn->addWidget(pnlPages, 1);
  body->addLayout(pageColumn, 1);
  root->addLayout(body, 1);

  // The array is filled by page id, so ShowStep can pick a page straight from the page that
  // Buttons() reports; the empty page stands for no page.
  FPageWidgets[wpNone] = new QWidget(pnlPages);
  FPageWidgets[wpCategory] = BuildCategoryPage();
  FPageWidgets[wpStep1] = BuildPage1();
  FPageWidgets[wpStep2] = BuildPage2();
  FPageWidgets[wpStep3] = BuildPage3();
  FPageWidgets[wpStep3XML] = BuildPage3XML();
  FPageWidgets[wpStep3Outlook] = BuildPage3Outlook();
  FPageWidgets[wpStep4] = BuildPage4();
  FPageWidgets[wpStep5Fixed] = BuildPage5();
  FPageWidgets[wpStep6CSV] = BuildPage6();
  FPageWidgets[wpStep7] = BuildPage7();
  FPageWidgets[wpStep8] = BuildPage8();
  FPageWidgets[wpStep9] = BuildPage9();
  for (QWidget* page : FPageWidgets) pnlPages->addWidget(page);

  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(10, 8, 10, 0);
  buttons->setSpacing(0);
  btnSpecifications = new QPushButton(ToQString(strSpecs), this);
  btnFirst = new QPushButton(QStringLiteral("<<"), this);
  btnBack = new QPushButton(ToQString(strBtnBack), this);
  btnNext = new QPushButton(ToQString(strBtnNext), this);
  btnLast = new QPushButton(QStringLiteral(">>"), this);
  btnCancel = new QPushButton(ToQString(strBtnCancel), this);
  for (QPushButton* b : {btnFirst, btnLast}) b->setFixedWidth(32);
  for (QPushButton* b : {btnBack, btnNext, btnCancel}) b->setMinimumWidth(80);
  buttons->addWidget(btnSpecifications);
  buttons->addStretch(1);
  buttons->addWidget(btnFirst);
  buttons->addWidget(btnBack);
  buttons->addSpacing(5);
  buttons->addWidget(btnNext);
  buttons->addWidget(btnLast);
  buttons->addSpacing(12);
  buttons->addWidget(btnCancel);
  root->addLayout(buttons);
  // With auto-default off, Enter does not press whichever button has focus; ShowStep alone chooses
  // the default, Next or Cancel.
  for (QPushButton* b : {btnSpecifications, btnFirst, btnBack, btnNext, btnLast, btnCancel}) b->setAutoDefault(false);
  TBoundState specifications;
  specifications.Visible = [this] { return FState.SpecificationButton.Visible; };
  FBinder->Bind(btnSpecifications, specifications);

  // Navigation goes through Handle so step errors are shown and the page is redrawn; Cancel is
  // left out because CancelClicked may close the dialog.
  connect(btnNext, &QPushButton::clicked, this, [this] { Handle([&] { FSteps.Next(); }); });
  connect(btnBack, &QPushButton::clicked, this, [this] { Handle([&] { FSteps.Back(); }); });
  connect(btnFirst, &QPushButton::clicked, this, [this] { Handle([&] { FSteps.First(); }); });
  connect(btnLast, &QPushButton::clicked, this, [this] { Handle([&] { FSteps.Last(); }); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { CancelClicked(); });
  connect(btnSpecifications, &QPushButton::clicked, this, [this] {
    Handle([&] {
      // Does nothing without a wizard or an installed hook; afterwards the state is reloaded from
      // the component, which the specifications dialog works on.
      if (FWizard == nullptr || !ImportWizardDialogs().ShowSpecifications) return;
      ImportWizardDialogs().ShowSpecifications(*FWizard);
      PropertiesToControls();
    });
  });
  // The hooks must be in place before any step change, since Next and the step keys call into
  // them.
  InstallStepHooks();
  InstallWizardStepKeys(this, TWizardSteps::StepCount, [this](int step) { Handle([&] { FSteps.GoToward(step); }); });
  resize(FormWidth, FormHeight);
}

TfrmVODWizard::~TfrmVODWizard() = default;

// ---------------------------------------------------------------------------
// The form's life

void TfrmVODWizard::Prepare() {
  FState.ShowFileHeader = FWizard->ShowFileHeader;
  // The Windows 2000 style shows the white header band and hides the step labels above the pages;
  // any other style does the reverse.
  const bool band = FWizard->WizardStyle == wsWindows2000;
  pnlHeader->setVisible(band);
  lblStep->setVisible(!band);
  lblStepInfo->setVisible(!band);
  // An empty host title falls back to the default wizard caption.
  setWindowTitle(ToQString(FWizard->Title.empty() ? String(strVODWizardCaption) : FWizard->Title));
  pnlSideBand->setVisible(FWizard->ShowPicture);
  pnlSideBand->SetPicture(FWizard->ShowPicture && !FWizard->Picture().Empty() ? PixmapOf(FWizard->Picture().BmpFile())
                                                                               : QPixmap());
  const QPixmap icon = PixmapOf(FWizard->Icon().Data);
  // Without a readable host icon the application's icon is used.
  setWindowIcon(icon.isNull() ? QApplication::windowIcon() : QIcon(icon));
  PropertiesToControls();
  const int picture = FWizard->ShowPicture ? pnlSideBand->width() : 0;
  // The minimum size is set to this size, so the user can enlarge the form but not shrink it below
  // it.
  resize(FormWidth - TWizardSideBand::BandWidth + picture, FormHeight);
  setMinimumSize(size());
}

void TfrmVODWizard::PropertiesToControls() {
  ::PropertiesToControls(*FWizard, FState);
  RebuildFormatButtons();
  StateToWidgets();
  if (FSteps.CurStep() > 0) ShowStep();
}

void TfrmVODWizard::SetRestrictionToControls() {
  ::SetRestrictionToControls(FWizard->UserAccess(), FState);
  StateToWidgets();
}

void TfrmVODWizard::ControlsToProperties(TRADerevuBaseComponent& component) {
  ::ControlsToProperties(FState, component);
}

bool TfrmVODWizard::ShowModal() {
  // Each run starts at the file-type step, and FClosing is cleared so that reject and closeEvent
  // ask the step machine again; the result is true when the run was cancelled.
  FSteps.SetCurStep(STEP_FILETYPE);
  StateToWidgets();
  ShowStep();
  FClosing = false;
  exec();
  return FSteps.CancelFlag;
}

void TfrmVODWizard::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FState.TextChanged = true;
  // The base handler runs first so the window has its shown geometry before it is moved or sized
  // to fit the screen.
  FitIntoScreen(this);
}

void InstallImportWizardForm() {
  ImportWizardDialogs().ShowSpecifications = [](TSMIWizardDlg& wizard) { wizard.ShowSpecificationDialog(); };
  ImportWizardDialogs().EditExpression = ExecuteExpressionBuilder;
  SetImportWizardFormFactory([](TSMIWizardDlg& wizard) -> std::unique_ptr<IImportWizardForm> {
    // The form's parent is the window active when it is created.
    return std::make_unique<TfrmVODWizard>(&wizard, QApplication::activeWindow());
  });
}
