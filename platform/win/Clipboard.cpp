/*
 * Keeps the process's one clipboard in a function-local static, creating the in-memory clipboard
 * on the first Clipboard() call. SetClipboard swaps in another and records in Set whether one is
 * installed, which InstalledClipboard reports.
 */
#include "platform/win/Clipboard.h"

namespace {

std::unique_ptr<IClipboard>& Installed() {
  static std::unique_ptr<IClipboard> clipboard;
  return clipboard;
}

// Whether the clipboard in use came through SetClipboard.
bool Set = false;

}  // namespace

IClipboard& Clipboard() {
  auto& installed = Installed();
  if (!installed) installed = std::make_unique<TMemoryClipboard>();
  return *installed;
}

std::unique_ptr<IClipboard> SetClipboard(std::unique_ptr<IClipboard> clipboard) {
  auto previous = std::move(Installed());
  Installed() = std::move(clipboard);
  Set = Installed() != nullptr;
  return previous;
}

IClipboard* InstalledClipboard() { return Set ? Installed().get() : nullptr; }
