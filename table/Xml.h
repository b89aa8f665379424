// The table engine's XML toolkit: the platform's reader, a writer with its
// text sink and the entity encoding.
#pragma once

#include "platform/rtl/XmlReader.h"
#include "table/XmlText.h"
#include "table/XmlTextWriter.h"
