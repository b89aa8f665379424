#include "platform/rtl/SpecificationSave.h"

#include <span>

#include "platform/rtl/FileUtils.h"
#include "platform/rtl/ByteReader.h"

void SaveSpecificationFile(TSpecificationSave save) {
  String spec = save.SpecName;
  String file = save.FileName;
  if (save.Dialog) {
    if (!save.Dialog(save.Request)) return;
    spec = save.Request.SpecName;
    file = save.Request.FileName;
  }
  if (spec.empty() || file.empty()) return;
  if (save.BeforeSave) save.BeforeSave(file);
  TMemoryStream text;
  const std::span<const Byte> mark = ByteOrderMarkBytes(TByteOrderMark::Utf16LE);
  text.WriteBuffer(mark.data(), static_cast<Int64>(mark.size()));
  save.Write(text, spec);
  const String folder = ExtractFilePath(file);
  if (!folder.empty() && !DirectoryExists(folder)) ForceDirectories(folder);
  TSafeFileWriter writer(file);
  writer.Stream().WriteBuffer(text.Memory(), text.Size());
  writer.Commit();
  if (save.AfterSave) save.AfterSave(file);
}
