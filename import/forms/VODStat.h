// The import's progress window: status line, bar, animation, six counters
// and the Cancel and Pause buttons that the run polls between rows. At the
// end of a run that refused rows it offers their list under Details, which
// opens below the counters and can be saved as a text file.
#pragma once

#include <QDialog>
#include <QElapsedTimer>

#include "import/ImportProgress.h"

class QFrame;
class QLabel;
class QProgressBar;
class QPlainTextEdit;
class QPushButton;
class QWidget;
class TFileCopyAnimation;

class TfrmVODProcess : public QDialog, public IImportProgressWindow {
  Q_OBJECT

 public:
  explicit TfrmVODProcess(QWidget* parent = nullptr);

  void Show(const TImportProgressLayout& layout) override;
  // Shows or hides the bar at once; a new range or position on a bar
  // already shown waits for the next refresh, since the bar repaints
  // itself on each change and a reader that learns its row count as it
  // goes sets it every few rows.
  void SetRange(Integer minimum, Integer maximum, Integer position) override;
  // Keeps the values and shows them at most every RefreshInterval ms (and
  // at once for a new status): a repaint per row would cost far more than
  // the row. Input (Cancel, Pause) is served every InputInterval ms.
  void Update(const String& status, const TImportCounters& counters) override;
  static constexpr qint64 RefreshInterval = 100;
  static constexpr qint64 InputInterval = 20;
  static constexpr int CheckEvery = 32;
  bool PausePressed() const override { return FPausePressed; }
  // Stores the flag; the button reads "C&ontinue" while paused.
  void SetPausePressed(bool value) override;
  bool CancelPressed() const override { return FCancelPressed; }
  void StopAnimation() override;
  // The title becomes the caption, and Pause goes; with details, the
  // Details button takes its place.
  void ShowEnded(const String& caption, const String& details) override;
  void WaitForClose(const String& buttonCaption, bool autoClose) override;

  QProgressBar* ProgressBar;
  QPushButton* btnCancel;
  QFrame* Bevel;
  QLabel* lblStatus;
  QWidget* pnlCounters;
  QLabel* lblProcessed;
  QLabel* lblTotalImported;
  QLabel* lblAdded;
  QLabel* lblTotalAdded;
  QLabel* lblTotalDeleted;
  QLabel* lblDeleted;
  QLabel* lblUpdated;
  QLabel* lblTotalUpdated;
  QLabel* lblErrors;
  QLabel* lblTotalErrors;
  QLabel* lblSkipped;
  QLabel* lblTotalSkipped;
  QPushButton* btnPause;
  TFileCopyAnimation* Animate;
  QPushButton* btnDetails;
  // Under the window while Details is open: the list and its Save button.
  QWidget* pnlDetails;
  QPlainTextEdit* memDetails;
  QPushButton* btnSaveDetails;

  // Opens or closes the details area, the window growing by its height.
  void SetDetailsOpen(bool open);
  // Writes the details to the file, a line each ending in CR LF, in UTF-8;
  // raises when the file cannot be written.
  void SaveDetails(const String& fileName) const;

 protected:
  void closeEvent(QCloseEvent* event) override;
  // Escape answers like the Cancel button.
  void reject() override;

 private:
  void Press();
  // Shows the kept status and counters, repaints and serves input.
  void Refresh();
  // Grows the status line (and the window) to hold every line of the text.
  void FitStatus(const QString& text);
  // Hands the kept range and position to the bar.
  void ApplyRange();
  // Asks for a file and saves the details there; a failure is told.
  void SaveDetailsAs();

  String FStatus;
  TImportCounters FCounters;
  bool FPending = false;
  Integer FBarMinimum = 0;
  Integer FBarMaximum = 0;
  Integer FBarPosition = 0;
  bool FRangePending = false;
  QElapsedTimer FLastRefresh;
  QElapsedTimer FLastInput;
  int FUnchecked = 0;

  String FDetails;
  bool FPausePressed = false;
  bool FCancelPressed = false;
  bool FPressed = false;
};
