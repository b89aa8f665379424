/*
 * Reads the skin settings and the skin row through the process-wide SkinReader hooks. Setting
 * reads a key of the "ProgramU" section, and LoadFromDBStream turns "cxSkinsID" into an identifier
 * before it asks ReadSkinRow for that row.
 */
#include "controls/core/ksSkinLoader.h"

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/TextConvert.h"

TksSkinReader SkinReader;

namespace {

String Setting(const String& key, const String& defaultValue) {
  if (!SkinReader.ReadSetting) {
    throw EInvalidOperation(u"The skin reader's settings hook is not set: skins cannot be read");
  }
  return SkinReader.ReadSetting(u"ProgramU", key, defaultValue);
}

}  // namespace

bool GetUseSkins() { return Setting(u"cxSkinsEnabled", u"0") == u"1"; }

Integer LoadFromDBStream(std::string& stream, String& name) {
  Integer id = 0;
  if (!TryStrToInt(Setting(u"cxSkinsID", u"0"), id)) return 0;
  if (!SkinReader.ReadSkinRow) throw EInvalidOperation(u"The skin reader's row hook is not set: skins cannot be read");
  String rowName;
  std::string rowStream;
  // With no row, the identifier goes back and stream and name stay as they were; a found row is
  // moved out, and 0 marks success.
  if (!SkinReader.ReadSkinRow(SkinStatement, id, SkinVersion, rowName, rowStream)) return id;
  name = std::move(rowName);
  stream = std::move(rowStream);
  return 0;
}
