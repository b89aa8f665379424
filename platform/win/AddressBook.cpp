#include "platform/win/AddressBook.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <functional>
#include <fstream>
#include <iterator>
#include <map>

#include "platform/rtl/ByteReader.h"
#include "platform/rtl/DateTimeUtils.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/TextEncoding.h"

namespace {

struct TTagName {
  Cardinal Tag;
  const char* Name;
};

constexpr TTagName kTags[] = {
#define WAB_TAG(tag, name, caption) {tag, name},
#include "platform/win/AddressBookTags.inc"
#undef WAB_TAG
};

// The tag of a property name of the table (its 8-bit string form for text).
Cardinal TagOf(const char* name) {
  for (const TTagName& t : kTags)
    if (std::strcmp(t.Name, name) == 0) return t.Tag;
  throw EAddressBookError(u"Unknown address-book property " + StrFromAscii(name));
}

char UpperChar(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = UpperChar(c);
  return out;
}

// ASCII letters compared without case; no copy of either text.
bool IEquals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (UpperChar(a[i]) != UpperChar(b[i])) return false;
  return true;
}

// One content line of a card.
struct TLine {
  std::string Name;                                  // upper case, without its group
  std::vector<std::pair<std::string, std::string>> Params;  // upper-case names
  std::string Value;                                 // raw, still encoded
  bool HasParam(std::string_view name, std::string_view value) const {
    for (const auto& p : Params) {
      if (p.first != name) continue;
      size_t start = 0;
      for (;;) {
        const size_t comma = p.second.find(',', start);
        if (IEquals(std::string_view(p.second).substr(start, comma - start), value)) return true;
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
    }
    return false;
  }
  std::string Param(std::string_view name) const {
    for (const auto& p : Params)
      if (p.first == name) return p.second;
    return std::string();
  }
};

// Splits "name;params" at separators outside double quotes.
std::vector<std::string> SplitOutsideQuotes(std::string_view text, char separator) {
  std::vector<std::string> parts(1);
  bool quoted = false;
  for (char c : text) {
    if (c == '"') quoted = !quoted;
    if (c == separator && !quoted) {
      parts.emplace_back();
      continue;
    }
    parts.back() += c;
  }
  return parts;
}

// The line's value is taken from `logical`, which is left empty.
bool ParseLine(std::string& logical, TLine& line) {
  bool quoted = false;
  size_t colon = std::string::npos;
  for (size_t i = 0; i < logical.size(); ++i) {
    if (logical[i] == '"') quoted = !quoted;
    if (logical[i] == ':' && !quoted) {
      colon = i;
      break;
    }
  }
  if (colon == std::string::npos) return false;
  std::vector<std::string> head = SplitOutsideQuotes(std::string_view(logical).substr(0, colon), ';');
  std::string name = head[0];
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name = name.substr(dot + 1);
  line.Name = Upper(name);
  line.Params.clear();
  for (size_t i = 1; i < head.size(); ++i) {
    const std::string& p = head[i];
    const size_t eq = p.find('=');
    std::string key = eq == std::string::npos ? std::string() : Upper(p.substr(0, eq));
    std::string value = eq == std::string::npos ? p : p.substr(eq + 1);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    if (key.empty()) {
      // vCard 2.1 writes bare parameter values.
      const std::string v = Upper(value);
      key = v == "QUOTED-PRINTABLE" || v == "BASE64" || v == "8BIT" || v == "7BIT" || v == "B" ? "ENCODING" : "TYPE";
    }
    line.Params.emplace_back(std::move(key), std::move(value));
  }
  // The value in place of the whole line: a long value is not copied.
  logical.erase(0, colon + 1);
  line.Value = std::move(logical);
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string DecodeQuotedPrintable(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '=' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 && HexDigit(text[i + 2]) >= 0) {
      out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
      i += 2;
    } else if (text[i] == '=' && i + 1 == text.size()) {
      // a soft line break at the very end
    } else {
      out += text[i];
    }
  }
  return out;
}

