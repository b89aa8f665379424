// The database component's settings for the host: its specific options,
// the flags they mirror, multiple active result sets, the fetch settings of
// its datasets, and the design-time default database.
#include <memory>

#include "component/ksdatabase/ksDatabase.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Streams.h"

// When false, InitSpecificOptions sets the "Direct" option to True.
bool UseORAClient = false;

namespace {

// The default database InicializeDesignDatabase made, which it frees.
TksDatabase* DesignDatabase = nullptr;

}  // namespace

// Each setter below writes its field and its named option, and every option write re-reads the
// whole list through SpecificOptionsChange, so fields and options end up matching.
void TksDatabase::InitSpecificOptions() {
  SetAutoCommit(true);
  SetCharSet(FCharSet);
  SetUseUnicode(false);
  SetSpecificOption(u"Schema", FSchema);
  SetSpecificOption(u"Direct", BoolStr(!UseORAClient));
}

// Names match ignoring case, and unknown names are skipped. A flag is true only for "True" in any
// case, so "1" or "yes" reads as false. When a name appears twice, the later entry wins.
void TksDatabase::SpecificOptionsChange() {
  for (int i = 0; i < FSpecificOptions.Count(); ++i) {
    const String name = FSpecificOptions.Names(i);
    const String value = FSpecificOptions.ValueFromIndex(i);
    if (SameText(name, u"AutoCommit"))
      FAutoCommit = SameText(value, u"True");
    else if (SameText(name, u"Charset"))
      FCharSet = value;
    else if (SameText(name, u"Schema"))
      FSchema = value;
    else if (SameText(name, u"UseUnicode"))
      FUseUnicode = SameText(value, u"True");
  }
}

void TksDatabase::SetSpecificOptions(const TStringList& value) {
  FSpecificOptions = value;
  SpecificOptionsChange();
}

void TksDatabase::SetSpecificOption(StringView name, StringView value) {
  FSpecificOptions.SetValues(name, value);
  SpecificOptionsChange();
}

void TksDatabase::SetAutoCommit(bool value) {
  FAutoCommit = value;
  SetSpecificOption(u"AutoCommit", BoolStr(value));
}

void TksDatabase::SetCharSet(const String& value) {
  FCharSet = value;
  SetSpecificOption(u"Charset", value);
}

void TksDatabase::SetUseUnicode(bool value) {
  FUseUnicode = value;
  SetSpecificOption(u"UseUnicode", BoolStr(value));
}

// Asks the calling thread's current connection first and falls back to the stored flag when it has
// none.
bool TksDatabase::MultipleActiveResultSets() {
  if (TMSConnection* connection = FConnectionPool->CurrentConnection())
    return connection->Options.MultipleActiveResultSets;
  return FMars;
}

void TksDatabase::SetMultipleActiveResultSets(bool value) {
  if (TMSConnection* connection = FConnectionPool->CurrentConnection())
    connection->Options.MultipleActiveResultSets = value;
  FMars = value;
}

void TksDatabase::SetAllowFetchAllFalse(bool value) {
  FAllowFetchAllFalse = value;
  // Forbidding "fetch all false" forces every later open of the datasets to fetch all rows.
  if (!value) ModifyFetchAll = faTrue;
}

void InicializeDesignDatabase(const String& iniFile) {
  // Returns at once if a default database already exists or the file is missing. If loading the
  // settings throws, the unique_ptr frees the new database.
  if (DefDatabase != nullptr || !FileExists(iniFile)) return;
  auto database = std::make_unique<TksDatabase>(nullptr);
  database->LoadSettingsFromINI(iniFile, u"DATABASE");
  DefDatabase = DesignDatabase = database.release();
}

void FreeDesignDatabase() {
  // A default database the host set is the host's to free.
  if (DefDatabase != nullptr && DefDatabase == DesignDatabase) delete DefDatabase;  // clears DefDatabase
  // Cleared even when the host replaced the default, so a later call never frees the host's
  // database.
  DesignDatabase = nullptr;
}
