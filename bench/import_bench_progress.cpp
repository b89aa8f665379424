#include "bench/import_bench_progress.h"

#include <cstdlib>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "import/ImportComponent.h"
#include "import/ImportMessages.h"
#include "import/forms/ImportForms.h"
#include "import/forms/VODStat.h"
#include "platform/gui/QtStrings.h"

using namespace SMI;

std::shared_ptr<void> StartProgress(int& argc, char** argv, char**) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  struct TRun {
    QApplication Application;
    // The editor's main window is on the screen before any import starts:
    // the first window's one-time costs (fonts, style, backing store) are
    // paid before the user's click, so the run pays them before its clock
    // too, with a stand-in.
    QLabel Main;
    TRun(int& argc, char** argv) : Application(argc, argv), Main(QStringLiteral("Table")) {}
  };
  auto run = std::make_shared<TRun>(argc, argv);
  InstallImportForms();
  run->Main.resize(800, 600);
  run->Main.show();
  QApplication::processEvents();
  return run;
}

void ShowProgressWindow(TRADerevuBaseComponent& source) {
  source.SetOptions(source.Options() | OptionBit(soExtendedStatistic) | OptionBit(soUseAnimatedControl) |
                    OptionBit(soAutoCloseStatistic));
  source.SetAnimatedStatus(true);
  // The bench stands in for a user who has read the end at once: OK is
  // pressed as soon as the window offers it. A press every half second
  // made the run's end wait up to that long for it, and the time of the
  // same run swung between one and two of those waits.
  auto* press = new QTimer(qApp);
  press->setTimerType(Qt::PreciseTimer);
  QObject::connect(press, &QTimer::timeout, [] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* window = qobject_cast<TfrmVODProcess*>(widget);
      if (window != nullptr && window->isVisible() && window->btnCancel->text() == ToQString(strBtnOk))
        window->btnCancel->click();
    }
  });
  press->start(1);
}