// The code page a value's CHARSET names; UTF-8 without one, and for a
// name no page is known by.
int CodePageOfCharset(const std::string& charset) {
  const int page = CodePageOfEncodingName(std::string_view(charset));
  return page == 0 ? CP_UTF8 : page;
}

// The decoded text of a value, escapes still in place.
String DecodeText(const TLine& line, std::string_view raw) {
  const std::string encoding = Upper(line.Param("ENCODING"));
  std::string decoded;
  std::string_view bytes = raw;
  if (encoding == "QUOTED-PRINTABLE") {
    decoded = DecodeQuotedPrintable(raw);
    bytes = decoded;
  }
  const std::string charset = line.Param("CHARSET");
  if (charset.empty() && EightBitKind(bytes) == TEightBitKind::CodePage) return AnsiToString(bytes);
  const int codePage = CodePageOfCharset(charset);
  if (codePage == 65001) return Utf8ToString(bytes);
  try {
    return CodePageToString(bytes, codePage);
  } catch (const Exception&) {
    return AnsiToString(bytes);
  }
}

// The structured components of a value (split at unescaped ";"), each
// unescaped.
std::vector<String> Components(const String& text) {
  std::vector<String> parts(1);
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'\\' && i + 1 < text.size()) {
      const char16_t n = text[++i];
      parts.back() += n == u'n' || n == u'N' ? u'\n' : n;
    } else if (c == u';') {
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  return parts;
}

// The text with its escapes resolved, in its own buffer (an escape is
// never shorter than what it stands for).
String Unescaped(String text) {
  size_t out = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    if (c == u'\\' && i + 1 < text.size()) {
      c = text[++i];
      if (c == u'n' || c == u'N') c = u'\n';
    }
    text[out++] = c;
  }
  text.resize(out);
  return text;
}

void AddText(TAddressBookEntry& entry, const char* name, String text) {
  if (text.empty()) return;
  const Cardinal tag = PROP_TAG(PT_UNICODE, PROP_ID(TagOf(name)));
  for (const SPropValue& p : entry.Props)
    if (p.ulPropTag == tag) return;  // the first value of a kind stands
  SPropValue value;
  value.ulPropTag = tag;
  value.lpszW = std::move(text);
  entry.Props.push_back(std::move(value));
}

void AddLong(TAddressBookEntry& entry, const char* name, Word type, Integer number) {
  SPropValue value;
  value.ulPropTag = PROP_TAG(type, PROP_ID(TagOf(name)));
  value.l = number;
  entry.Props.push_back(std::move(value));
}

bool ParseDate(const String& text, TDateTime& date) {
  std::string digits;
  for (char16_t c : text) {
    if (c == u'T') break;
    if (c >= u'0' && c <= u'9') digits += static_cast<char>(c);
    else if (c != u'-') return false;
  }
  if (digits.size() != 8 || text.rfind(u"--", 0) == 0) return false;
  return TryEncodeDate(static_cast<Word>(std::stoi(digits.substr(0, 4))), static_cast<Word>(std::stoi(digits.substr(4, 2))),
                       static_cast<Word>(std::stoi(digits.substr(6, 2))), date);
}

void AddDate(TAddressBookEntry& entry, const char* name, const String& text) {
  TDateTime date = 0;
  if (!ParseDate(text, date)) return;
  SPropValue value;
  value.ulPropTag = TagOf(name);
  value.ft = LocalDateTimeToFileTime(date);
  entry.Props.push_back(std::move(value));
}

struct TTelKind {
  const char* Type;
  const char* Property;
};

