#include "import/readers/MSExcelX.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <cstring>
#include <unordered_map>

#include "import/ImportExceptions.h"
#include "import/ImportMessages.h"
#include "import/VODUtils.h"
#include "import/readers/IsoDateTime.h"
#include "import/readers/MSExcelXParts.h"
#include "import/readers/PartCharset.h"
#include "import/readers/ReadAhead.h"
#include "import/readers/SMXMLEngine.h"
#include "import/readers/XmlTokenizer.h"
#include "import/readers/ZipArchiveReader.h"
#include "platform/rtl/ByteReader.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/TextConvert.h"
#include "platform/win/CompoundFile.h"

using namespace SMI;
using namespace msexcelx;

using smi::LooksLikeZip;
using smi::TZipArchive;

namespace {

// The largest sheet the package formats describe; cells beyond are dropped.
constexpr Integer kPackageRows = 1048576;
constexpr Integer kPackageColumns = 16384;

[[noreturn]] void RaiseInvalidFormat() { throw ESMIFileFormatException(String(strEInvalidFileFormat)); }

// A relationship id's attribute ("r:id" under any prefix).
String RelationshipId(StringView attributes) {
  size_t at = 0;
  while ((at = attributes.find(u":id", at)) != StringView::npos) {
    size_t start = at;
    while (start > 0 && attributes[start - 1] != u' ' && attributes[start - 1] != u'\t' &&
           attributes[start - 1] != u'\n' && attributes[start - 1] != u'\r')
      --start;
    String value;
    if (FindAttribute(attributes, attributes.substr(start, at + 3 - start), value)) return value;
    at += 3;
  }
  return {};
}

std::string_view TrimBlanks(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// A number written with "." (and maybe an exponent); false when it is none.
bool ReadNumber(std::string_view text, double& value) {
  text = TrimBlanks(text);
  if (text.empty()) return false;
  const char* first = text.data();
  const char* last = first + text.size();
  if (*first == '+') ++first;
  const auto result = std::from_chars(first, last, value);
  return result.ec == std::errc() && result.ptr == last;
}

// The characters the format writes as "_xHHHH_" (those XML cannot carry,
// such as a CR that belongs to the value) decoded; "_x005F_" is an
// underscore that would otherwise start such an escape.
void DecodeCharacterEscapes(String& text) {
  auto hex = [](char16_t c) -> int {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    return -1;
  };
  size_t to = 0;
  for (size_t from = 0; from < text.size();) {
    if (text[from] == u'_' && from + 7 <= text.size() && text[from + 1] == u'x' && text[from + 6] == u'_') {
      int value = 0;
      size_t k = from + 2;
      for (; k < from + 6 && hex(text[k]) >= 0; ++k) value = value * 16 + hex(text[k]);
      if (k == from + 6) {
        text[to++] = static_cast<char16_t>(value);
        from += 7;
        continue;
      }
    }
    text[to++] = text[from++];
  }
  text.resize(to);
}

// A part's path from a relationship target, relative to the folder of the
// part that names it.
std::string ResolveTarget(const std::string& folder, const std::string& target) {
  if (!target.empty() && target[0] == '/') return target.substr(1);
  std::string path = folder;
  std::string rest = target;
  while (rest.rfind("../", 0) == 0) {
    rest.erase(0, 3);
    if (!path.empty()) path.pop_back();
    const size_t slash = path.rfind('/');
    path = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  }
  while (rest.rfind("./", 0) == 0) rest.erase(0, 2);
  return path + rest;
}

String UpperExtension(const String& fileName) {
  const size_t dot = fileName.rfind(u'.');
  const size_t slash = fileName.rfind(u'/');
  if (dot == String::npos || (slash != String::npos && dot < slash)) return {};
  return UpperCase(fileName.substr(dot));
}

// The bytes of a package part as a stream, inflated as they are read, so a
// binary part is parsed through the checked reader without ever being held
// whole. Only reading on is possible.
class TEntryStream : public TStream {
 public:
  explicit TEntryStream(smi::TZipEntryReader& entry) : FEntry(entry) {}
  Int64 Read(void* buffer, Int64 count) override {
    return static_cast<Int64>(FEntry.Read(buffer, static_cast<size_t>(std::max<Int64>(count, 0))));
  }
  Int64 Write(const void*, Int64) override { RaiseInvalidFormat(); }
  Int64 Seek(Int64 offset, TSeekOrigin origin) override {
    const Int64 here = static_cast<Int64>(FEntry.Position());
    const Int64 to = origin == TSeekOrigin::soCurrent ? here + offset : origin == TSeekOrigin::soEnd ? Size() + offset : offset;
    if (to != here) RaiseInvalidFormat();
    return here;
  }
  void SetSize(Int64) override { RaiseInvalidFormat(); }
  Int64 Size() override { return static_cast<Int64>(std::min<UInt64>(FEntry.Size(), INT64_MAX)); }

 private:
  smi::TZipEntryReader& FEntry;
};

// A defined name: its options, the sheet it belongs to, its name, then its
// formula as a count of token bytes and the tokens (the formula's extra
// data after them is not kept). The tokens are kept one byte a character,
// as the XLS reader keeps them, so nothing of them is lost to a code page.
smi::TXLSName ReadDefinedName(TByteReader& data) {
  smi::TXLSName name;
  name.Options = data.U16();
  data.Seek(9);
  name.Name = ReadWideString(data);
  if (data.Has(4)) {
    const Cardinal size = data.U32();
    const std::span<const Byte> formula = data.Bytes(size);
    name.Formula.assign(formula.begin(), formula.end());
  }
  return name;
}

}  // namespace

namespace msexcelx {

[[noreturn]] void RaisePartCut(const std::string& path) {
  throw ESMIFileFormatException(Format(strEPartCut, {Utf8ToString(path)}));
}

// The name after a namespace prefix ("x:c" → "c").
StringView LocalName(StringView name) {
  const size_t colon = name.rfind(u':');
  return colon == StringView::npos ? name : name.substr(colon + 1);
}

StringView ParentName(const TSMXMLItem* parent) {
  return parent != nullptr ? LocalName(parent->TagName) : StringView();
}

String Attribute(StringView attributes, StringView name) {
  String value;
  FindAttribute(attributes, name, value);
  return value;
}

String DecodedAttribute(StringView attributes, StringView name) {
  String value = Attribute(attributes, name);
  DecodeXmlEntities(value);
  return value;
}

Integer IntAttribute(StringView attributes, StringView name, Integer fallback) {
  return StrToIntDef(Trim(Attribute(attributes, name)), fallback);
}

// A cell's or shared string's text as the cell holds it. Line ends written
// as they stand are read as XML reads them (CR LF and a lone CR are one
// LF) before references, so that a CR written "&#13;" or "_x000D_" stays.
// Plain ASCII without any of these, the common case, is widened as it is.
String TextOf(std::string_view raw) {
  bool plain = true, escapes = false;
  for (size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    if (static_cast<unsigned char>(c) >= 0x80 || c == '&' || c == '\r') plain = false;
    if (c == '_' && i + 1 < raw.size() && raw[i + 1] == 'x') escapes = true;
  }
  if (plain && !escapes) return String(raw.begin(), raw.end());
  String text;
  if (raw.find('\r') == std::string_view::npos) {
    text = XmlTextToString(raw);
  } else {
    std::string lines;
    lines.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] != '\r') {
        lines += raw[i];
        continue;
      }
      lines += '\n';
      if (i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
    }
    text = XmlTextToString(lines);
  }
  if (escapes) DecodeCharacterEscapes(text);
  return text;
}

