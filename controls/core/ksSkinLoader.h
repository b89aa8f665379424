// Reading the host's skin: the two settings that switch skins on and name
// the skin row, and the row itself from the skins table. The database is
// reached through a reader hook: the skin manager unit sets it to the
// database component's dataset on the default database
// (controls/ksSkinDatabaseReader.h); tests may set their own.
#pragma once

#include <functional>
#include <string>

#include "platform/rtl/Types.h"

// Three lines joined by a single carriage return, as the host's server
// expects them.
inline constexpr StringView SkinStatement =
    u"Select acName, acStream, anLinkId\r from tQZ_SetSkinsProgram\r where anQId = :anQId and acVersion = :acVersion";
inline constexpr StringView SkinVersion = u"16.X";

struct TksSkinReader {
  // The host's setting (section, key, default).
  std::function<String(const String& section, const String& key, const String& defaultValue)> ReadSetting;
  // Runs the statement with anQId and acVersion; false when it returns no
  // row, else the row's acName and acStream.
  std::function<bool(StringView sql, Integer anQId, StringView acVersion, String& acName, std::string& acStream)>
      ReadSkinRow;
};

// Set by the program; both hooks unset until then.
extern TksSkinReader SkinReader;

// "cxSkinsEnabled" of "ProgramU" is "1". Raises EInvalidOperation when the
// setting hook is unset.
bool GetUseSkins();
// Reads the skin named by "cxSkinsID": 0 with the name and blob filled
// when the row exists; the identifier when it has no row for this version
// (stream and name untouched); 0 and nothing read when the identifier is
// not a whole number. Raises EInvalidOperation for an unset hook; the
// reader's failures pass on.
Integer LoadFromDBStream(std::string& stream, String& name);