const char* TelephoneProperty(const TLine& line) {
  const bool fax = line.HasParam("TYPE", "FAX");
  if (fax) return line.HasParam("TYPE", "HOME") ? "HOME_FAX_NUMBER" : "BUSINESS_FAX_NUMBER";
  static const TTelKind kinds[] = {{"CELL", "MOBILE_TELEPHONE_NUMBER"}, {"PAGER", "PAGER_TELEPHONE_NUMBER"},
                                   {"CAR", "CAR_TELEPHONE_NUMBER"},     {"ISDN", "ISDN_NUMBER"},
                                   {"WORK", "BUSINESS_TELEPHONE_NUMBER"}, {"HOME", "HOME_TELEPHONE_NUMBER"},
                                   {"TEXTPHONE", "TTYTDD_PHONE_NUMBER"}, {"PREF", "PRIMARY_TELEPHONE_NUMBER"}};
  for (const TTelKind& k : kinds)
    if (line.HasParam("TYPE", k.Type)) return k.Property;
  return line.Params.empty() ? "PRIMARY_TELEPHONE_NUMBER" : "OTHER_TELEPHONE_NUMBER";
}

void AddAddress(TAddressBookEntry& entry, const TLine& line, const std::vector<String>& parts) {
  const bool home = line.HasParam("TYPE", "HOME"), work = line.HasParam("TYPE", "WORK");
  const std::string prefix = work ? "BUSINESS_ADDRESS_" : home ? "HOME_ADDRESS_" : "OTHER_ADDRESS_";
  const char* fields[] = {"POST_OFFICE_BOX", nullptr, "STREET", "CITY", "STATE_OR_PROVINCE", "POSTAL_CODE", "COUNTRY"};
  for (size_t i = 0; i < parts.size() && i < std::size(fields); ++i)
    if (fields[i] != nullptr) AddText(entry, (prefix + fields[i]).c_str(), parts[i]);
}

