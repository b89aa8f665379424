// The bytes of a workbook package's XML part as UTF-8, whatever character
// set the part is written in, for the readers that take parts as UTF-8
// bytes. XML lets a part be written in UTF-16 or in a code page its
// declaration names; read as UTF-8 such a part would be refused as broken
// or lose its letters.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

// Fills up to count bytes; 0 at the end.
using TPartSource = std::function<size_t(char* buffer, size_t count)>;

// The part's bytes through source, as UTF-8: UTF-16 by its byte-order mark
// (or a first character beside a zero byte), a code page its declaration
// names, else as they come (UTF-8, with its mark if it has one). A set the
// declaration names that this system cannot read raises
// ESMIFileFormatException naming the part and the set. part names the part.
TPartSource Utf8PartSource(TPartSource source, const std::string& part);
