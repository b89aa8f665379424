/*
 * Copies the caller's choices into a dialog request, shows it through the runtime's hook, and
 * writes the chosen name back only when the dialog succeeds.
 */
#include "export/ExportFileDialog.h"

bool ZAZOpenSaveFileDialog(void* parent, const String& /*defaultExt*/, const String& filter,
                           const String& initialDir, const String& title, String& fileName, bool open) {
  TFileDialogRequest request;
  request.Parent = parent;
  request.Open = open;
  request.Filter = filter;
  request.InitialDir = initialDir;
  request.Title = title;
  request.FileName = fileName;
  if (!ShowFileDialog(request)) return false;
  fileName = request.FileName;
  return true;
}
