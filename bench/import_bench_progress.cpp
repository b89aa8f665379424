#include "bench/import_bench_progress.h"

#include <cstdlib>

#include <QApplication>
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
  auto application = std::make_shared<QApplication>(argc, argv);
  InstallImportForms();
  return application;
}

void ShowProgressWindow(TRADerevuBaseComponent& source) {
  source.SetOptions(source.Options() | OptionBit(soExtendedStatistic) | OptionBit(soUseAnimatedControl) |
                    OptionBit(soAutoCloseStatistic));
  source.SetAnimatedStatus(true);
  auto* press = new QTimer(qApp);
  QObject::connect(press, &QTimer::timeout, [] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* window = qobject_cast<TfrmVODProcess*>(widget);
      if (window != nullptr && window->isVisible() && window->btnCancel->text() == ToQString(strBtnOk))
        window->btnCancel->click();
    }
  });
  press->start(500);
}
