// The skin reader over the host's database: the skins row read through the
// database component's dataset on the default database, the two settings
// through the host's hook table. The skin manager unit installs it at
// start-up.
#pragma once

#include <string>

#include "platform/rtl/Types.h"

// Runs sql with anQId and acVersion on a dataset of its own bound to the
// default database (the database gives the calling thread its own
// connection, so this runs on the skin load thread). False when the
// statement returns no row; else the row's acName and the bytes of its
// acStream. Raises EDatabaseError without a default database; the
// database's failures pass on.
bool ReadSkinRowFromDefaultDatabase(StringView sql, Integer anQId, StringView acVersion, String& acName,
                                    std::string& acStream);

// Fills both hooks of SkinReader.
void InstallSkinDatabaseReader();
