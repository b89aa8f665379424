/*
 * Fills a platform file-dialog request from the caller's name and options, shows it, and turns the
 * result back into the one string the caller passed: a comma-joined list when opening, or a name
 * with an extension added when saving.
 */
#include "runtime/ksDialogs.h"

#include "platform/rtl/FileDialog.h"

namespace {

// True only when a dot appears after the last "/", so "dir.v1/report" counts as having none and
// gets the extension.
bool HasExtension(StringView name) {
  const size_t dot = name.find_last_of(u'.');
  return dot != StringView::npos && name.find_first_of(u"/", dot) == StringView::npos;
}

}  // namespace

bool TksDialogs::OpenFile(String& fileName, const TksFileOpenOptions& options) {
  TFileDialogRequest request;
  request.Open = true;
  request.Filter = options.Filter;
  request.InitialDir = options.InitialDir;
  request.FileName = fileName;
  request.OpenOptions = options.OpenOptions;
  if (!ShowFileDialog(request)) return false;
  // A dialog that reports no list chose the one file it names.
  if (request.FileNames.empty()) request.FileNames.push_back(request.FileName);
  fileName.clear();
  for (const String& file : request.FileNames) {
    if (!fileName.empty()) fileName.push_back(u',');
    for (char16_t c : file)
      if (c != u'"') fileName.push_back(c);
  }
  return true;
}

bool TksDialogs::Save(String& fileName, StringView extension) {
  TFileDialogRequest request;
  request.FileName = fileName;
  if (!ShowFileDialog(request)) {
    fileName.clear();
    return false;
  }
  fileName = request.FileName;
  // With extension "txt", "report" becomes "report.txt"; with ".txt" no second dot is added.
  if (!extension.empty() && !HasExtension(fileName)) {
    if (extension.front() != u'.') fileName.push_back(u'.');
    fileName.append(extension);
  }
  return true;
}
