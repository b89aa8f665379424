// What the package reader's files (MSExcelX.cpp: the package, its workbook,
// strings and sheets; MSExcelXLooks.cpp: its styles and fonts;
// MSExcelXObjects.cpp: its notes and VBA part) share to read the parts'
// XML: element and attribute names, texts as the cells hold them, and part
// paths.
#pragma once

#include <string>
#include <string_view>

#include "import/readers/SMXMLEngine.h"
#include "import/readers/XmlTokenizer.h"
#include "platform/rtl/Types.h"

class TByteReader;
namespace smi {
class TZipEntryReader;
}

namespace msexcelx {

// "The part %s ends before its document is closed".
[[noreturn]] void RaisePartCut(const std::string& path);

// The name after a namespace prefix ("x:c" → "c").
StringView LocalName(StringView name);
std::string_view LocalName(std::string_view name);
StringView ParentName(const TSMXMLItem* parent);

// An attribute's value as written, with its entities decoded, or as a
// decimal integer (fallback for anything else).
String Attribute(StringView attributes, StringView name);
String DecodedAttribute(StringView attributes, StringView name);
Integer IntAttribute(StringView attributes, StringView name, Integer fallback);

// A cell's, shared string's or note's text as the cell holds it (entities,
// "_xHHHH_" escapes and line ends read).
String TextOf(std::string_view raw);
// A decimal integer between blanks; fallback for anything else.
Integer IntOf(std::string_view text, Integer fallback);

// Passes over the element just opened, up to its end tag.
void SkipElement(TXmlTokenizer& xml);
// The raw text of the element just opened, up to its end tag (inner
// elements passed over), appended to text.
void CollectText(TXmlTokenizer& xml, std::string& text);
// Reads what a parse left of an entry, so that its checks (size and
// checksum) still run.
void DrainEntry(smi::TZipEntryReader& entry);

// A binary part's wide string: a 32-bit character count and UTF-16 units.
String ReadWideString(TByteReader& r);

// The folder of a part's path, with its final "/" ("" at the top).
std::string FolderOf(const std::string& path);

}  // namespace msexcelx
