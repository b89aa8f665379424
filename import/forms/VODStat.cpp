/*
 * Implements the progress window of an import run: an animation, a status line, a progress bar,
 * six counters, Cancel and Pause buttons, and, after the run, a details panel that can be saved as
 * text. Show lays the window out for a run; Update takes each new status and the counters and
 * redraws only every RefreshInterval, serving input between redraws; SetRange sets the bar.
 * ShowEnded and WaitForClose finish the run. Cancel, the close box and Escape all go through
 * Press, which only sets flags; Pause toggles FPausePressed.
 */
#include "import/forms/VODStat.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

#include "platform/gui/FileCopyAnimation.h"
#include "platform/gui/QtStrings.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FileDialog.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "import/ImportMessages.h"
#include "import/ImportProgress.h"

namespace {

constexpr int LabelHeight = 13;
constexpr int DetailsHeight = 216;

// Labels are right-aligned and LabelHeight pixels tall, so captions line up against their numbers.
QLabel* MakeLabel(QWidget* parent, int left, int top, int width, const QString& text) {
  auto* label = new QLabel(text, parent);
  label->setGeometry(left, top, width, LabelHeight);
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return label;
}

// A caption label and the blue number beside it.
void MakeCounter(QWidget* panel, int left, int top, const QString& caption, QLabel*& captionLabel,
                 QLabel*& numberLabel) {
  captionLabel = MakeLabel(panel, left, top, 65, caption);
  numberLabel = MakeLabel(panel, left + 72, top, 57, QStringLiteral("0"));
  numberLabel->setStyleSheet(QStringLiteral("color: blue"));
}

int Bottom(const QWidget* widget) { return widget->y() + widget->height(); }

// Serves pending input. Drawing code may leave the upper halves of the
// vector registers in use; the import's own code that follows would then
// pay for every SSE instruction (on some processors several times the
// row's cost), so they are cleared before the run goes on.
void ServeInput() {
  QApplication::processEvents();
#if defined(__x86_64__) || defined(__i386__)
  // The processor check runs once, on the first call, and is kept for later calls.
  static const bool avx = __builtin_cpu_supports("avx");
  if (avx) __asm__ __volatile__("vzeroupper" ::: "memory");
#endif
}

}  // namespace

// Widgets are placed for the full layout, with animation and counters. Show moves or hides them
// for the layout chosen. The details panel starts hidden and is moved below the window only when
// it is opened.
TfrmVODProcess::TfrmVODProcess(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint) {
  QFont small = font();
  small.setPixelSize(11);
  setFont(small);
  setFixedSize(442, 130);
  Bevel = new QFrame(this);
  Bevel->setGeometry(0, 0, 442, 130);
  Bevel->setFrameStyle(QFrame::Panel | QFrame::Raised);
  Animate = new TFileCopyAnimation(this);
  Animate->setGeometry(8, 4, 427, 45);
  lblStatus = new QLabel(this);
  lblStatus->setGeometry(8, 56, 339, LabelHeight);
  lblStatus->setWordWrap(true);
  ProgressBar = new QProgressBar(this);
  ProgressBar->setGeometry(10, 70, 337, 10);
  ProgressBar->setTextVisible(false);
  ProgressBar->setRange(0, 100);
  ProgressBar->hide();
  btnCancel = new QPushButton(ToQString(strBtnCancel), this);
  btnCancel->setGeometry(355, 70, 75, 25);
  connect(btnCancel, &QPushButton::clicked, this, &TfrmVODProcess::Press);
  pnlCounters = new QWidget(this);
  pnlCounters->setGeometry(10, 83, 337, 43);
  MakeCounter(pnlCounters, 8, 1, ToQString(strAdded), lblAdded, lblTotalAdded);
  MakeCounter(pnlCounters, 8, 15, ToQString(strUpdated), lblUpdated, lblTotalUpdated);
  MakeCounter(pnlCounters, 8, 29, ToQString(strDeleted), lblDeleted, lblTotalDeleted);
  MakeCounter(pnlCounters, 200, 1, ToQString(strErrors), lblErrors, lblTotalErrors);
  MakeCounter(pnlCounters, 200, 15, ToQString(strProcessed), lblProcessed, lblTotalImported);
  MakeCounter(pnlCounters, 200, 29, ToQString(strSkipped), lblSkipped, lblTotalSkipped);
  btnPause = new QPushButton(ToQString(strBtnPause), this);
  btnPause->setGeometry(355, 100, 75, 25);
  connect(btnPause, &QPushButton::clicked, this, [this] { SetPausePressed(!FPausePressed); });
  btnDetails = new QPushButton(ToQString(strBtnDetails), this);
  btnDetails->setCheckable(true);
  btnDetails->hide();
  connect(btnDetails, &QPushButton::toggled, this, &TfrmVODProcess::SetDetailsOpen);
  pnlDetails = new QWidget(this);
  pnlDetails->setGeometry(0, 0, 442, DetailsHeight);
  pnlDetails->hide();
  memDetails = new QPlainTextEdit(pnlDetails);
  memDetails->setGeometry(10, 0, 422, DetailsHeight - 36);
  memDetails->setReadOnly(true);
  memDetails->setLineWrapMode(QPlainTextEdit::NoWrap);
  btnSaveDetails = new QPushButton(ToQString(strBtnSaveDetails), pnlDetails);
  btnSaveDetails->setGeometry(355, DetailsHeight - 30, 75, 25);
  connect(btnSaveDetails, &QPushButton::clicked, this, &TfrmVODProcess::SaveDetailsAs);
}