// The entry of one card's lines; each line's raw value is let go of once
// it is decoded.
TAddressBookEntry MakeEntry(std::vector<TLine>& lines, Integer number) {
  TAddressBookEntry entry;
  SPropValue id;
  id.ulPropTag = TagOf("ENTRYID");
  id.bin.resize(4);
  for (int i = 0; i < 4; ++i) id.bin[static_cast<size_t>(i)] = static_cast<Byte>(static_cast<Cardinal>(number) >> (8 * i));
  entry.Props.push_back(id);
  std::vector<String> emails;
  size_t preferred = 0;
  String given, middle, surname;
  for (TLine& line : lines) {
    String text = DecodeText(line, line.Value);
    std::string().swap(line.Value);
    const std::string& n = line.Name;
    if (n == "KIND" || n == "X-ADDRESSBOOKSERVER-KIND") {
      if (IEquals(StringToUtf8(Trim(text)), "group")) entry.ObjectType = MAPI_DISTLIST;
    } else if (n == "FN") {
      AddText(entry, "DISPLAY_NAME", Unescaped(std::move(text)));
    } else if (n == "N") {
      const std::vector<String> parts = Components(text);
      auto part = [&](size_t i) { return i < parts.size() ? parts[i] : String(); };
      surname = part(0), given = part(1), middle = part(2);
      AddText(entry, "SURNAME", surname);
      AddText(entry, "GIVEN_NAME", given);
      AddText(entry, "MIDDLE_NAME", middle);
      AddText(entry, "DISPLAY_NAME_PREFIX", part(3));
      AddText(entry, "GENERATION", part(4));
    } else if (n == "NICKNAME") {
      const String all = Unescaped(std::move(text));
      AddText(entry, "NICKNAME", all.substr(0, all.find(u',')));
    } else if (n == "EMAIL") {
      if (line.HasParam("TYPE", "PREF") || !line.Param("PREF").empty()) preferred = emails.size();
      emails.push_back(Trim(Unescaped(std::move(text))));
    } else if (n == "ORG") {
      const std::vector<String> parts = Components(text);
      AddText(entry, "COMPANY_NAME", parts[0]);
      if (parts.size() > 1) AddText(entry, "DEPARTMENT_NAME", parts[1]);
    } else if (n == "TITLE") {
      AddText(entry, "TITLE", Unescaped(std::move(text)));
    } else if (n == "ROLE") {
      AddText(entry, "PROFESSION", Unescaped(std::move(text)));
    } else if (n == "TEL") {
      AddText(entry, TelephoneProperty(line), Unescaped(std::move(text)));
    } else if (n == "ADR") {
      AddAddress(entry, line, Components(text));
    } else if (n == "URL") {
      AddText(entry, line.HasParam("TYPE", "WORK") ? "BUSINESS_HOME_PAGE" : "PERSONAL_HOME_PAGE", Unescaped(std::move(text)));
    } else if (n == "NOTE") {
      AddText(entry, "COMMENT", Unescaped(std::move(text)));
    } else if (n == "LANG") {
      AddText(entry, "LANGUAGE", Unescaped(std::move(text)));
    } else if (n == "BDAY") {
      AddDate(entry, "BIRTHDAY", text);
    } else if (n == "ANNIVERSARY" || n == "X-ANNIVERSARY") {
      AddDate(entry, "WEDDING_ANNIVERSARY", text);
    } else if (n == "GENDER" || n == "X-GENDER") {
      const String g = UpperCase(Trim(text));
      AddLong(entry, "GENDER", PT_I2, g.rfind(u"F", 0) == 0 ? 1 : g.rfind(u"M", 0) == 0 ? 2 : 0);
    }
  }
  String display;
  for (const String& part : {given, middle, surname})
    if (!part.empty()) display += (display.empty() ? u"" : u" ") + part;
  AddText(entry, "DISPLAY_NAME", display);
  if (!emails.empty()) {
    AddText(entry, "EMAIL_ADDRESS", emails[preferred]);
    AddText(entry, "ADDRTYPE", u"SMTP");
    SPropValue all;
    all.ulPropTag = PROP_TAG(PT_MV_UNICODE, PROP_ID(TagOf("CONTACT_EMAIL_ADDRESSES")));
    all.MVszW = emails;
    entry.Props.push_back(std::move(all));
    AddLong(entry, "CONTACT_DEFAULT_ADDRESS_INDEX", PT_LONG, static_cast<Integer>(preferred));
  }
  AddLong(entry, "OBJECT_TYPE", PT_LONG, entry.ObjectType);
  return entry;
}

// The logical lines of vCard text, one at a time: folded lines joined
// (vCard 2.1 keeps the blank that begins a continuation, later versions
// drop it), and quoted-printable values continued across their soft line
// breaks. One line is held at a time.
class TLogicalLines {
 public:
  using TSource = std::function<size_t(char* buffer, size_t count)>;
  explicit TLogicalLines(std::string_view text) : FText(text) {}
  // Text that comes piece by piece from the source; what lies behind the
  // line being read is dropped, so a piece or two is held.
  explicit TLogicalLines(TSource source) : FSource(std::move(source)) {}

