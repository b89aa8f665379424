// The open and save file dialogs of the export and the import. The dialogs
// belong to the GUI, which installs a handler at start; without one (a run
// from a program without a display) every request answers that no file was
// chosen.
#pragma once

#include <functional>
#include <initializer_list>
#include <vector>

#include "platform/rtl/Types.h"

// The open dialog's options that act here; a set is a bit 1 << option each.
enum TOpenOption {
  ofAllowMultiSelect,    // several files may be chosen
  ofFileMustExist,       // only a file that exists is taken
  ofNoDereferenceLinks,  // a symbolic link is chosen as itself, not its target
  ofForceShowHidden,     // hidden files are listed
};
using TOpenOptions = unsigned;
constexpr TOpenOptions OpenOptionsOf(std::initializer_list<TOpenOption> options) {
  TOpenOptions set = 0;
  for (TOpenOption option : options) set |= 1u << option;
  return set;
}
constexpr bool HasOpenOption(TOpenOptions set, TOpenOption option) { return (set >> option) & 1u; }

// What the dialog shows and, after it was confirmed, the chosen file.
struct TFileDialogRequest {
  void* Parent = nullptr;  // the window that owns the dialog; may be none
  bool Open = false;       // an open dialog (true) or a save dialog (false)
  String Filter;           // pairs of description and patterns: "Text|*.txt|All files|*"
  String InitialDir;
  String Title;
  String FileName;         // the proposed name in, the chosen one out
  int FilterIndex = 1;     // the filter shown first in, the one chosen out (from 1)
  // A save dialog appends the chosen filter's extension ("*.vtd": ".vtd")
  // to a name typed without one.
  bool AddFilterExtension = false;
  // An open dialog's options; the program's own open dialogs take one file
  // that exists.
  TOpenOptions OpenOptions = OpenOptionsOf({ofFileMustExist});
  // Every chosen file, in the dialog's order (FileName is the first).
  std::vector<String> FileNames;
};

// Shows the dialog; true with request.FileName set when a file was chosen,
// false when the user cancelled.
using TFileDialogHandler = std::function<bool(TFileDialogRequest& request)>;

// Installs the GUI's dialog; an empty handler removes it.
void SetFileDialogHandler(TFileDialogHandler handler);
// Whether a dialog is installed.
bool FileDialogAvailable();

// Shows the dialog the request describes. A proposed name that ends in the
// path delimiter names a folder, so "default" is appended to it first. True
// with request.FileName set when a file was chosen; false when the user
// cancelled or no dialog is installed.
bool ShowFileDialog(TFileDialogRequest& request);
