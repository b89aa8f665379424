/*
 * Names the application, then gives the export's and import's specification files one callback
 * that reads the name anew at each call.
 */
#include "app/ApplicationTitle.h"

#include <QApplication>

#include "export/ExportSpecification.h"
#include "import/SpecificationFiles.h"
#include "platform/gui/QtStrings.h"

void InstallApplicationTitle() {
  QApplication::setApplicationName(QStringLiteral("Folvane"));
  const auto title = [] { return FromQString(QApplication::applicationName()); };
  SetZAZAppTitleProc(title);
  SetSpecificationAppTitleProc(title);
}