  // The next logical line into line (its contents may be taken); false at
  // the end.
  bool Next(std::string& line) {
    while (true) {
      size_t end = FText.find_first_of("\r\n", FStart);
      // A line the text read so far ends, or a CR it ends with, waits for
      // what follows.
      while ((end == std::string_view::npos || end + 1 == FText.size()) && FSource) {
        if (FText.size() - std::min(FStart, FText.size()) > kMaxValueBytes + 2)
          throw EAddressBookValueTooLarge(u"a value is too large");
        const size_t scanned = (end == std::string_view::npos ? FText.size() : end) - std::min(FStart, FText.size());
        // What was read is dropped: the indices start again from FStart.
        More();
        end = FText.find_first_of("\r\n", FStart + scanned);
      }
      if (FStart >= FText.size()) break;
      if (end == std::string_view::npos) end = FText.size();
      const std::string_view physical = FText.substr(FStart, end - FStart);
      if (physical.size() > kMaxValueBytes) throw EAddressBookValueTooLarge(u"a value is too large");
      FStart = end;
      if (FStart < FText.size() && FText[FStart] == '\r') ++FStart;
      if (FStart < FText.size() && FText[FStart] == '\n') ++FStart;
      const bool continuation = FHave && !physical.empty() && (physical[0] == ' ' || physical[0] == '\t');
      bool complete = false;
      if (FSoftBreak && FHave) {
        FCurrent.pop_back();  // the "=" of the soft break
        FCurrent += physical;
      } else if (continuation) {
        FCurrent += FVersion21 ? physical : physical.substr(1);
      } else {
        if (FHave && IEquals(FCurrent, "VERSION:2.1")) FVersion21 = true;
        if (physical.empty()) continue;
        if (FHave) {
          line.swap(FCurrent);
          complete = true;
        }
        FCurrent.assign(physical);
        FHave = true;
      }
      // A value folded over many lines is bounded as one that is not.
      if (FCurrent.size() > kMaxValueBytes) throw EAddressBookValueTooLarge(u"a value is too large");
      const size_t colon = FCurrent.find(':');
      FSoftBreak = !FCurrent.empty() && FCurrent.back() == '=' && colon != std::string::npos &&
                   Upper(std::string_view(FCurrent).substr(0, colon)).find("QUOTED-PRINTABLE") != std::string::npos;
      if (complete) return true;
    }
    if (!FHave) return false;
    FHave = false;
    line.swap(FCurrent);
    return true;
  }

 private:
  static constexpr size_t kPiece = 1 << 16;

  // Drops what was read and appends the next piece (FStart becomes 0);
  // the source is let go at its end.
  void More() {
    FWindow.erase(0, std::min(FStart, FWindow.size()));
    FStart = 0;
    const size_t at = FWindow.size();
    FWindow.resize(at + kPiece);
    const size_t got = FSource(FWindow.data() + at, kPiece);
    FWindow.resize(at + got);
    FText = FWindow;
    if (got == 0) FSource = nullptr;
  }

  TSource FSource;
  std::string FWindow;
  std::string_view FText;
  size_t FStart = 0;
  std::string FCurrent;
  bool FHave = false;
  bool FVersion21 = false;
  bool FSoftBreak = false;
};

}  // namespace

// The cards of vCard text, one entry at a time, so a book is never held
// whole: the text is read piece by piece from the reader (UTF-16 is
// converted to UTF-8 piece by piece as well).
class TAddressBook::TCards {
 public:
  explicit TCards(TByteReader& reader) : FLines(Text(reader)) {}

  // The next card into entry; false after the last. Raises
  // EAddressBookError for text that holds no card, EAddressBookCut for text
  // that ends inside one.
  bool Next(TAddressBookEntry& entry) {
    std::string logical;
    while (FLines.Next(logical)) {
      // Outside a card, a line that is the start of "BEGIN:VCARD" and
      // nothing more is a card the end of the file cut inside its first
      // line, if nothing follows it.
      FCutBegin = FDepth == 0 && !logical.empty() && logical.size() < kBeginCard.size() &&
                  IEquals(logical, kBeginCard.substr(0, logical.size()));
      TLine line;
      if (!ParseLine(logical, line)) continue;
      if (line.Name == "BEGIN" && IEquals(line.Value, "VCARD")) {
        // A card inside a card (a 2.1 agent) belongs to the outer one.
        if (FDepth++ == 0) FCard.clear();
        FSawCard = true;
        continue;
      }
      if (line.Name == "END" && IEquals(line.Value, "VCARD")) {
        if (FDepth > 0 && --FDepth == 0) {
          entry = MakeEntry(FCard, ++FCount);
          return true;
        }
        continue;
      }
      if (FDepth == 1) FCard.push_back(std::move(line));
    }
    if (!FSawCard) throw EAddressBookError(u"The file holds no vCard contacts.");
    if (FDepth > 0) throw EAddressBookCut(Format(u"the file is cut: contact %d ends before its END:VCARD", {FCount + 1}));
    if (FCutBegin)
      throw EAddressBookCut(Format(u"the file is cut: contact %d ends inside its BEGIN:VCARD line", {FCount + 1}));
    return false;
  }

