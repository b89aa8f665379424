#include "export/forms/ZAZProcess.h"

#include <algorithm>

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

#include "platform/gui/FileCopyAnimation.h"
#include "platform/gui/QtStrings.h"

TfrmZAZProcess::TfrmZAZProcess(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint) {
  // The run walks its rows while this window serves the event loop: no
  // input may reach another window meanwhile (a click on a grid would move
  // the dataset the run is walking, a key could delete its rows), nor while
  // the closing text waits for its OK.
  setWindowModality(Qt::ApplicationModal);
  setFixedSize(442, 87);
  Bevel = new QFrame(this);
  Bevel->setGeometry(0, 0, 442, 87);
  Bevel->setFrameStyle(QFrame::Panel | QFrame::Raised);
  Animate = new TFileCopyAnimation(this);
  Animate->setGeometry(8, 4, 427, 45);
  lblStatus = new QLabel(this);
  lblStatus->setGeometry(8, 56, 339, 13);
  ProgressBar = new QProgressBar(this);
  ProgressBar->setGeometry(10, 70, 337, 10);
  ProgressBar->setTextVisible(false);
  ProgressBar->setRange(0, 100);
  ProgressBar->hide();
  btnCancel = new QPushButton(this);
  btnCancel->setGeometry(355, 55, 75, 25);
  connect(btnCancel, &QPushButton::clicked, this, &TfrmZAZProcess::Press);
}

void TfrmZAZProcess::Show(const String& caption, const String& status, const String& buttonCaption,
                          Integer minimum, Integer maximum, Integer position) {
  setWindowTitle(ToQString(caption));
  lblStatus->setText(ToQString(status));
  FitStatus();
  btnCancel->setText(ToQString(buttonCaption));
  ProgressBar->setRange(minimum, maximum);
  ProgressBar->setValue(position);
  ProgressBar->setVisible(minimum != 0 || maximum != 0);
  Animate->Start();
  // Centred on the screen, not on whichever window happens to be active.
  if (const QScreen* screen = QApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  // Shown before any event is served: input already queued for the other
  // windows meets the window and goes no further.
  show();
  QApplication::processEvents();
}

Integer TfrmZAZProcess::Maximum() const { return ProgressBar->maximum(); }

Integer TfrmZAZProcess::Position() const { return ProgressBar->value(); }

void TfrmZAZProcess::FitStatus() {
  constexpr int kWidth = 339, kLine = 13;
  const QFontMetrics metrics(lblStatus->font());
  const QString text = lblStatus->text();
  const int extra = metrics.horizontalAdvance(text) <= kWidth
                        ? 0
                        : std::max(0, metrics.boundingRect(QRect(0, 0, kWidth, 100000), Qt::TextWordWrap, text).height() -
                                          kLine);
  if (extra == lblStatus->height() - kLine) return;
  lblStatus->setWordWrap(extra > 0);
  lblStatus->setGeometry(8, 56, kWidth, kLine + extra);
  ProgressBar->setGeometry(10, 70 + extra, 337, 10);
  setFixedSize(442, 87 + extra);
  Bevel->setGeometry(0, 0, 442, 87 + extra);
}

void TfrmZAZProcess::Redraw(const String& status, Integer position) {
  lblStatus->setText(ToQString(status));
  FitStatus();
  ProgressBar->setValue(position);
  repaint();
  QApplication::processEvents();
}

void TfrmZAZProcess::StopAnimation() { Animate->Stop(); }

void TfrmZAZProcess::WaitForClose(const String& buttonCaption) {
  btnCancel->setText(ToQString(buttonCaption));
  FPressed = false;
  if (!isVisible()) return;
  FWaiting = true;
  QEventLoop loop;
  while (!FPressed && isVisible()) loop.processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
  FWaiting = false;
}

void TfrmZAZProcess::closeEvent(QCloseEvent* event) {
  Press();
  // Closed while the run goes on, the window only asks it to stop: it stays
  // to say that the run was canceled and what became of the file.
  if (FWaiting)
    event->accept();
  else
    event->ignore();
}

void TfrmZAZProcess::reject() { Press(); }

void TfrmZAZProcess::Press() {
  FCancelPressed = true;
  FPressed = true;
}
