/*
 * Builds the wizard form's fixed frame: a white description band, a side strip with the host's
 * picture or a drawn gradient, a stack of the ten pages and the navigation buttons. Each
 * caption-bearing widget is tied to its control in FControls through Bind. A user's change goes
 * through the binder's callback, which runs the binding's handler and then Changed. Button
 * commands and step keys run inside Guarded, so an error from a command is reported there.
 */
#include "export/forms/ZAZWizard.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <cmath>

#include "export/forms/ZAZWizardWidgets.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/WidgetBinder.h"
#include "platform/gui/WizardKeys.h"

// ---------------------------------------------------------------------------
// Building

TfrmZAZWizard::TfrmZAZWizard(TSMEWizardDlg& wizard, QWidget* parent) : QDialog(parent), FWizard(wizard) {
  // A user's change: the binding's handler, then the rules and the widgets.
  FBinder = new TWidgetBinder(this, [this](const std::function<void()>& handler) {
    // Changed runs after the handler even when the handler threw, so the rules and widgets are
    // brought up to date in either case.
    Guarded([&] {
      if (handler) handler();
    });
    Changed();
  });
  setObjectName(QStringLiteral("frmZAZWizard"));
  setModal(true);
  resize(560, 430);
  QFont font(QStringLiteral("Calibri"));
  font.setPointSize(9);
  setFont(font);

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 8);
  root->setSpacing(0);

  // The description band (one style) or the step line (the other).
  FBand = new QWidget(this);
  FBand->setObjectName(QStringLiteral("pnlDescription"));
  FBand->setAutoFillBackground(true);
  QPalette band = FBand->palette();
  band.setColor(QPalette::Window, Qt::white);
  band.setColor(QPalette::WindowText, Qt::black);
  FBand->setPalette(band);
  auto* bandLayout = new QVBoxLayout(FBand);
  bandLayout->setContentsMargins(14, 8, 14, 8);
  bandLayout->setSpacing(2);
  auto* lblCaption = new QLabel(FBand);
  QFont bold = lblCaption->font();
  bold.setBold(true);
  lblCaption->setFont(bold);
  auto* lblDescription = new QLabel(FBand);
  lblDescription->setWordWrap(true);
  lblDescription->setContentsMargins(12, 0, 0, 0);
  bandLayout->addWidget(lblCaption);
  bandLayout->addWidget(lblDescription);
  root->addWidget(FBand);
  auto* bandLine = new QFrame(this);
  bandLine->setFrameShape(QFrame::HLine);
  bandLine->setFrameShadow(QFrame::Sunken);
  root->addWidget(bandLine);

  auto* middle = new QHBoxLayout;
  middle->setContentsMargins(0, 0, 5, 0);
  middle->setSpacing(8);
  auto* logo = new TPaintBox(this);
  logo->setObjectName(QStringLiteral("pbLogo"));
  // A host's picture takes the strip's place, as wide as it is.
  QPixmap picture;
  // The picture arrives as BMP file bytes; if they cannot be decoded, the pixmap stays null and
  // the 34-pixel strip is drawn instead.
  if (!FWizard.Picture().Empty()) {
    const std::vector<Byte> bmp = FWizard.Picture().BmpFile();
    picture.loadFromData(bmp.data(), static_cast<uint>(bmp.size()));
  }
  logo->setFixedWidth(picture.isNull() ? 34 : picture.width());
  // The form widens by what the picture adds over the strip: a picture 120 pixels wide gives 560 -
  // 34 + 120 = 646.
  if (!picture.isNull()) resize(width() - 34 + picture.width(), height());
  // An icon that fails to load leaves the window icon unchanged.
  if (!FWizard.Icon().Empty()) {
    QPixmap icon;
    if (icon.loadFromData(FWizard.Icon().Data.data(), static_cast<uint>(FWizard.Icon().Data.size())))
      setWindowIcon(QIcon(icon));
  }
  // The picture is captured by value, so the paint handler keeps it after the constructor returns.
  logo->OnPaint = [this, picture](QPainter& p, const QRect& r) {
    if (!picture.isNull()) {
      p.drawPixmap(0, 0, picture);
      return;
    }
    // A vertical gradient in 255 bands, and the caption upwards in white.
    const QColor top = ToQColor(0x0094FF), bottom = ToQColor(0x0168FF);
    const int h = r.height();
    for (int n = 0; n < 255; ++n) {
      const auto mix = [n](int a, int b) { return a + static_cast<int>(std::lround((b - a) * n / 254.0)); };
      // Band n covers rows n*h/256 to (n+1)*h/256, widened by one pixel above so rounding leaves
      // no gaps. With h = 256, band 10 fills rows 9 to 11, and its colour is top mixed with bottom
      // by 10/254.
      const int y0 = static_cast<int>(std::lround(n * h / 256.0)) - 1;
      const int y1 = static_cast<int>(std::lround((n + 1) * h / 256.0));
      p.fillRect(0, y0, r.width(), y1 - y0 + 1,
                 QColor(mix(top.red(), bottom.red()), mix(top.green(), bottom.green()), mix(top.blue(), bottom.blue())));
    }
    // The 255 bands stop at 255/256 of the height, and this fills the rest in the bottom colour:
    // from row 397 when h is 400.
    p.fillRect(0, static_cast<int>(std::lround(255 * h / 256.0)) - 1, r.width(), h, bottom);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(16);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.save();
    // The origin moves to the strip's bottom, about centred across its width, and the -90 degree
    // rotation makes the title run upwards. The two leading spaces keep it off the bottom edge.
    p.translate(r.width() / 2 + QFontMetrics(font).ascent() / 2 - 2, h - 6);
    p.rotate(-90);
    p.drawText(0, 0, QStringLiteral("  ") + windowTitle().toUpper());
    p.restore();
  };
  FLogo = logo;
  middle->addWidget(logo);

  auto* content = new QVBoxLayout;
  content->setContentsMargins(0, 6, 0, 6);
  auto* stepLine = new QHBoxLayout;
  auto* lblStep = new QLabel(this);
  lblStep->setFont(bold);
  auto* lblStepInfo = new QLabel(this);
  lblStepInfo->setWordWrap(true);
  stepLine->addWidget(lblStep);
  stepLine->addWidget(lblStepInfo, 1);
  content->addLayout(stepLine);
  FPages = new QStackedWidget(this);
  FPages->setObjectName(QStringLiteral("nbPages"));
  // The pages are stacked in this order, which fixes each page's index in FPages.
  FPages->addWidget(BuildTargetPage());
  FPages->addWidget(BuildOriginPage());
  FPages->addWidget(BuildTextPage());
  FPages->addWidget(BuildSQLPage());
  FPages->addWidget(BuildFormatsPage());
  FPages->addWidget(BuildColumnsPage());
  FPages->addWidget(BuildHeaderFooterPage());
  FPages->addWidget(BuildPageSetupPage());
  FPages->addWidget(BuildLayoutPage());
  FPages->addWidget(BuildFileNamePage());
  content->addWidget(FPages, 1);
  middle->addLayout(content, 1);
  root->addLayout(middle, 1);

  auto* line = new QFrame(this);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  root->addWidget(line);
  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(10, 8, 10, 0);
  auto* btnSpecs = new QPushButton(this);
  auto* btnFirst = new QPushButton(this);
  auto* btnPrev = new QPushButton(this);
  auto* btnNext = new QPushButton(this);
  auto* btnLast = new QPushButton(this);
  auto* btnCancel = new QPushButton(this);
  btnFirst->setFixedWidth(32);
  btnLast->setFixedWidth(32);
  buttons->addWidget(btnSpecs);
  buttons->addStretch(1);
  buttons->addWidget(btnFirst);
  buttons->addWidget(btnPrev);
  buttons->addSpacing(-1);
  buttons->addWidget(btnNext);
  buttons->addWidget(btnLast);
  buttons->addSpacing(12);
  buttons->addWidget(btnCancel);
  root->addLayout(buttons);
  // No button becomes the default on focus, so Enter alone does not trigger any command.
  for (QPushButton* b : {btnSpecs, btnFirst, btnPrev, btnNext, btnLast, btnCancel}) b->setAutoDefault(false);

  TZAZWizardControls& c = FControls;
  Bind(c.lblCaption, lblCaption, "lblCaption");
  Bind(c.lblDescription, lblDescription, "lblDescription");
  Bind(c.lblStep, lblStep, "lblStep");
  Bind(c.lblStepInfo, lblStepInfo, "lblStepInfo");
  Bind(c.btnSpecs, btnSpecs, "btnSpecs");
  Bind(c.btnFirst, btnFirst, "btnFirst");
  Bind(c.btnPrev, btnPrev, "btnPrev");
  Bind(c.btnNext, btnNext, "btnNext");
  Bind(c.btnLast, btnLast, "btnLast");
  Bind(c.btnCancel, btnCancel, "btnCancel");
  connect(btnSpecs, &QPushButton::clicked, this, [this] { Guarded([&] { btnSpecsClick(); }); });
  connect(btnFirst, &QPushButton::clicked, this, [this] { Guarded([&] { btnFirstClick(); }); });
  connect(btnPrev, &QPushButton::clicked, this, [this] { Guarded([&] { btnPrevClick(); }); });
  connect(btnNext, &QPushButton::clicked, this, [this] { Guarded([&] { btnNextClick(); }); });
  connect(btnLast, &QPushButton::clicked, this, [this] { Guarded([&] { btnLastClick(); }); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { Guarded([&] { btnCancelClick(); }); });
  // Alt with a step's digit reaches GoToStep for steps up to WizardStepCount, guarded like the
  // buttons.
  InstallWizardStepKeys(this, WizardStepCount, [this](int step) { Guarded([&] { GoToStep(step); }); });
}

TfrmZAZWizard::~TfrmZAZWizard() = default;

std::unique_ptr<IZAZWizardForm> CreateZAZWizardForm(TSMEWizardDlg& wizard) {
  // The form's parent is the window that is active when the wizard creates it.
  return std::make_unique<TfrmZAZWizard>(wizard, QApplication::activeWindow());
}
