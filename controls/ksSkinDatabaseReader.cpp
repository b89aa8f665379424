/*
 * Plugs the host's database and settings into the skin loader. The row read opens its own dataset
 * on the default database, binds the two parameters and copies the row out. Installing sets both
 * hooks of SkinReader, and the settings hook goes through Redirected().
 */
#include "controls/ksSkinDatabaseReader.h"

#include "component/ksdatabase/ksDatabase.h"
#include "component/ksdatabase/ksDataset.h"
#include "controls/core/ksSkinLoader.h"
#include "platform/rtl/Exceptions.h"
#include "runtime/ksCommon.h"

bool ReadSkinRowFromDefaultDatabase(StringView sql, Integer anQId, StringView acVersion, String& acName,
                                    std::string& acStream) {
  TksDataset dataset(nullptr);
  TksDatabase* database = dataset.Database();
  if (database == nullptr) throw EDatabaseError(u"There is no default database to read the skin from");
  // A worker thread's connection comes from the pool unconnected.
  if (!database->Connected()) database->Connection()->Connect();
  dataset.SetSQL(String(sql));
  // The statement is prepared before its parameters are set, so both names must appear in sql as
  // parameters.
  dataset.Prepare();
  dataset.SetParam(u"anQId", anQId);
  dataset.SetParam(u"acVersion", String(acVersion));
  dataset.Open();
  if (dataset.IsEmpty()) return false;
  acName = dataset.FieldByName(u"acName")->AsString();
  const std::vector<Byte> bytes = dataset.FieldByName(u"acStream")->AsBytes();
  // The bytes are copied unchanged; a std::string can hold binary data, including zero bytes.
  acStream.assign(bytes.begin(), bytes.end());
  return true;
}

void InstallSkinDatabaseReader() {
  SkinReader.ReadSetting = [](const String& section, const String& key, const String& defaultValue) {
    return Redirected().RIniReadString(section, key, defaultValue);
  };
  SkinReader.ReadSkinRow = ReadSkinRowFromDefaultDatabase;
}