 private:
  TLogicalLines Text(TByteReader& reader) {
    const TByteOrderMark mark = ReadByteOrderMark(reader);
    if (mark == TByteOrderMark::Utf16LE || mark == TByteOrderMark::Utf16BE) {
      // UTF-16 is converted to UTF-8 a piece at a time as the lines are
      // read, never held whole in either form.
      const bool little = mark == TByteOrderMark::Utf16LE;
      return TLogicalLines([this, &reader, little](char* buffer, size_t count) {
        while (FConverted.size() - FConvertedAt < count && reader.Remaining() >= 2) {
          FConverted.erase(0, FConvertedAt);
          FConvertedAt = 0;
          for (UInt64 units = std::min<UInt64>(reader.Remaining() / 2, 32768); units > 0; --units) {
            const char16_t unit = little ? reader.U16() : reader.U16BE();
            if (FHighSurrogate != 0) {
              const char16_t high = FHighSurrogate;
              FHighSurrogate = 0;
              if (unit >= 0xDC00 && unit <= 0xDFFF) {
                AppendUtf8(FConverted, 0x10000 + ((char32_t{high} - 0xD800) << 10) + (unit - 0xDC00));
                continue;
              }
              AppendUtf8(FConverted, 0xFFFD);
            }
            if (unit >= 0xD800 && unit <= 0xDBFF)
              FHighSurrogate = unit;
            else
              AppendUtf8(FConverted, unit >= 0xDC00 && unit <= 0xDFFF ? char32_t{0xFFFD} : char32_t{unit});
          }
        }
        // A high surrogate the text ends with stands for no character.
        if (reader.Remaining() < 2 && FHighSurrogate != 0) {
          FHighSurrogate = 0;
          AppendUtf8(FConverted, 0xFFFD);
        }
        const size_t n = std::min(count, FConverted.size() - FConvertedAt);
        if (n > 0) std::memcpy(buffer, FConverted.data() + FConvertedAt, n);
        FConvertedAt += n;
        return n;
      });
    }
    return TLogicalLines([&reader](char* buffer, size_t count) {
      const std::span<const Byte> piece = reader.Bytes(static_cast<size_t>(std::min<UInt64>(reader.Remaining(), count)));
      if (!piece.empty()) std::memcpy(buffer, piece.data(), piece.size());
      return piece.size();
    });
  }

  // UTF-8 converted from UTF-16 and not yet taken, from FConvertedAt.
  std::string FConverted;
  size_t FConvertedAt = 0;
  char16_t FHighSurrogate = 0;
  TLogicalLines FLines;
  std::vector<TLine> FCard;
  static constexpr std::string_view kBeginCard = "BEGIN:VCARD";
  int FDepth = 0;
  bool FCutBegin = false;
  bool FSawCard = false;
  Integer FCount = 0;
};

TAddressBook::TAddressBook() = default;
TAddressBook::~TAddressBook() = default;

std::vector<TAddressBookEntry> TAddressBook::ParseVCards(std::span<const Byte> bytes) {
  std::vector<TAddressBookEntry> entries;
  TByteReader reader(bytes);
  TCards cards(reader);
  for (TAddressBookEntry entry; cards.Next(entry);) entries.push_back(std::move(entry));
  return entries;
}

