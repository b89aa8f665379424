// What a database tells its host without a server: the user's locale id.
#include <unicode/uloc.h>

#include "component/ksdatabase/ksDatabase.h"
#include "platform/rtl/Locale.h"

Integer UserDefaultLCID() { return static_cast<Integer>(uloc_getLCID(UserLocale().c_str())); }
