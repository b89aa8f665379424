#include "platform/gui/FileDialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QRegularExpression>
#include <QTreeView>
#include <QStringList>

#include "platform/gui/QtStrings.h"
#include "platform/rtl/FileDialog.h"

// "Text|*.txt|All files|*" becomes "Text (*.txt);;All files (*)"; a caption
// that already ends with its patterns in parentheses is kept as it is.
QString QtFilter(const String& filter) {
  const QStringList parts = ToQString(filter).split(u'|');
  QStringList out;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString patterns = parts[i + 1];
    patterns.replace(u';', u' ');
    const QString suffix = QStringLiteral("(%1)").arg(patterns);
    out << (parts[i].endsWith(suffix) ? parts[i] : QStringLiteral("%1 %2").arg(parts[i], suffix));
  }
  return out.join(QStringLiteral(";;"));
}

namespace {

void FitFileColumns(QFileDialog& dialog) {
  for (QTreeView* view : dialog.findChildren<QTreeView*>()) {
    QHeaderView* header = view->header();
    if (header->count() < 2) continue;
    header->setStretchLastSection(false);
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
  }
}

bool ShowQtFileDialog(TFileDialogRequest& request) {
  QWidget* parent = static_cast<QWidget*>(request.Parent);
  QString dir = ToQString(request.InitialDir);
  if (!request.FileName.empty()) dir = ToQString(request.FileName);
  const QString filter = QtFilter(request.Filter);
  const QString title = ToQString(request.Title);
  // The open dialog takes what its options allow; the save dialog asks
  // before it overwrites.
  QFileDialog dialog(parent, title, dir, filter);
  dialog.setAcceptMode(request.Open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
  if (!request.Open) {
    dialog.setFileMode(QFileDialog::AnyFile);
  } else if (HasOpenOption(request.OpenOptions, ofAllowMultiSelect)) {
    dialog.setFileMode(QFileDialog::ExistingFiles);
  } else {
    dialog.setFileMode(HasOpenOption(request.OpenOptions, ofFileMustExist) ? QFileDialog::ExistingFile
                                                                           : QFileDialog::AnyFile);
  }
  if (request.Open && HasOpenOption(request.OpenOptions, ofNoDereferenceLinks))
    dialog.setOption(QFileDialog::DontResolveSymlinks);
  if (request.Open && HasOpenOption(request.OpenOptions, ofForceShowHidden))
    dialog.setFilter(dialog.filter() | QDir::Hidden);
  // Where the dialog is Qt's own (no desktop dialog), its detail columns fit
  // their sizes, types and dates, and the name takes the rest; its widgets
  // exist once it is shown.
  QMetaObject::invokeMethod(
      &dialog, [&dialog] { FitFileColumns(dialog); }, Qt::QueuedConnection);
  const QStringList filters = dialog.nameFilters();
  if (request.FilterIndex >= 1 && request.FilterIndex <= filters.size()) {
    dialog.selectNameFilter(filters[request.FilterIndex - 1]);
  }
  if (request.AddFilterExtension) {
    // "VTD table (*.vtd)" gives "vtd"; a filter of several patterns or a
    // wildcard extension adds none.
    auto suffixOf = [](const QString& filter) {
      const QRegularExpression one(QStringLiteral("\\(\\*\\.([^*?() ]+)\\)$"));
      const QRegularExpressionMatch match = one.match(filter);
      return match.hasMatch() ? match.captured(1) : QString();
    };
    dialog.setDefaultSuffix(suffixOf(dialog.selectedNameFilter()));
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                     [&dialog, suffixOf](const QString& filter) { dialog.setDefaultSuffix(suffixOf(filter)); });
  }
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  request.FilterIndex = static_cast<int>(filters.indexOf(dialog.selectedNameFilter())) + 1;
  const QString chosen = dialog.selectedFiles().constFirst();
  if (chosen.isEmpty()) return false;
  request.FileName = FromQString(chosen);
  request.FileNames.clear();
  for (const QString& file : dialog.selectedFiles()) request.FileNames.push_back(FromQString(file));
  return true;
}

}  // namespace

void InstallQtFileDialogs() { SetFileDialogHandler(ShowQtFileDialog); }