std::unique_ptr<TAddressBook> TAddressBook::WABOpen(const WAB_PARAM& param) {
  const String& name = param.szFileName;
  if (name.size() >= 4 && UpperCase(name.substr(name.size() - 4)) == u".WAB")
    throw EAddressBookError(u"Windows Address Book files (.wab) cannot be read here; export the contacts as vCard files (.vcf).");
  // Read piece by piece as the cards are asked for where the size is
  // known (a file); whole, byte by byte, otherwise (a named pipe, which
  // cannot be sought in).
  auto book = std::make_unique<TAddressBook>();
  book->FName = name;
  struct stat st {};
  if (::stat(StringToUtf8(name).c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    book->FFile = std::make_unique<TFileStream>(name, fmOpenRead | fmShareDenyWrite);
    book->FReader = std::make_unique<TByteReader>(*book->FFile);
  } else {
    std::ifstream file(StringToUtf8(name), std::ios::binary);
    if (!file) throw EAddressBookError(Format(u"Cannot open file \"%s\".", {name}));
    book->FBytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    book->FReader = std::make_unique<TByteReader>(std::span<const Byte>(book->FBytes));
  }
  // The first card is read now: a file that holds none is refused here.
  book->SeekRow(0);
  return book;
}

void TAddressBook::SeekRow(size_t row) {
  // Going back reads the cards again from the start.
  if (!FCards || row < FRow || (row == FRow && FQueried)) {
    FCards.reset();
    FReader->Seek(0);
    FCards = std::make_unique<TCards>(*FReader);
    FRow = 0;
    FQueried = false;
    Advance();
  }
  while (FHave && FRow < row) {
    ++FRow;
    Advance();
  }
  FQueried = false;
}

void TAddressBook::Advance() {
  try {
    FHave = FCards->Next(FCurrent);
  } catch (const EAddressBookCut&) {
    throw;
  } catch (const EAddressBookValueTooLarge&) {
    throw;
  } catch (const EAddressBookError& e) {
    throw EAddressBookError(Format(u"%s is not a vCard file: %s", {FName, e.Message()}));
  }
}

bool TAddressBook::QueryRows(std::vector<SPropValue>& row) {
  row.clear();
  if (!FHave) return false;
  // The row's entry stays the current one until the next row is asked
  // for: its properties are still read through its identifier.
  if (FQueried) {
    ++FRow;
    Advance();
    if (!FHave) return false;
  }
  FQueried = true;
  for (Cardinal tag : FColumns) {
    SPropValue value;
    value.ulPropTag = PROP_TAG(PT_ERROR, PROP_ID(tag));
    for (const SPropValue& p : FCurrent.Props)
      if (PROP_ID(p.ulPropTag) == PROP_ID(tag)) {
        value = p;
        break;
      }
    row.push_back(std::move(value));
  }
  return true;
}

const std::vector<SPropValue>& TAddressBook::GetProps(const std::vector<Byte>& entryId) const {
  if (entryId.size() == 4) {
    const Cardinal n = TByteReader(entryId.data(), entryId.size()).U32();
    if (FHave && n == FRow + 1) return FCurrent.Props;
  }
  throw EAddressBookError(u"The entry does not exist.");
}

namespace {
constexpr Int64 kFileTimeUnixEpoch = 116444736000000000LL;  // 1970-01-01 in 100-ns units since 1601
constexpr double kUnixEpochDays = 25569.0;                   // 1970-01-01 as a date-time
}  // namespace

TDateTime FileTimeToLocalDateTime(Int64 fileTime) {
  const std::time_t utc = static_cast<std::time_t>((fileTime - kFileTimeUnixEpoch) / 10000000);
  std::tm local{};
  localtime_r(&utc, &local);
  const Int64 offset = local.tm_gmtoff;
  return kUnixEpochDays + static_cast<double>((fileTime - kFileTimeUnixEpoch) / 10000 + offset * 1000) / 86400000.0;
}

Int64 LocalDateTimeToFileTime(TDateTime value) {
  Word year, month, day, hour, minute, second, msec;
  DecodeDateTime(value, year, month, day, hour, minute, second, msec);
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  local.tm_isdst = -1;
  const std::time_t utc = mktime(&local);
  return kFileTimeUnixEpoch + static_cast<Int64>(utc) * 10000000 + msec * 10000LL;
}
