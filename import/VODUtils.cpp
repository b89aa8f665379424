/*
 * Helpers the import uses on its sources: a file dialog shown through the platform's request, a
 * table name read from a dataset's published TableName, CommandText or SQL, and a published
 * property read or written as text. It also decodes HTML character references and converts a text
 * between the OEM and ANSI code pages. The functions share no state; the entity table and the
 * numeric reference reader are used by ReplaceHTMLChars alone.
 */
#include "import/VODUtils.h"

#include "import/HtmlEntities.h"

#include "platform/rtl/FileDialog.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <iterator>

#include "platform/rtl/PublishedProperties.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"


// ---------------------------------------------------------------------------
// File dialog

bool VODOpenSaveFileDialog(void* parentHandle, const String& /*defaultExt*/, const String& filter, bool isOpen,
                           String& fileName, const String& title, const String& initialDir) {
  TFileDialogRequest request;
  request.Parent = parentHandle;
  request.Open = isOpen;
  request.Filter = filter;
  request.InitialDir = initialDir;
  request.Title = title;
  request.FileName = fileName;
  // On cancel, fileName keeps what the caller gave it.
  if (!ShowFileDialog(request)) return false;
  fileName = request.FileName;
  return true;
}

// ---------------------------------------------------------------------------
// Datasets

namespace {

// The text before the first occurrence of what (all of it when none).
String CutBefore(const String& text, StringView what) {
  const size_t at = text.find(what);
  return at == String::npos ? text : text.substr(0, at);
}

String TableNameOfSql(const String& sql) {
  String rest = sql;
  // The keyword is looked up in an upper-case copy, so any case matches, and the 5 characters
  // erased after it are "FROM ". For example, "select * from Orders where id=1" keeps "Orders";
  // without FROM, the name is read from the start of the text.
  const size_t from = UpperCase(rest).find(u"FROM ");
  if (from != String::npos) rest.erase(0, from + 5);
  rest = CutBefore(rest, u" ");
  rest = CutBefore(rest, u"\r");
  rest = CutBefore(rest, u"\n");
  const size_t where = UpperCase(rest).find(u"WHERE ");
  return where == String::npos ? rest : rest.substr(0, where);
}

}  // namespace

String GetParsedTableName(const TComponent* dataSet) {
  const auto* props = dynamic_cast<const IPublishedProperties*>(dataSet);
  if (props == nullptr) return String();
  String result;
  // TableName is tried first, then CommandText; the SQL lines are parsed only when neither can be
  // read.
  if (!props->ReadPublishedText(u"TableName", result) && !props->ReadPublishedText(u"CommandText", result)) {
    String sql;
    if (props->ReadPublishedLines(u"SQL", sql)) result = TableNameOfSql(sql);
  }
  // Only the text before the first "." is returned: "Orders.db" gives "Orders".
  return CutBefore(result, u".");
}

void ReadWritePropAsString(TComponent* dataSet, const String& propertyName, bool read, String& value) {
  auto* props = dynamic_cast<IPublishedProperties*>(dataSet);
  // A dataset without published properties, or a failed read or write, leaves value empty.
  if (read) {
    if (props == nullptr || !props->ReadPublishedText(propertyName, value)) value.clear();
  } else if (props == nullptr || !props->WritePublishedText(propertyName, value)) {
    value.clear();
  }
}

// ---------------------------------------------------------------------------
// Texts

