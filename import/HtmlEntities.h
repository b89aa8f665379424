// The named character references of HTML ("&eacute;", "&euro;"): the 252
// of HTML 4, which pages and office programs write.
#pragma once

#include "platform/rtl/Types.h"

// The character the name (without "&" and ";") stands for; false when HTML
// names no such character. Names are case-sensitive ("&Eacute;" is not
// "&eacute;"). "nbsp" gives a plain blank: a value keeps no character a
// user cannot see or type.
bool FindHtmlEntity(StringView name, char16_t& character);