// Example: with no counters the height drops from 130 to 88. Without the animation it drops by the
// animation's 45 pixels more, to 43.
void TfrmVODProcess::Show(const TImportProgressLayout& layout) {
  QApplication::processEvents();
  // A control that holds the mouse would keep the new window from getting
  // its clicks.
  if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
  int height = 130;
  if (layout.ShowCounters) {
    QLabel* captions[6] = {lblProcessed, lblErrors, lblAdded, lblUpdated, lblDeleted, lblSkipped};
    // layout.CounterCaptions is read in this order: processed, errors, added, updated, deleted,
    // skipped.
    for (int i = 0; i < 6; ++i) captions[i]->setText(ToQString(layout.CounterCaptions[i]));
  } else {
    height = 88;
    pnlCounters->hide();
    btnPause->hide();
    btnCancel->move(btnCancel->x(), 55);
  }
  setWindowTitle(ToQString(layout.Caption));
  FStatus = layout.Status;
  lblStatus->setText(ToQString(layout.Status));
  btnCancel->setText(ToQString(layout.CancelCaption));
  if (layout.Animate) {
    Animate->Start();
  } else {
    // Without the animation, the status moves to the top and the bar sits just under it. Example:
    // the status spans 4 to 17, so the bar goes to 18, Cancel to 18 + 20 - 25 = 13, the counters
    // to 16 and, below, Pause to 43.
    Animate->hide();
    lblStatus->move(lblStatus->x(), 4);
    ProgressBar->move(ProgressBar->x(), Bottom(lblStatus) + 1);
    btnCancel->move(btnCancel->x(), ProgressBar->y() + 2 * ProgressBar->height() - btnCancel->height());
    pnlCounters->move(pnlCounters->x(), btnCancel->y() + 3);
    height -= Animate->height();
  }
  btnPause->move(btnPause->x(), Bottom(btnCancel) + 5);
  setFixedSize(442, height);
  Bevel->resize(442, height);
  // Centred on the screen, not on whichever window happens to be active.
  if (const QScreen* screen = QApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  show();
  ServeInput();
}

// A range of 0 to 0 hides the bar. While the bar is shown and the last refresh is less than
// RefreshInterval ago, the range is only stored; Refresh applies it later, and the bar stays
// visible.
void TfrmVODProcess::SetRange(Integer minimum, Integer maximum, Integer position) {
  FBarMinimum = minimum;
  FBarMaximum = maximum;
  FBarPosition = position;
  const bool shown = minimum != 0 || maximum != 0;
  if (shown && !ProgressBar->isHidden() && FLastRefresh.isValid() && FLastRefresh.elapsed() < RefreshInterval) {
    FRangePending = true;
    FPending = true;
    return;
  }
  ApplyRange();
  ProgressBar->setVisible(shown);
}

void TfrmVODProcess::ApplyRange() {
  FRangePending = false;
  ProgressBar->setRange(FBarMinimum, FBarMaximum);
  ProgressBar->setValue(FBarPosition);
}

// The counters are always stored, and a changed status refreshes at once. Otherwise the clock is
// read only every CheckEvery calls; when due, the window is redrawn, and otherwise input is served
// once InputInterval has passed. The first call always redraws, as FLastRefresh is not yet valid.
void TfrmVODProcess::Update(const String& status, const TImportCounters& counters) {
  FCounters = counters;
  FPending = true;
  const bool newStatus = status != FStatus;
  if (newStatus) FStatus = status;
  // Reading the clock costs more than a row on some systems: it is read
  // every few updates only.
  if (!newStatus && FLastRefresh.isValid() && ++FUnchecked < CheckEvery) return;
  FUnchecked = 0;
  if (newStatus || !FLastRefresh.isValid() || FLastRefresh.elapsed() >= RefreshInterval) {
    Refresh();
  } else if (FLastInput.elapsed() >= InputInterval) {
    // Cancel and Pause are served more often than the window is drawn.
    ServeInput();
    FLastInput.start();
  }
}

// The bar shows the processed count, and the animation stops once that count reaches the bar's
// maximum. Both timers restart here, so Update measures both intervals from this redraw.
void TfrmVODProcess::Refresh() {
  FPending = false;
  FitStatus(ToQString(FStatus));
  if (FRangePending) ApplyRange();
  ProgressBar->setValue(FCounters.Processed);
  if (Animate->Active() && FCounters.Processed >= ProgressBar->maximum()) Animate->Stop();
  lblTotalImported->setNum(FCounters.Processed);
  lblTotalErrors->setNum(FCounters.Errors);
  lblTotalAdded->setNum(FCounters.Added);
  lblTotalDeleted->setNum(FCounters.Deleted);
  lblTotalUpdated->setNum(FCounters.Updated);
  lblTotalSkipped->setNum(FCounters.Skipped);
  repaint();
  ServeInput();
  FLastRefresh.start();
  FLastInput.start();
}

// Example: a report needing 39 pixels in a 13-pixel label grows it by 26. The bar, buttons,
// counters and panels then all move down by 26, and the window grows by 26.
void TfrmVODProcess::FitStatus(const QString& text) {
  QString shown = text;
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  lblStatus->setText(shown);
  // A one-line status keeps the layout; the end-of-run report may need more.
  if (!shown.contains(QLatin1Char('\n')) && lblStatus->fontMetrics().horizontalAdvance(shown) <= lblStatus->width())
    return;
  const int grow = lblStatus->heightForWidth(lblStatus->width()) - lblStatus->height();
  if (grow <= 0) return;
  // Everything under the status line moves down by what it grows.
  lblStatus->resize(lblStatus->width(), lblStatus->height() + grow);
  for (QWidget* below : {static_cast<QWidget*>(ProgressBar), static_cast<QWidget*>(btnCancel), pnlCounters,
                         static_cast<QWidget*>(btnPause), static_cast<QWidget*>(btnDetails), pnlDetails})
    below->move(below->x(), below->y() + grow);
  setFixedSize(width(), height() + grow);
  Bevel->resize(width(), height());
}

// The same button serves both states; its caption tells which one a press will pick.
void TfrmVODProcess::SetPausePressed(bool value) {
  FPausePressed = value;
  btnPause->setText(ToQString(value ? strBtnContinue : strBtnPause));
}

void TfrmVODProcess::StopAnimation() { Animate->Stop(); }

// The details button takes Pause's place. Without details, only the caption changes and Pause is
// hidden.
void TfrmVODProcess::ShowEnded(const String& caption, const String& details) {
  setWindowTitle(ToQString(caption));
  FPausePressed = false;
  btnPause->hide();
  FDetails = details;
  if (details.empty()) return;
  memDetails->setPlainText(ToQString(details));
  btnDetails->setGeometry(btnPause->geometry());
  btnDetails->show();
}

void TfrmVODProcess::SetDetailsOpen(bool open) {
  if (open == pnlDetails->isVisible()) return;
  if (btnDetails->isChecked() != open) btnDetails->setChecked(open);
  // The panel is added below the current bottom when it opens, and the window grows or shrinks by
  // DetailsHeight.
  const int grow = open ? DetailsHeight : -DetailsHeight;
  if (open) pnlDetails->move(0, height());
  pnlDetails->setVisible(open);
  setFixedSize(width(), height() + grow);
  Bevel->resize(width(), height());
  // A window that grows past the screen's bottom moves up.
  if (const QScreen* screen = QApplication::primaryScreen(); open && screen != nullptr) {
    const QRect room = screen->availableGeometry();
    if (y() + height() > room.bottom()) move(x(), std::max(room.top(), room.bottom() - height()));
  }
}

void TfrmVODProcess::SaveDetails(const String& fileName) const {
  // A line each, ended as a text file on the user's desktop ends them.
  String text;
  // The reserve leaves room for one added CR per 32 characters.
  text.reserve(FDetails.size() + FDetails.size() / 32);
  for (const char16_t c : FDetails) {
    if (c == u'\n') text += u'\r';
    text += c;
  }
  const std::string bytes = StringToUtf8(text);
  // The text is written as UTF-8, and Commit is reached only after the whole buffer is written; a
  // write that throws skips it.
  TSafeFileWriter writer(fileName);
  writer.Stream().WriteBuffer(bytes.data(), static_cast<Int64>(bytes.size()));
  writer.Commit();
}

// A failed save shows an error message and leaves the window open.
void TfrmVODProcess::SaveDetailsAs() {
  TFileDialogRequest request;
  request.Parent = this;
  request.Filter = String(strFormat3) + u"|*.txt|" + strAllFiles;
  request.Title = strSaveDetailsTitle;
  request.FileName = strDetailsFileName;
  request.AddFilterExtension = true;
  if (!ShowFileDialog(request)) return;
  try {
    SaveDetails(request.FileName);
  } catch (const Exception& error) {
    ShowImportMessage(error.Message(), imkError);
  }
}

void TfrmVODProcess::WaitForClose(const String& buttonCaption, bool autoClose) {
  // A redraw skipped by Update's throttling is done first, so the final counters are shown.
  if (FPending) Refresh();
  btnCancel->setText(ToQString(buttonCaption));
  // The run decides whether its end needs reading: a canceled run that
  // added rows waits too, so that the user reads how many.
  if (autoClose || !isVisible()) return;
  // FPressed is cleared here, so a press made during the run does not end the wait at once. The
  // loop ends on a press or once the window is hidden.
  FPressed = false;
  QEventLoop loop;
  while (!FPressed && isVisible()) loop.processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
}

// The title bar's close counts as a press, and the close is accepted, so the window hides and any
// wait ends.
void TfrmVODProcess::closeEvent(QCloseEvent* event) {
  Press();
  event->accept();
}

// Escape counts as a press instead of closing the dialog.
void TfrmVODProcess::reject() { Press(); }

// Sets both flags: FCancelPressed marks a cancel request, and FPressed ends WaitForClose's loop.
void TfrmVODProcess::Press() {
  FCancelPressed = true;
  FPressed = true;
}