namespace {

struct THtmlEntity {
  StringView Entity;
  StringView Replacement;
};

// In the order the entities are tried; none is a prefix of another.
constexpr THtmlEntity HtmlEntities[] = {
    {u"&brvbar", u"\u00A6"}, {u"&deg", u"\u00B0"}, {u"&#176", u"\u00B0"}, {u"&plusmn", u"\u00B1"}, {u"&para", u"\u00B6"},
    {u"&amp", u"&"},    {u"&lt", u"<"},       {u"&gt", u">"},        {u"&copy", u"\u00A9"},    {u"&quot", u"\""},
    {u"&apos", u"'"},   {u"&trade", u"\u2122"},    {u"&nbsp", u" "},       {u"&car", u"\n"},    {u"&ret", u"\r"},
    {u"&#009", u"\t"},  {u"&#x9", u"\t"},     {u"&#010", u"\n"},     {u"&#xa", u"\n"},    {u"&#013", u"\r"},
    {u"&#xd", u"\r"},   {u"&#034", u"\""},    {u"&#34", u"\""},      {u"&#039", u"'"},    {u"&#39", u"'"},
    {u"&#37", u"%"},
};

// When text begins with "&#" digits ";" or "&#x" hex digits ";" naming a
// character, appends it and returns the reference's length; else 0.
size_t NumericReference(StringView text, String& out) {
  // text[0] is the "&" the caller found; 4 units is the shortest reference, as in "&#9;".
  if (text.size() < 4 || text[1] != u'#') return 0;
  const bool hex = text[2] == u'x' || text[2] == u'X';
  size_t i = hex ? 3 : 2;
  char32_t code = 0;
  const size_t first = i;
  // At most 8 digits are read; a ninth stands where the ";" must be, so such a text is no
  // reference.
  for (; i < text.size() && i - first < 8; ++i) {
    const char16_t c = text[i];
    const int digit = c >= u'0' && c <= u'9' ? c - u'0'
                      : hex && c >= u'a' && c <= u'f' ? c - u'a' + 10
                      : hex && c >= u'A' && c <= u'F' ? c - u'A' + 10 : -1;
    if (digit < 0) break;
    code = code * (hex ? 16 : 10) + static_cast<char32_t>(digit);
  }
  if (i == first || i >= text.size() || text[i] != u';') return 0;
  if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  // A code above the basic plane becomes a surrogate pair: 0x1F600 less 0x10000 is 0xF600, giving
  // 0xD83D and then 0xDE00.
  if (code >= 0x10000) {
    out += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
    out += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
  } else {
    out += static_cast<char16_t>(code);
  }
  // The length counts the ";": "&#65;" returns 5.
  return i + 1;
}

}  // namespace

void ReplaceHTMLChars(String& text) {
  // A text without "&" is left as it is, with no copy made.
  if (text.find(u'&') == String::npos) return;
  String result;
  result.reserve(text.size());
  const StringView source = text;
  size_t i = 0;
  while (i < source.size()) {
    if (source[i] != u'&') {
      result += source[i++];
      continue;
    }
    const StringView rest = source.substr(i);
    // A complete numeric reference stands for its character, whatever
    // digits it has ("&#22810;", "&#x17D;"; "&#345;" is no "&#34").
    if (const size_t length = NumericReference(rest, result); length > 0) {
      i += length;
      continue;
    }
    // A complete named reference of HTML ("&eacute;", "&nbsp;").
    if (const size_t semicolon = rest.find(u';', 1); semicolon != StringView::npos && semicolon <= 9) {
      char16_t c = 0;
      if (FindHtmlEntity(rest.substr(1, semicolon - 1), c)) {
        // A no-break space between digits groups them ("1&nbsp;234"), as
        // "&#160;" does, so the number reads as one; elsewhere a blank.
        if (c == u' ' && !result.empty() && IsAsciiDigit(result.back()) && semicolon + 1 < rest.size() &&
            IsAsciiDigit(rest[semicolon + 1]))
          c = 0x00A0;
        result += c;
        i += semicolon + 1;
        continue;
      }
    }
    // Otherwise the table's prefixes match without a ";", which is skipped when it follows. The
    // output is never scanned again, so "&amp;lt;" gives "&lt;".
    const auto match = std::find_if(std::begin(HtmlEntities), std::end(HtmlEntities),
                                    [&](const THtmlEntity& e) { return rest.starts_with(e.Entity); });
    if (match == std::end(HtmlEntities)) {
      // An "&" that starts no reference is copied, and the scan goes on after it.
      result += source[i++];
      continue;
    }
    result += match->Replacement;
    i += match->Entity.size();
    if (i < source.size() && source[i] == u';') ++i;
  }
  text = std::move(result);
}

String OemToAnsiStr(const String& text) {
  if (text.empty()) return String();
  // The text is turned into ANSI bytes, those bytes are read as the OEM code page, and the result
  // is written in the ANSI code page and read back.
  const String asOem = CodePageToString(StringToAnsi(text), OemCodePage());
  String result = AnsiToString(StringToCodePage(asOem, AnsiCodePage()));
  // Everything from the first NUL on is dropped.
  const size_t zero = result.find(u'\0');
  if (zero != String::npos) result.resize(zero);
  return result;
}
