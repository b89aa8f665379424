// The replaceable texts live below the GUI layer, so that code without Qt
// reaches them too; this header keeps the GUI's includes working.
#pragma once

#include "platform/rtl/ResourceStrings.h"