// A decimal integer between blanks; fallback for anything else.
Integer IntOf(std::string_view text, Integer fallback) {
  text = TrimBlanks(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  Integer value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  return result.ec == std::errc() && result.ptr == text.data() + text.size() && !text.empty() ? value : fallback;
}

// The name after a namespace prefix ("x:c" → "c").
std::string_view LocalName(std::string_view name) {
  const size_t colon = name.rfind(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// Passes over the element just opened, up to its end tag.
void SkipElement(TXmlTokenizer& xml) {
  int depth = 1;
  while (depth > 0) {
    switch (xml.Next()) {
      case TXmlTokenizer::tkEnd: return;
      case TXmlTokenizer::tkStartTag:
        if (!xml.SelfClosing()) ++depth;
        break;
      case TXmlTokenizer::tkEndTag: --depth; break;
      default: break;
    }
  }
}

// The raw text of the element just opened, up to its end tag (inner
// elements passed over), appended to text.
void CollectText(TXmlTokenizer& xml, std::string& text) {
  if (xml.SelfClosing()) return;
  const size_t start = text.size();
  while (true) {
    switch (xml.Next()) {
      case TXmlTokenizer::tkEnd:
      case TXmlTokenizer::tkEndTag: return;
      case TXmlTokenizer::tkText:
        text.append(xml.Text());
        CheckTextSize(text.size() - start);
        break;
      case TXmlTokenizer::tkStartTag:
        if (!xml.SelfClosing()) SkipElement(xml);
        break;
    }
  }
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A BIFF12 wide string: a 32-bit character count and UTF-16 units.
String ReadWideString(TByteReader& r) {
  const Cardinal count = r.U32();
  if (count == 0xFFFFFFFF) return {};
  if (UInt64{count} * 2 > r.Remaining()) r.Fail(static_cast<size_t>(count) * 2);
  return Utf16LEText(r.Bytes(static_cast<size_t>(count) * 2));
}

void DrainEntry(smi::TZipEntryReader& entry) {
  char rest[4096];
  while (entry.Read(rest, sizeof rest) > 0) {
  }
}

}  // namespace msexcelx

TMSExcelX::TMSExcelX(TComponent* owner) : TCustomMSExcel(owner) { FVersion = evExcel12; }
TMSExcelX::~TMSExcelX() = default;

bool TMSExcelX::IsBinaryExtension(const String& fileName) {
  const String ext = UpperExtension(fileName);
  return ext == u".XLSB" || ext == u".XLTB" || ext == u".XLAB";
}

bool TMSExcelX::IsPackageExtension(const String& fileName) {
  const String ext = UpperExtension(fileName);
  return IsBinaryExtension(fileName) || ext == u".XLSX" || ext == u".XLSM" || ext == u".XLTX" || ext == u".XLTM" ||
         ext == u".XLAX" || ext == u".XLAM";
}

void TMSExcelX::LoadFromFile(const String& fileName) {
  TSpreadSheetFile::LoadFromFile(fileName);
  FVersion = IsBinaryExtension(fileName) ? evExcel12Bin : evExcel12;
  auto file = std::make_unique<TFileStream>(fileName, fmOpenRead | fmShareDenyWrite);
  Byte head[8] = {};
  const size_t got = static_cast<size_t>(std::max<Int64>(file->Read(head, sizeof head), 0));
  file->SetPosition(0);
  if (TCompoundFile::IsCompoundFile(head, got)) {
    // The package inside a compound file is taken out whole.
    std::vector<Byte> data(static_cast<size_t>(std::max<Int64>(file->Size(), 0)));
    if (!data.empty()) file->ReadBuffer(data.data(), static_cast<Int64>(data.size()));
    LoadBytes(std::move(data));
    return;
  }
  // A package is read from the file as its parts are inflated, never
  // whole.
  ResetLoad();
  if (!LooksLikeZip(head, got)) RaiseInvalidFormat();
  auto zip = std::make_unique<TZipArchive>();
  zip->OpenFile(std::move(file), fileName);
  ReadArchive(std::move(zip));
}

void TMSExcelX::LoadFromStream(TStream& stream) {
  TSpreadSheetFile::LoadFromStream(stream);
  std::vector<Byte> data(static_cast<size_t>(std::max<Int64>(stream.Size() - stream.Position(), 0)));
  if (!data.empty()) stream.ReadBuffer(data.data(), static_cast<Int64>(data.size()));
  LoadBytes(std::move(data));
}

void TMSExcelX::InternalLoadFromOLEStream(TStream& stream) {
  ApplyEvents();
  std::vector<Byte> data(static_cast<size_t>(std::max<Int64>(stream.Size() - stream.Position(), 0)));
  if (!data.empty()) stream.ReadBuffer(data.data(), static_cast<Int64>(data.size()));
  LoadBytes(std::move(data));
}

void TMSExcelX::ResetLoad() {
  FSheetXml.reset();
  FBinarySheet.reset();
  FZip.reset();
  FRowsOnDemandSheet = false;
  PutBuiltInFormats(true);
}

void TMSExcelX::LoadBytes(std::vector<Byte> bytes) {
  ResetLoad();
  if (TCompoundFile::IsCompoundFile(bytes.data(), bytes.size())) {
    LoadCompoundFile(std::move(bytes));
    return;
  }
  if (!LooksLikeZip(bytes.data(), bytes.size())) RaiseInvalidFormat();
  auto zip = std::make_unique<TZipArchive>();
  zip->LoadFromBytes(std::move(bytes));
  ReadArchive(std::move(zip));
}

void TMSExcelX::ReadArchive(std::unique_ptr<TZipArchiveReader> zip) {
  FZip = std::move(zip);
  ReadPackage(*FZip);
  // A sheet read on demand still needs the archive.
  if (!FSheetXml && !FBinarySheet) FZip.reset();
}

void TMSExcelX::LoadCompoundFile(std::vector<Byte> bytes) {
  TCompoundFile file;
  Integer package = -1;
  try {
    file.LoadFromBytes(std::move(bytes));
    if (file.Find(TCompoundFile::Root, u"EncryptionInfo") >= 0) RefuseEncrypted();
    package = file.Find(TCompoundFile::Root, u"Package");
  } catch (const ECompoundFileError&) {
    RaiseInvalidFormat();
  }
  // A compound file without a package is no workbook of this kind.
  if (package < 0 || file.Entry(package).Type != cetStream) RaiseInvalidFormat();
  std::vector<Byte> inner = file.ReadStream(package);
  if (!LooksLikeZip(inner.data(), inner.size())) RaiseInvalidFormat();
  auto zip = std::make_unique<TZipArchive>();
  zip->LoadFromBytes(std::move(inner));
  ReadArchive(std::move(zip));
}

bool TMSExcelX::ParseXmlPart(TZipArchive& zip, const std::string& path, TSMXMLEngine& engine) {
  const Integer index = zip.GetIndexByFileName(path);
  if (index < 0) return false;
  auto entry = zip.OpenEntry(index);
  engine.ForceUtf8 = true;
  // These parts are built into a tree whole: one past the bound of a token
  // is refused before it fills memory.
  engine.LoadFromSource(Utf8PartSource(
      [&entry, &path](char* buffer, size_t count) {
        const size_t got = entry->Read(buffer, count);
        if (entry->Position() > kMaxTokenBytes)
          throw ESMIFileFormatException(Format(strEPartTooLarge, {Utf8ToString(path), Int64{kMaxTokenBytes >> 20}}));
        return got;
      },
      path));
  // Whatever the parse left unread is still checked (size and checksum).
  DrainEntry(*entry);
  return true;
}

void TMSExcelX::ReadDocProps(TZipArchive& zip) {
  for (const char* part : {"docProps/app.xml", "docProps/core.xml"}) {
    try {
      TSMXMLEngine engine;
      if (!ParseXmlPart(zip, part, engine)) continue;
      auto walk = [this](auto&& self, TSMXMLItem* item) -> void {
        if (item->Kind == ikProperty) FSummaryInformation.ParseXMLPair(item->TagName, item->GetTagXMLValue());
        for (auto& child : item->Items) self(self, child.get());
      };
      walk(walk, engine.RootItem());
    } catch (const Exception&) {
      // Document properties never fail the load.
    }
  }
}

std::vector<TMSExcelX::TRelationship> TMSExcelX::Relationships(TZipArchive& zip, const std::string& part) {
  // A part's relationships are in "_rels/NAME.rels" beside it; the
  // package's own in "_rels/.rels". Targets are relative to the part's
  // folder.
  const std::string folder = FolderOf(part);
  std::vector<TRelationship> found;
  TSMXMLEngine rels;
  rels.OnTag = [&](TComponent*, TSMXMLItem*, const String& tag, const String&, const String& attributes,
                   bool& accept) {
    if (LocalName(tag) != u"Relationship") return;
    accept = false;
    const String type = Attribute(attributes, u"Type");
    const size_t slash = type.rfind(u'/');
    found.push_back({Attribute(attributes, u"Id"), slash == String::npos ? type : type.substr(slash + 1),
                     ResolveTarget(folder, StringToUtf8(DecodedAttribute(attributes, u"Target")))});
  };
  ParseXmlPart(zip, folder + "_rels/" + part.substr(folder.size()) + ".rels", rels);
  return found;
}

void TMSExcelX::ReadPackage(TZipArchive& zip) {
  if (HasParseItem(ipiSummaryInformation)) ReadDocProps(zip);
  if (HasParseItem(ipiVBA)) ReadVBAPart(zip);
  if (!HasParseItem(ipiText) && !HasParseItem(ipiComments)) return;

  // The workbook part is the package's office document (normally
  // xl/workbook.xml, or .bin in the binary form).
  std::string workbook;
  for (const TRelationship& item : Relationships(zip, ""))
    if (item.Type == u"officeDocument") workbook = item.Target;
  if (workbook.empty() || zip.GetIndexByFileName(workbook) < 0)
    workbook = zip.GetIndexByFileName("xl/workbook.bin") >= 0 && zip.GetIndexByFileName("xl/workbook.xml") < 0
                   ? "xl/workbook.bin"
                   : "xl/workbook.xml";
  const bool binary = workbook.size() > 4 && workbook.compare(workbook.size() - 4, 4, ".bin") == 0;
  FVersion = binary ? evExcel12Bin : evExcel12;
  const bool hasWorkbook = zip.GetIndexByFileName(workbook) >= 0;

  // Related parts by their relationships, with the usual names as fallback.
  const std::vector<TRelationship> related = Relationships(zip, workbook);
  auto partOfType = [&](StringView type, const std::string& fallback) {
    for (const TRelationship& item : related)
      if (item.Type == type) return item.Target;
    return fallback;
  };

  FSheetParts.clear();
  if (binary) {
    ReadBinaryPart(zip, workbook);
  } else {
    FSheetParts = ReadWorkbookXml(zip, workbook);
  }
  {
    // Sheets find their parts by id, the last relationship of an id
    // winning: a workbook of many sheets and relationships is matched in
    // the time of their count, not of its square.
    std::unordered_map<String, const std::string*> targets;
    targets.reserve(related.size());
    for (const TRelationship& item : related) targets[item.Id] = &item.Target;
    for (TSheetPart& sheet : FSheetParts) {
      const auto found = targets.find(String(sheet.Path.begin(), sheet.Path.end()));
      sheet.Path = found != targets.end() ? *found->second : std::string();
    }
  }
  if (FSheetParts.empty()) {
    // Sheet names from the document's title list, else three default ones.
    TSMXMLEngine app;
    app.OnTag = [this](TComponent*, TSMXMLItem* parent, const String& tag, const String& text, const String&,
                       bool& accept) {
      if (tag == u"vt:lpstr" && ParentName(parent) == u"vector") {
        String name = text;
        DecodeXmlEntities(name);
        FSheetParts.push_back({name, {}});
        accept = false;
      }
    };
    ParseXmlPart(zip, "docProps/app.xml", app);
    if (FSheetParts.empty())
      for (int i = 1; i <= 3; ++i) FSheetParts.push_back({String(strSheetName) + IntToStr(i), {}});
  }
  // Parts not found through a relationship are taken by position.
  bool anySheet = false;
  for (size_t i = 0; i < FSheetParts.size(); ++i) {
    std::string& path = FSheetParts[i].Path;
    const std::string n = std::to_string(i + 1);
    if (path.empty() || zip.GetIndexByFileName(path) < 0) {
      path = binary ? "xl/worksheets/sheet" + n + ".bin" : "xl/worksheets/sheet" + n + ".xml";
      if (!binary && zip.GetIndexByFileName(path) < 0) path = "xl/sheet" + n + ".xml";
    }
    anySheet = anySheet || zip.GetIndexByFileName(path) >= 0;
  }
  RefuseSharedSheetParts(zip);
  // Each sheet's notes are placed on the sheet whose part names them.
  if (HasParseItem(ipiComments) && !binary) ReadComments(zip);
  if (!HasParseItem(ipiText)) return;
  // A package of some other kind (a document, a presentation) has parts
  // but no worksheet: it is refused with that reason, never read as an
  // empty workbook.
  if (!anySheet) {
    if (!hasWorkbook) RaiseInvalidFormat();
    throw ESMIFileFormatException(String(strENotWorkbook));
  }

  const std::string folder = FolderOf(workbook);
  if (binary) {
    ReadBinaryPart(zip, partOfType(u"sharedStrings", folder + "sharedStrings.bin"));
    ReadBinaryPart(zip, partOfType(u"styles", folder + "styles.bin"));
    ResolveFontColors();
  } else {
    ReadSharedStringsXml(zip, partOfType(u"sharedStrings", folder + "sharedStrings.xml"));
    ReadStylesXml(zip, partOfType(u"styles", folder + "styles.xml"));
  }

  for (size_t i = 0; i < FSheetParts.size(); ++i) {
    bool skip = false;
    if (OnSheet) OnSheet(this, FSheetParts[i].Name, static_cast<Integer>(i), skip);
    if (skip) continue;
    FCurSheet = static_cast<Integer>(i);
    intRowCount = intColCount = -1;
    CountIsDefined = false;
    if (zip.GetIndexByFileName(FSheetParts[i].Path) < 0) continue;
    if (binary)
      ReadBinaryPart(zip, FSheetParts[i].Path);
    else
      ReadSheetXml(zip, FSheetParts[i].Path);
  }
}

void TMSExcelX::RefuseSharedSheetParts(TZipArchive& zip) const {
  // A part is one sheet's: read once for each sheet that named it, a part
  // named by thousands of sheets would cost its rows thousands of times.
  // No writer names a part twice, so such a workbook is refused.
  std::unordered_map<Integer, size_t> owners;
  owners.reserve(FSheetParts.size());
  for (size_t i = 0; i < FSheetParts.size(); ++i) {
    const Integer index = zip.GetIndexByFileName(FSheetParts[i].Path);
    if (index < 0) continue;
    const auto [owner, first] = owners.emplace(index, i);
    if (!first)
      throw ESMIFileFormatException(Format(strESheetPartShared, {FSheetParts[owner->second].Name, FSheetParts[i].Name,
                                                                 Utf8ToString(FSheetParts[i].Path)}));
  }
}

std::vector<TMSExcelX::TSheetPart> TMSExcelX::ReadWorkbookXml(TZipArchive& zip, const std::string& workbookPath) {
  std::vector<TSheetPart> sheets;
  TSMXMLEngine engine;
  engine.OnTag = [&](TComponent*, TSMXMLItem* parent, const String& tag, const String& text,
                     const String& attributes, bool& accept) {
    const StringView name = LocalName(tag);
    if (name == u"sheet" && ParentName(parent) == u"sheets") {
      const String id = RelationshipId(attributes);
      sheets.push_back({DecodedAttribute(attributes, u"name"), std::string(id.begin(), id.end())});
      accept = false;
    } else if (name == u"workbookPr") {
      const String date1904 = Attribute(attributes, u"date1904");
      if (date1904 == u"1" || SameText(date1904, u"true")) FBaseDate = 1462;
      accept = false;
    } else if (name == u"definedName") {
      String formula = text;
      DecodeXmlEntities(formula);
      Names.push_back({DecodedAttribute(attributes, u"name"), formula, 0});
      accept = false;
    } else {
      accept = name == u"workbook" || name == u"sheets" || name == u"definedNames";
    }
  };
  ParseXmlPart(zip, workbookPath, engine);
  return sheets;
}

void TMSExcelX::ReadSharedStringsXml(TZipArchive& zip, const std::string& path) {
  const Integer index = zip.GetIndexByFileName(path);
  if (index < 0) return;
  auto entry = zip.OpenEntry(index);
  TXmlTokenizer xml(Utf8PartSource([&entry](char* buffer, size_t count) { return entry->Read(buffer, count); }, path));
  // The open elements read: items, rich-text runs and the others (the
  // table, the document's element).
  enum TOpen : Byte { opOther, opItem, opRun };
  std::vector<TOpen> open;
  bool inItem = false;
  std::string text;
  size_t itemBytes = 0;  // of the item's runs so far
  for (TXmlTokenizer::TToken token; (token = xml.Next()) != TXmlTokenizer::tkEnd;) {
    if (token == TXmlTokenizer::tkText) continue;
    if (token == TXmlTokenizer::tkEndTag) {
      if (open.empty()) continue;
      if (open.back() == opItem) inItem = false;
      open.pop_back();
      continue;
    }
    const std::string_view name = LocalName(xml.Name());
    const TOpen parent = open.empty() ? opOther : open.back();
    TOpen element = opOther;
    if (open.empty() || name == "sst") {
      element = opOther;
    } else if (name == "si" || name == "sstItem") {
      // Every item is an entry, also one without text, so that the indices
      // of the cells stay right.
      SST.Add({});
      itemBytes = 0;
      inItem = !xml.SelfClosing();
      element = opItem;
    } else if (name == "t" && inItem && (parent == opItem || parent == opRun)) {
      // Rich-text runs are joined as they are.
      text.clear();
      CollectText(xml, text);
      itemBytes += text.size();
      CheckTextSize(itemBytes);
      SST.AppendToLast(TextOf(text));
      continue;
    } else if (name == "r") {
      element = opRun;
    } else {
      // Phonetic runs, run properties.
      if (!xml.SelfClosing()) SkipElement(xml);
      continue;
    }
    if (!xml.SelfClosing()) open.push_back(element);
  }
  // Whatever the parse left unread is still checked (size and checksum).
  DrainEntry(*entry);
  // A table cut short would shift no index but lose the strings after
  // the cut: the cells that use them would read empty.
  if (!open.empty()) RaisePartCut(path);
}

// The cells of an XML sheet part, read from the UTF-8 bytes as they are
// inflated. The part is inflated and parsed on a thread of its own, which
// hands over only what the sheet holds (each cell's place, style, type and
// raw value text, the rows' ends, the size, the column widths), not the
// tokens of the markup; the caller turns the values into cells. With a
// pause row set, the reading stops once a row after it that holds a value
// has closed, and goes on when asked.
class TMSExcelX::TSheetXml {
 public:
  TSheetXml(TMSExcelX& owner, const TZipArchive& zip, const std::string& path, Integer pauseAfter)
      : FOwner(owner),
        FEntry(zip.OpenEntry(zip.GetIndexByFileName(path))),
        FParse(FEntry.get(), path, static_cast<bool>(owner.OnColumnWidth)),
        FAhead([this](TBatch& batch) { return FParse.Fill(batch); }),
        FPauseAfter(pauseAfter) {}

  void Start() { Run(); }
  bool Paused() const { return FPaused; }
  // Reads the whole part without handing a cell over and takes the size
  // the cells it would hand over give: rows and columns (0 when none).
  void Measure(Integer& rows, Integer& columns) {
    FMeasure = true;
    FPauseAfter = -1;
    Run();
    Finish();
    rows = FMeasuredRows;
    columns = FMeasuredColumns;
  }
  // Takes the size the sheet does not give.
  void SetSize(Integer rows, Integer columns) {
    FDimensionRows = rows;
    FDimensionColumns = columns;
  }
  // The sheet's size from its dimension: rows and columns (0 when unknown).
  Integer DimensionRows() const { return FDimensionRows; }
  Integer DimensionColumns() const { return FDimensionColumns; }
  // Reads on until a row after `row` holds a value, or the part ends: the
  // rows up to `row` are then complete, and those without a value (an
  // empty row element, a row of formatted empty cells) are empty rows
  // inside the sheet's used range, not its end.
  void ReadThrough(Integer row) {
    FPauseAfter = row;
    while (FPaused && FLastValueRow <= row) {
      FPaused = false;
      Run();
    }
  }
  // After the part's end: the parse has read the rest of the part, so its
  // checks (size and checksum) have run; what they raised is raised here.
  void Finish() {
    while (FAhead.Next() != nullptr) {
    }
  }

 private:
  // A value's type attribute, told apart once on the parsing thread.
  enum TValueType : Byte { vtNumber, vtShared, vtString, vtInline, vtError, vtDate, vtBoolean };
  enum TEventKind : Byte { ekValue, ekRowEnd, ekDimension, ekColumnWidth };
  // ekValue: a cell's value (Row, Col, Style, Type, the text); ekRowEnd: a
  // row has closed (Row); ekDimension: the size (Row rows, Col columns);
  // ekColumnWidth: columns Row..Col-1 are as wide as the text says.
  struct TEvent {
    TEventKind Kind;
    TValueType Type;
    Integer Row, Col, Style;
    Cardinal TextAt, TextSize;
  };
  struct TBatch {
    std::vector<TEvent> Events;
    std::string Bytes;
    void Clear() {
      Events.clear();
      Bytes.clear();
    }
  };

  // The parse, on the reading thread.
  class TParse {
   public:
    TParse(smi::TZipEntryReader* entry, const std::string& path, bool widths)
        : FXml(Utf8PartSource([entry](char* buffer, size_t count) { return entry->Read(buffer, count); }, path)),
          FPath(path),
          FWidths(widths) {}

    // The next events; false at the part's end, once the rest of the part
    // is read.
    bool Fill(TBatch& batch) {
      FBatch = &batch;
      while (batch.Events.size() < kBatchEvents && batch.Bytes.size() < kBatchBytes) {
        if (!Step()) {
          FXml.Drain();
          // A sheet cut short is no sheet of the rows before the cut.
          if (!FStack.empty()) RaisePartCut(FPath);
          return false;
        }
      }
      return true;
    }

   private:
    static constexpr size_t kBatchEvents = 1 << 13;
    static constexpr size_t kBatchBytes = 1 << 18;

    // The elements read; any other is passed over whole.
    enum TElement : Byte { elOther, elSheet, elSheetData, elRow, elCell, elValue, elInline, elRun, elText, elCols };

    static TElement ElementOf(std::string_view name, TElement parent, bool widths) {
      if (name == "c") return elCell;
      if (name == "row") return elRow;
      if (name == "v") return parent == elCell ? elValue : elOther;
      if (name == "is") return elInline;
      if (name == "r") return elRun;
      if (name == "t") return parent == elInline || parent == elRun ? elText : elOther;
      if (name == "worksheet") return elSheet;
      if (name == "sheetData") return elSheetData;
      if (name == "cols" && widths) return elCols;
      return elOther;
    }

    static TValueType ValueTypeOf(std::string_view t) {
      if (t == "s") return vtShared;
      if (t == "str") return vtString;
      if (t == "inlineStr") return vtInline;
      if (t == "e") return vtError;
      if (t == "d") return vtDate;
      if (t == "b") return vtBoolean;
      return vtNumber;
    }

    TEvent& Add(TEventKind kind) {
      TEvent& e = FBatch->Events.emplace_back();
      e.Kind = kind;
      return e;
    }

    // One token; false at the end.
    bool Step() {
      const TXmlTokenizer::TToken token = FXml.Next();
      if (token == TXmlTokenizer::tkEnd) return false;
      if (token == TXmlTokenizer::tkText) return true;
      if (token == TXmlTokenizer::tkEndTag) {
        if (FStack.empty()) return true;
        const TElement closed = FStack.back();
        FStack.pop_back();
        if (closed == elCell) {
          if (FHasInline) AddText(AddCellEvent(vtInline), FInlineText);
        } else if (closed == elRow) {
          Add(ekRowEnd).Row = FRow;
        }
        return true;
      }
      const std::string_view name = LocalName(FXml.Name());
      // The document's element is read whatever its name.
      const TElement parent = FStack.empty() ? elSheet : FStack.back();
      const TElement element = FStack.empty() ? elSheet : ElementOf(name, parent, FWidths);
      switch (element) {
        case elCell: StartCell(); break;
        case elValue: {
          // The text goes straight into the batch.
          std::string& bytes = FBatch->Bytes;
          const size_t at = bytes.size();
          CollectText(FXml, bytes);
          TEvent& e = AddCellEvent(FCellType);
          e.TextAt = static_cast<Cardinal>(at);
          e.TextSize = static_cast<Cardinal>(bytes.size() - at);
          return true;
        }
        case elText:
          CollectText(FXml, FInlineText);
          CheckTextSize(FInlineText.size());
          FHasInline = true;
          return true;
        case elRow: {
          std::string_view r;
          FXml.Attribute("r", r);
          const Integer number = IntOf(r, 0);
          // A row without a number follows the one before; none follows
          // the last row a number can name.
          if (number <= 0 && FRow == std::numeric_limits<Integer>::max()) RaiseInvalidFormat();
          FRow = number > 0 ? number - 1 : FRow + 1;
          FNextCol = 0;
          break;
        }
        case elOther:
          if (name == "dimension") ReadDimension();
          else if (name == "col" && parent == elCols) ReadColumnWidths();
          if (!FXml.SelfClosing()) SkipElement(FXml);
          return true;
        default: break;
      }
      // "<c/>" and the like hold nothing more.
      if (!FXml.SelfClosing()) FStack.push_back(element);
      return true;
    }

    void StartCell() {
      static constexpr std::string_view kNames[] = {"r", "t", "s"};
      std::string_view values[3];
      FXml.Attributes(kNames, values, 3);
      Integer r = -1, c = -1;
      if (values[0].data() != nullptr) ParseCellRef(values[0], r, c);
      // A cell without a (readable) reference takes the next column.
      if (r < 0 || c < 0) {
        r = std::max(FRow, 0);
        c = FNextCol;
      }
      FCellRow = r;
      FCellCol = c;
      FNextCol = c + 1;
      FRow = r;
      FCellType = ValueTypeOf(values[1]);
      FCellStyle = IntOf(values[2], -1);
      FInlineText.clear();
      FHasInline = false;
    }

    TEvent& AddCellEvent(TValueType type) {
      TEvent& e = Add(ekValue);
      e.Type = type;
      e.Row = FCellRow;
      e.Col = FCellCol;
      e.Style = FCellStyle;
      return e;
    }

    void AddText(TEvent& e, std::string_view text) {
      e.TextAt = static_cast<Cardinal>(FBatch->Bytes.size());
      e.TextSize = static_cast<Cardinal>(text.size());
      FBatch->Bytes.append(text);
    }

    void ReadDimension() {
      // "A1:J100" (or "A1" for one cell): the last cell gives the size.
      std::string_view ref;
      FXml.Attribute("ref", ref);
      const size_t colon = ref.find(':');
      Integer r = -1, c = -1;
      ParseCellRef(colon == std::string_view::npos ? ref : ref.substr(colon + 1), r, c);
      if (r >= 0 && c >= 0) {
        TEvent& e = Add(ekDimension);
        e.Row = std::min(r, kPackageRows - 1) + 1;
        e.Col = std::min(c, kPackageColumns - 1) + 1;
      }
    }

    void ReadColumnWidths() {
      static constexpr std::string_view kNames[] = {"min", "max", "width"};
      std::string_view values[3];
      FXml.Attributes(kNames, values, 3);
      if (values[0].data() == nullptr || values[1].data() == nullptr || values[2].data() == nullptr) return;
      double w = 0;
      const Integer first = IntOf(values[0], 0);
      Integer last = IntOf(values[1], 0);
      if (!ReadNumber(values[2], w) || first < 1) return;
      last = std::min(last, std::min(first + kPackageColumns, kPackageColumns));
      if (last < first) return;
      TEvent& e = Add(ekColumnWidth);
      AddText(e, values[2]);
      e.Row = first - 1;
      e.Col = last;
    }

    TXmlTokenizer FXml;
    std::string FPath;
    bool FWidths;
    TBatch* FBatch = nullptr;
    std::vector<TElement> FStack;
    Integer FRow = -1, FNextCol = 0;
    Integer FCellRow = 0, FCellCol = 0, FCellStyle = -1;
    TValueType FCellType = vtNumber;
    std::string FInlineText;
    bool FHasInline = false;
  };

  void Run() {
    while (true) {
      if (FBatch == nullptr || FIndex == FBatch->Events.size()) {
        FBatch = FAhead.Next();
        FIndex = 0;
        if (FBatch == nullptr) return;
        continue;
      }
      const TEvent& e = FBatch->Events[FIndex++];
      switch (e.Kind) {
        case ekValue:
          // The rows up to the pause are the consumer's and freed as it
          // goes on: a row that comes back to them would be lost.
          if (e.Row <= FHandedOver)
            throw ESMIExcelException(Format(strEXLSRowOutOfOrder, {static_cast<Int64>(e.Row) + 1}));
          FHighestRow = std::max(FHighestRow, e.Row);
          DeliverValue(std::string_view(FBatch->Bytes).substr(e.TextAt, e.TextSize), e);
          break;
        case ekRowEnd:
          FHighestRow = std::max(FHighestRow, e.Row);
          // The pause comes at the end of a row that holds a value past the
          // rows asked for, so the sheet's used range already reaches past
          // them. The consumer takes the width of the rows to come from the
          // sheet's size; a sheet that does not give it is measured at the
          // pause (ReadSheetXml).
          if (FPauseAfter >= 0 && FLastValueRow > FPauseAfter) {
            FPaused = true;
            FHandedOver = FHighestRow;
            return;
          }
          break;
        case ekDimension:
          FDimensionRows = e.Row;
          FDimensionColumns = e.Col;
          break;
        case ekColumnWidth: {
          double w = 0;
          ReadNumber(std::string_view(FBatch->Bytes).substr(e.TextAt, e.TextSize), w);
          for (Integer col = e.Row; col < e.Col; ++col)
            FOwner.OnColumnWidth(&FOwner, FOwner.FCurSheet, col, static_cast<Integer>(w * 256));
          break;
        }
      }
    }
  }

  void Deliver(const TEvent& e, Variant&& value, TSMICellType type, Integer format) {
    if (e.Row >= kPackageRows || e.Col >= kPackageColumns) return;
    if (FMeasure) {
      if (FOwner.KeepsCell(e.Row, e.Col, value)) {
        FMeasuredRows = std::max(FMeasuredRows, e.Row + 1);
        FMeasuredColumns = std::max(FMeasuredColumns, e.Col + 1);
      }
      return;
    }
    if (FOwner.KeepsCell(e.Row, e.Col, value)) FLastValueRow = std::max(FLastValueRow, e.Row);
    const TAlignment alignment = type == ictInteger || type == ictDecimal ? taRightJustify : taLeftJustify;
    FOwner.DeliverCell(e.Row, e.Col, format, std::move(value), alignment, type);
  }

  // A cell's value from its raw text and its type attribute.
  void DeliverValue(std::string_view text, const TEvent& e) {
    Variant value;
    TSMICellType type = ictString;
    Integer format = -1;
    switch (e.Type) {
      case vtShared: {
        const Integer index = IntOf(text, -1);
        const TSharedStrings& sst = FOwner.SST;
        if (index < 0 || index >= static_cast<Integer>(sst.size())) return;
        value = Variant(sst.Text(static_cast<size_t>(index)));
        break;
      }
      case vtString:
      case vtInline:
      case vtError:
        value = Variant(TextOf(text));
        // An error value is its text, typed as the XLS reader types errors.
        if (e.Type == vtError) type = ictUnknown;
        break;
      case vtDate: {
        TDateTime date = 0;
        // A value no date reads as is kept as its text.
        if (!ReadIsoDateTime(text, date)) {
          if (TrimBlanks(text).empty()) return;
          value = Variant(TextOf(text));
          break;
        }
        value = Variant::FromDateTime(date);
        type = ictDateTime;
        break;
      }
      case vtBoolean: {
        const std::string_view t = TrimBlanks(text);
        if (t != "0" && t != "1") return;
        value = Variant(t == "1");
        type = ictBoolean;
        break;
      }
      case vtNumber: {
        double number = 0;
        // One value that is no number is skipped, not the load.
        if (!ReadNumber(text, number)) return;
        format = e.Style;
        if (e.Style >= 0)
          FOwner.NumberValue(number, e.Style, true, value, type);
        else
          value = Variant(number), type = ictDecimal;
        break;
      }
    }
    Deliver(e, std::move(value), type, format);
  }

  TMSExcelX& FOwner;
  // The entry outlives the parse, and the parse the thread that runs it.
  std::unique_ptr<smi::TZipEntryReader> FEntry;
  TParse FParse;
  TReadAhead<TBatch> FAhead;
  const TBatch* FBatch = nullptr;
  size_t FIndex = 0;
  Integer FPauseAfter;
  bool FPaused = false;
  Integer FLastValueRow = -1;  // the last row a kept value was read in
  Integer FHighestRow = -1;  // of the cells and rows read so far
  Integer FHandedOver = -1;  // the highest row read by the last pause
  Integer FDimensionRows = 0, FDimensionColumns = 0;
  bool FMeasure = false;
  Integer FMeasuredRows = 0, FMeasuredColumns = 0;
};

// One binary part read record by record as it is inflated: its declared
// size is never allocated, and a record no larger than its own bytes. A
// sheet read on demand keeps it between its pauses.
class TMSExcelX::TBinaryPart {
 public:
  TBinaryPart(const TZipArchive& zip, Integer index, const std::string& path)
      : Entry(zip.OpenEntry(index)),
        Stream(*Entry),
        Reader(Stream, TByteReader::DefaultWindowSize,
               [](const TByteReader&, size_t) { throw ESMIFileFormatException(String(strEInvalidFileFormat)); }),
        Path(path) {}

  // The next record's type and its data; false at the part's end.
  bool Next(Cardinal& type, TByteReader& data) {
    if (Reader.AtEnd()) return false;
    // The type: one or two bytes, each further one while bit 7 is set, kept
    // with those bits; the length: up to four groups of 7 bits.
    type = Reader.U8();
    if (type & 0x80) type |= Cardinal{Reader.U8()} << 8;
    Cardinal length = 0;
    for (int shift = 0; shift < 28; shift += 7) {
      const Byte b = Reader.U8();
      length |= Cardinal{static_cast<Byte>(b & 0x7F)} << shift;
      if ((b & 0x80) == 0) break;
    }
    if (length > Reader.Remaining()) Reader.Fail(length);
    if (length > kMaxTokenBytes)
      throw ESMIFileFormatException(Format(strEPartTooLarge, {Utf8ToString(Path), Int64{kMaxTokenBytes >> 20}}));
    data = Reader.Sub(length);
    return true;
  }
  // After the last record: the entry's own end checks (size and checksum)
  // run at its end.
  void Finish() {
    DrainEntry(*Entry);
  }

  std::unique_ptr<smi::TZipEntryReader> Entry;
  TEntryStream Stream;
  TByteReader Reader;
  std::string Path;
  Integer PauseAfter = -1;  // -1: never pause
  bool Paused = false;
};

void TMSExcelX::ReadSheetXml(TZipArchive& zip, const std::string& path) {
  const bool onDemand = RowsOnDemand > 0 && FSheetIndex >= 0;
  auto sheet = std::make_unique<TSheetXml>(*this, zip, path, onDemand ? RowsOnDemand - 1 : -1);
  sheet->Start();
  TSpreadSheetCells& cells = Sheets.Spreadsheet(FCurSheet).Cells;
  if (sheet->Paused() && (sheet->DimensionColumns() <= 0 || sheet->DimensionColumns() > cells.UsedColCount)) {
    // The consumer makes its columns from the first rows, and the sheet is
    // as wide as its cells holding values: one that does not give its
    // size, or whose dimension is wider than the first rows (formatted
    // empty cells count there too), is read through once more, holding no
    // cell, for the width and the rows its values give.
    Integer rows = 0, columns = 0;
    TSheetXml(*this, zip, path, -1).Measure(rows, columns);
    sheet->SetSize(rows, std::max(columns, 1));
    if (cells.AutoUsedRangeDetect) cells.UsedColCount = std::max(cells.UsedColCount, columns);
  }
  if (sheet->Paused()) {
    // Until the rest is read, the sheet's size stands for it.
    if (OnDimensions) OnDimensions(this, FCurSheet, 0, sheet->DimensionRows(), 0, sheet->DimensionColumns());
    FSheetXml = std::move(sheet);
    FRowsOnDemandSheet = true;
    return;
  }
  sheet->Finish();
  if (!CountIsDefined && OnDimensions)
    OnDimensions(this, FCurSheet, 0, intRowCount + 1, 0, intColCount + 1);
}

void TMSExcelX::LoadRowsThrough(Integer row) {
  if (!FRowsOnDemandSheet) return;
  if (FSheetXml) {
    try {
      FSheetXml->ReadThrough(row);
      if (!FSheetXml->Paused()) {
        FSheetXml->Finish();
        FSheetXml.reset();
        FZip.reset();
        if (!CountIsDefined && OnDimensions)
          OnDimensions(this, FCurSheet, 0, intRowCount + 1, 0, intColCount + 1);
      }
    } catch (...) {
      // A damaged part ends the reading; the rows read so far stay.
      FSheetXml.reset();
      FZip.reset();
      throw;
    }
  } else if (FBinarySheet) {
    try {
      FBinarySheet->PauseAfter = row;
      while (FBinarySheet->Paused && FLastValueRow <= row) WalkBinaryPart(*FBinarySheet);
      if (!FBinarySheet->Paused) {
        FBinarySheet.reset();
        FZip.reset();
      }
    } catch (...) {
      FBinarySheet.reset();
      FZip.reset();
      throw;
    }
  }
  Sheets.Spreadsheet(FCurSheet).Cells.ReleaseRowsBefore(row);
}

// ---- binary parts -------------------------------------------------------------

void TMSExcelX::ReadBinaryPart(TZipArchive& zip, const std::string& path) {
  const Integer index = zip.GetIndexByFileName(path);
  if (index < 0) return;
  auto part = std::make_unique<TBinaryPart>(zip, index, path);
  CurrentRow = 0;
  FInSheet = false;
  FHandedOver = -1;
  FLastValueRow = -1;
  // Only the sheet to load is read on demand; the other parts are read
  // whole (the workbook, its strings and styles are needed whole).
  const bool onDemand = RowsOnDemand > 0 && FSheetIndex >= 0 && FCurSheet == FSheetIndex &&
                        FSheetIndex < static_cast<Integer>(FSheetParts.size()) && FSheetParts[FCurSheet].Path == path;
  part->PauseAfter = onDemand ? RowsOnDemand - 1 : -1;
  if (!WalkBinaryPart(*part)) return;
  // Paused after the sheet's first rows: the consumer makes its columns
  // from them, so a sheet that does not give its size is measured first
  // (a later row may be wider than the first ones).
  // The sheet is as wide as its cells holding values: one whose announced
  // width passes the first rows' (formatted empty cells count there too)
  // is measured as well.
  TSpreadSheetCells& cells = Sheets.Spreadsheet(FCurSheet).Cells;
  if (!CountIsDefined || cells.ColCount > cells.UsedColCount) {
    Integer rows = 0, columns = 0;
    MeasureBinarySheet(zip, path, rows, columns);
    CountIsDefined = true;
    if (OnDimensions) OnDimensions(this, FCurSheet, 0, rows, 0, std::max(columns, 1));
    if (cells.AutoUsedRangeDetect) cells.UsedColCount = std::max(cells.UsedColCount, columns);
  }
  FBinarySheet = std::move(part);
  FRowsOnDemandSheet = true;
}

bool TMSExcelX::WalkBinaryPart(TBinaryPart& part) {
  const UInt64 total = part.Reader.Size();
  part.Paused = false;
  Cardinal type = 0;
  TByteReader data(nullptr, 0);
  while (part.Next(type, data)) {
    UpdateProgress(static_cast<Int64>(part.Reader.Position()), static_cast<Int64>(total));
    BufferHeader.ID = static_cast<Word>(type);
    BufferHeader.Len = static_cast<Word>(data.Size());
    if (OnRecord) {
      const auto raw = data.Bytes(static_cast<size_t>(data.Size()));
      OnRecord(this, BufferHeader, std::vector<Byte>(raw.begin(), raw.end()));
      data.Seek(0);
    }
    try {
      ProcessBIFF12Record(type, data);
    } catch (const Exception& error) {
      bool abort = true;
      if (OnErrorProcess) OnErrorProcess(this, error, abort);
      if (abort) throw;
    }
    // A row has begun after one that holds a value past the rows asked
    // for: the rows before it are complete (rows come in order; one that
    // comes back is refused), and those of them without a value are empty
    // rows inside the sheet's used range, not its end.
    if (type == 0 && FInSheet && part.PauseAfter >= 0 && FLastValueRow > part.PauseAfter) {
      FHandedOver = std::max(FHandedOver, CurrentRow - 1);
      part.Paused = true;
      return true;
    }
  }
  part.Finish();
  if (FInSheet && !CountIsDefined && OnDimensions)
    OnDimensions(this, FCurSheet, 0, intRowCount + 1, 0, intColCount + 1);
  return false;
}

void TMSExcelX::MeasureBinarySheet(TZipArchive& zip, const std::string& path, Integer& rows, Integer& columns) {
  TBinaryPart part(zip, zip.GetIndexByFileName(path), path);
  rows = columns = 0;
  Integer row = 0;
  Cardinal type = 0;
  TByteReader data(nullptr, 0);
  while (part.Next(type, data)) {
    if (type == 0) {
      if (data.Has(4)) row = data.I32();
      continue;
    }
    // The cell records (blanks hold no value); a shared string that is not
    // in the table makes no cell.
    if (type < 2 || type > 11 || !data.Has(4)) continue;
    const Integer col = data.I32();
    if (type == 7) {
      data.Seek(8);
      if (!data.Has(4) || data.U32() >= SST.size()) continue;
    }
    if (row < 0 || row >= kPackageRows || col < 0 || col >= kPackageColumns || !KeepsCell(row, col, Variant(0)))
      continue;
    rows = std::max(rows, row + 1);
    columns = std::max(columns, col + 1);
  }
  part.Finish();
}

void TMSExcelX::ProcessBIFF12Record(Cardinal type, TByteReader& data) {
  auto cell = [&](Variant&& value, TSMICellType cellType, Integer format) {
    data.Seek(0);
    const Integer col = data.I32();
    if (col < 0 || col >= kPackageColumns || CurrentRow < 0 || CurrentRow >= kPackageRows) return;
    // The rows up to the pause are the consumer's and freed as it goes on:
    // a cell that comes back to them would be lost.
    if (CurrentRow <= FHandedOver)
      throw ESMIExcelException(Format(strEXLSRowOutOfOrder, {static_cast<Int64>(CurrentRow) + 1}));
    if (KeepsCell(CurrentRow, col, value)) FLastValueRow = std::max(FLastValueRow, CurrentRow);
    const TAlignment alignment = cellType == ictInteger || cellType == ictDecimal ? taRightJustify : taLeftJustify;
    DeliverCell(CurrentRow, col, format, std::move(value), alignment, cellType);
  };
  // The style is 24 bits; the byte above holds flags.
  auto style = [&]() {
    data.Seek(4);
    return static_cast<Integer>(data.U32() & 0xFFFFFF);
  };
  auto number = [&](double n) {
    const Integer s = style();
    Variant value;
    TSMICellType cellType;
    NumberValue(n, s, true, value, cellType);
    cell(std::move(value), cellType, s);
  };
  switch (type) {
    case 0: CurrentRow = data.I32(); break;
    case 1:
      if (FLoadNULLs) cell(Variant::Null(), ictEmpty, style());
      break;
    case 2: {
      data.Seek(8);
      const Variant rk = RKValue(data.U32());
      number(rk.AsDouble());
      break;
    }
    case 3:
    case 11:
      data.Seek(8);
      cell(Variant(GetErrorText(data.U8())), ictUnknown, -1);
      break;
    case 4:
    case 10:
      data.Seek(8);
      cell(Variant(data.U8() != 0), ictBoolean, -1);
      break;
    case 5:
    case 9:
      data.Seek(8);
      number(data.F64());
      break;
    case 6:
    case 8:
      data.Seek(8);
      cell(Variant(ReadWideString(data)), ictString, -1);
      break;
    case 7: {
      data.Seek(8);
      const Cardinal index = data.U32();
      if (index < SST.size()) cell(Variant(SST.Text(index)), ictString, -1);
      break;
    }
    case 19:
      data.Seek(1);
      SST.Add(ReadWideString(data));
      break;
    case 39:
      // A name that cannot be read is dropped, not the workbook: the cells
      // are what an import wants, and no cell depends on a name.
      try {
        Names.push_back(ReadDefinedName(data));
      } catch (const ESMIFileFormatException&) {
        ++DroppedNames;
      }
      break;
    case 43: ReadBinaryFont(data); break;
    case 44: {
      const Word index = data.U16();
      AddFormat(true, ReadWideString(data), index, 0, -1, -1);
      break;
    }
    case 47:
      if (XFInCellXFs) {
        data.Seek(2);
        const Word format = data.U16();
        const Word font = data.U16();
        AddFormat(false, String(), format, font, -1, -1);
      }
      break;
    case 385:
      FInSheet = true;
      CountIsDefined = false;
      intRowCount = intColCount = -1;
      break;
    case 386:
      if (!CountIsDefined && OnDimensions) OnDimensions(this, FCurSheet, 0, intRowCount + 1, 0, intColCount + 1);
      FInSheet = false;
      break;
    case 404: {
      CountIsDefined = true;
      const Integer firstRow = data.I32(), lastRow = data.I32(), firstCol = data.I32(), lastCol = data.I32();
      // The record holds the last indices; the notification takes counts.
      if (OnDimensions)
        OnDimensions(this, FCurSheet, firstRow, std::min(lastRow, kPackageRows - 1) + 1, firstCol,
                     std::min(lastCol, kPackageColumns - 1) + 1);
      break;
    }
    case 409:
      // Workbook properties: bit 0 is the 1904 date system.
      if (data.U32() & 1) FBaseDate = 1462;
      break;
    case 412: {
      data.Seek(8);
      const String id = ReadWideString(data);
      const String name = ReadWideString(data);
      FSheetParts.push_back({name, std::string(id.begin(), id.end())});
      break;
    }
    case 1257: XFInCellXFs = true; break;
    case 1258: XFInCellXFs = false; break;
    default: break;
  }
}
