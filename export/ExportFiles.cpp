/*
 * Builds file names, the user's name and table names for the export from platform calls and a
 * dataset's published properties. A picture file gets its name either from the export file's
 * folder or from a temporary name that mkstemp reserves and that is then freed at once. The
 * extension helpers share one dot search that ignores dots in folder names. The user's name comes
 * from the password database, then from the environment. A table name comes from the published
 * TableName, else from a scan of the published SQL for a standalone FROM; no state is kept between
 * calls.
 */
#include "export/ExportFiles.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/PublishedProperties.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"

namespace {

constexpr char16_t kPathDelim = u'/';

// Uses TMPDIR when it is set and not empty, else /tmp. Trailing slashes are dropped so the
// caller's added '/' does not double, but a lone '/' is kept: '/var/tmp//' gives '/var/tmp'.
String TemporaryFolder() {
  const char* dir = std::getenv("TMPDIR");
  std::string folder = dir != nullptr && *dir != '\0' ? dir : "/tmp";
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return Utf8ToString(folder);
}

// A name no file has yet: the platform makes the file to reserve the name and
// it is removed again, as the picture writers create the file themselves.
String FreshTemporaryName(const String& prefix) {
  // mkstemp needs the pattern to end with exactly six X's: it replaces them with unique characters
  // and creates the file, and the changed pattern is the name returned.
  std::string pattern = FileNameToNative(TemporaryFolder() + kPathDelim + prefix) + "XXXXXX";
  int fd = ::mkstemp(pattern.data());
  if (fd < 0) {
    throw EFCreateError(
        Format(RtlMessages::SFCreateError, {Utf8ToString(pattern), Utf8ToString(std::strerror(errno))}));
  }
  ::close(fd);
  ::unlink(pattern.c_str());
  return Utf8ToString(pattern);
}

// pkBitmap and pkOther both reach the default and get '.bmp'.
const char16_t* PictureExtension(TPictureKind picture) {
  switch (picture) {
    case pkEnhancedMetafile: return u".emf";
    case pkMetafile: return u".wmf";
    case pkIcon: return u".ico";
    default: return u".bmp";
  }
}

// Any character at or below the blank's code, control characters included, also ends a name.
bool EndsTableName(char16_t c) {
  switch (c) {
    case u'"': case u'\'': case u'(': case u')': case u',': case u'.': case u'/': case u':': case u';':
    case u'[': case u'\\': case u']': case u'`': case u'{': case u'}':
      return true;
    default:
      return c <= u' ';
  }
}

// Every code unit from 0x80 up counts as a word character, so a non-ASCII letter just before
// 'FROM' keeps it from matching.
bool IsIdentChar(char16_t c) {
  return c == u'_' || (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') ||
         c >= 0x80;
}

// Where the name after the first FROM keyword begins: the keyword must stand
// as a word followed by a blank or line end ("DATEFROM FROM T" names T).
// npos without such a keyword.
size_t AfterFromKeyword(StringView sql) {
  static constexpr StringView kFrom = u"FROM";
  // The bound leaves room for the character after the keyword, so a text that ends in 'FROM' finds
  // nothing and TblNameFrom falls back to the first word.
  for (size_t at = 0; at + kFrom.size() < sql.size(); ++at) {
    if (at > 0 && IsIdentChar(sql[at - 1])) continue;
    if (sql[at + kFrom.size()] > u' ') continue;
    bool match = true;
    for (size_t k = 0; k < kFrom.size() && match; ++k) {
      char16_t c = sql[at + k];
      // Only ASCII letters are upper-cased, which is all the keyword needs.
      if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
      match = c == kFrom[k];
    }
    if (match) return at + kFrom.size();
  }
  return StringView::npos;
}

StringView BeforeFullStop(StringView name) { return name.substr(0, name.find(u'.')); }

// Position of the extension's dot in the name part; npos without one.
size_t ExtensionDot(const String& fileName) {
  // A dot before the last slash belongs to a folder, so '/a.b/c' has no extension. '/a/c.txt'
  // gives the dot at 4, and a trailing 'c.' has the extension '.'.
  const size_t dot = fileName.rfind(u'.');
  const size_t slash = fileName.rfind(u'/');
  if (dot == String::npos || (slash != String::npos && dot < slash)) return String::npos;
  return dot;
}

}  // namespace

String GetFileNameByGraphic(const String& fileName, Integer index, TPictureKind picture) {
  String base = fileName.empty() ? FreshTemporaryName(u"ZAZ") : ExtractFilePath(fileName) + u"img" + IntToStr(index);
  return base + PictureExtension(picture);
}

bool HasFileExtension(const String& fileName) { return ExtensionDot(fileName) != String::npos; }

// Without an extension ExtensionDot gives npos and substr keeps the whole name. So 'report' with
// '.csv' becomes 'report.csv', and 'report.txt' becomes the same.
String WithFileExtension(const String& fileName, const String& extension) {
  return fileName.substr(0, ExtensionDot(fileName)) + extension;
}

String FileExtension(const String& fileName) {
  const size_t dot = ExtensionDot(fileName);
  return dot == String::npos ? String() : fileName.substr(dot);
}

String GetLoggedUserName() {
  // sysconf gives -1 when it has no suggestion; 16384 bytes is then the starting size.
  long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(suggested > 0 ? static_cast<size_t>(suggested) : 16384);
  struct passwd entry;
  struct passwd* found = nullptr;
  int error;
  // ERANGE means the buffer was too small. The buffer doubles until the call ends another way, and
  // growth stops at 1 << 20 bytes, after which the environment is tried.
  while ((error = ::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
         buffer.size() < (1u << 20)) {
    buffer.resize(buffer.size() * 2);
  }
  // A zero result with no entry found means the user id has no password entry.
  if (error == 0 && found != nullptr && found->pw_name != nullptr) return Utf8ToString(found->pw_name);
  // Users from a directory service the C library cannot reach still have
  // their login name in the environment.
  for (const char* variable : {"USER", "LOGNAME"}) {
    if (const char* value = std::getenv(variable); value != nullptr && *value != '\0') return Utf8ToString(value);
  }
  return String();
}

String GetPropAsString(const TComponent* component) {
  String value;
  auto props = dynamic_cast<const IPublishedProperties*>(component);
  // A component without the interface and one whose property cannot be read both give the empty
  // text.
  if (props == nullptr || !props->ReadPublishedText(u"TableName", value)) return String();
  return value;
}

String GetPropAsTStrings(const TComponent* component) {
  String text;
  auto props = dynamic_cast<const IPublishedProperties*>(component);
  if (props == nullptr || !props->ReadPublishedLines(u"SQL", text)) return String();
  return text;
}

String TblNameFrom(StringView tableName, StringView sqlText) {
  // A non-empty TableName wins even when SQL is set. Only this name is cut at its first full stop,
  // because in a name taken from SQL a dot already ends the scan.
  if (!tableName.empty()) return String(BeforeFullStop(tableName));
  size_t start = AfterFromKeyword(sqlText);
  // Without FROM the scan starts at the text's beginning. 'Orders' alone gives 'Orders', and
  // 'select a from  Orders o' skips both blanks and stops at the blank before 'o'.
  if (start == StringView::npos) start = 0;
  while (start < sqlText.size() && sqlText[start] <= u' ') ++start;
  size_t end = start;
  while (end < sqlText.size() && !EndsTableName(sqlText[end])) ++end;
  return String(sqlText.substr(start, end - start));
}

String TblName(const TComponent* dataSet) {
  if (dataSet == nullptr) return String();
  return TblNameFrom(GetPropAsString(dataSet), GetPropAsTStrings(dataSet));
}
