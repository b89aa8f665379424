#include "import/readers/ImportFromXML.h"

#include "import/ImportExceptions.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <unordered_set>

#include "import/ImportMessages.h"
#include "import/VODUtils.h"
#include "import/ValueConversion.h"
#include "import/readers/SMXMLEngine.h"
#include "platform/db/DataSet.h"
#include "platform/rtl/Bcd.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/ByteReader.h"
#include "platform/rtl/CountedText.h"
#include "platform/rtl/DateTimeUtils.h"
#include "platform/rtl/TextConvert.h"
#include "platform/rtl/Variant.h"
#include "platform/rtl/XmlReader.h"

using namespace SMI;

namespace {

// The value of an attribute item of the element (name without case).
String AttributeValue(const TSMXMLItem& element, StringView name, bool& found) {
  for (const auto& item : element.Items) {
    if (item->Kind == ikAttribute && SameText(item->TagName, name)) {
      found = true;
      return item->Value.AsString();
    }
  }
  found = false;
  return {};
}

String AttributeValue(const TSMXMLItem& element, StringView name) {
  bool found = false;
  return AttributeValue(element, name, found);
}

// A value as a normalized record holds it: the characters that would end
// it early are references, which the field's reading decodes again.
String EncodeMarkup(const String& text) {
  String out;
  out.reserve(text.size() + 16);
  for (char16_t c : text) {
    switch (c) {
      case u'&': out += u"&amp;"; break;
      case u'<': out += u"&lt;"; break;
      case u'>': out += u"&gt;"; break;
      case u'"': out += u"&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

bool IsBlankText(StringView text) {
  return std::all_of(text.begin(), text.end(),
                     [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; });
}

// The first element (the item itself first, depth first) named so without
// case.
TSMXMLItem* FindElement(TSMXMLItem& from, StringView name) {
  if (from.Kind == ikProperty && SameText(from.TagName, name)) return &from;
  for (auto& item : from.Items)
    if (TSMXMLItem* found = FindElement(*item, name)) return found;
  return nullptr;
}

// The encoding the document's declaration names, empty without one. The
// declaration is ASCII in every set; in UTF-16 its zero bytes are passed
// over. The stream is left where it was.
String DeclaredEncoding(TStream& stream) {
  const Int64 at = stream.Position();
  std::string head(512, '\0');
  head.resize(static_cast<size_t>(std::max<Int64>(stream.Read(head.data(), static_cast<Int64>(head.size())), 0)));
  stream.SetPosition(at);
  size_t markLength = 0;
  const TByteOrderMark mark = DetectByteOrderMark(head.data(), head.size(), &markLength);
  head.erase(0, markLength);
  if (mark == TByteOrderMark::Utf16LE || mark == TByteOrderMark::Utf16BE || (head.size() > 1 && head[0] == '\0') ||
      (head.size() > 1 && head[1] == '\0'))
    std::erase(head, '\0');
  if (!head.starts_with("<?xml")) return {};
  const size_t end = head.find("?>");
  if (end == std::string::npos) return {};
  String attributes;
  for (size_t i = 5; i < end; ++i) attributes.push_back(static_cast<unsigned char>(head[i]));
  String encoding;
  FindAttribute(attributes, u"encoding", encoding);
  return encoding;
}

}  // namespace

// One load's state: the tags, the counters and the field list being filled.
// The document's elements are built into items as the reader meets them;
// each record goes to the sink as it closes and is freed. The sink may
// pause the load (Pause) and the caller goes on with Resume, so the
// document is read as its records are taken.
class TXMLRecordLoader {
 public:
  using TSink = std::function<void(String&& record)>;

  TXMLRecordLoader(const TSMIXMLTags& tags, const String& tableName, std::vector<TXMLField>* fields, TSink sink,
                   Integer first, Integer last)
      : FTags(tags), FTable(UpperCase(tableName)), FFields(fields), FSink(std::move(sink)), FFirst(first),
        FLast(last) {
    FRecordsName = tags.RecordsTag.empty() ? u"ROWDATA" : tags.RecordsTag;
    FRowName = tags.RowTag.empty() ? u"ROW" : tags.RowTag;
    FRecordName = tags.RecordTag.empty() ? u"RECORD" : tags.RecordTag;
  }

  // Reads the stream from its position as the records are taken; the
  // stream must live until the load ends. sourceName names the source in
  // the error of a text that is no XML or is cut.
  void Start(TStream& stream, const String& sourceName) {
    FSourceName = sourceName;
    FStream = &stream;
    FStart = stream.Position();
    FEncoding = DeclaredEncoding(stream);
    // Names are read as written: the records and record tags name elements
    // with their prefixes ("rs:data", "z:row"), and a prefix no
    // declaration binds is still XML 1.0.
    TXmlReaderOptions options;
    options.Namespaces = false;
    FReader = std::make_unique<TXmlReader>(stream, options);
    Run();
  }
  // Goes on with a paused load.
  void Resume() { Run(); }
  // Asked from the sink: the load stops after the record.
  void Pause() { FPauseAsked = true; }
  // The records whose fields become the columns: records 1 to last, or,
  // for last 0 or less, those read until the load first pauses; no pause
  // is taken before. Fields first found in a later record the run takes
  // are counted in late. Without a call every record read is scanned.
  void SetScan(Int64 last, TXMLLateFields* late) {
    FScanToPause = last <= 0;
    FScanLast = FScanToPause ? std::numeric_limits<Int64>::max() : last;
    FLate = late;
  }
  // The scan is over: a field not met by now makes no column.
  void EndScan() {
    FScanEnded = true;
    if (FLate != nullptr) FLate->Scanned = std::min(FCounter - 1, FScanLast);
  }
  bool Ended() const { return FEnded; }
  // The encoding the declaration names.
  const String& Encoding() const { return FEncoding; }

 private:
  // What an open element is to the records: kept in the tree (outside the
  // records element), a record, a field or group inside one, a child of
  // the records element that holds records below it (SubNodes), or one
  // passed over.
  enum TRole : Byte { rlKept, rlRecord, rlInRecord, rlGroup, rlSkipped };
  // An element being read: its role, its item in the tree (rlKept only),
  // its name inside a record, its text so far and its attributes, which
  // become fields or items after its children once it closes.
  struct TOpen {
    TRole Role;
    TSMXMLItem* Node;
    String Name;
    String Text;
    std::vector<std::pair<String, String>> Attributes;
    bool HasChildren = false;
  };

  void Run() {
    FPauseAsked = false;
    try {
      while (!FDone && !(FPauseAsked && (FScanToPause || FCounter > FScanLast))) {
        if (!FReader->Read()) {
          FEnded = true;
          break;
        }
        switch (FReader->NodeType()) {
          case ntElement:
            StartElement();
            if (FReader->IsEmptyElement()) EndElement();
            break;
          case ntEndElement: EndElement(); break;
          case ntText: Text(FReader->Value()); break;
          default: break;
        }
      }
    } catch (const XmlException& e) {
      // A text with no element at all is no XML document, and one that
      // ends inside its elements is cut: each said so, not in the parser's
      // words about the character where it stopped.
      if (!FAnyElement) RaiseDamagedFile(FSourceName, u"the file holds no XML element");
      if (FDepth > 0 && EndsAfter(e.Offset()))
        RaiseDamagedFile(FSourceName, u"the document is cut: its elements are not all closed");
      RaiseDamagedFile(FSourceName, e.Message());
    } catch (const ESMIValueTooLarge&) {
      RaiseValueTooLarge(FSourceName);
    }
    if (FDone) FEnded = true;
    if (!FEnded) return;
    if (!FDone && !FAnyElement) RaiseDamagedFile(FSourceName, u"the file holds no XML element");
    // A whole document without the element chosen to hold the records
    // would import as no rows, as if it had none.
    if (!FDone && FRecordsItem == nullptr)
      RaiseDamagedFile(FSourceName, u"no element named \"" + FRecordsName + u"\" was found");
    ReadFieldList();
  }

  // Whether the input from the fault's offset on holds no ">": the
  // document stopped inside its last tag or after it, never ending what it
  // opened. Unknown (false) where the reader gives no offset.
  bool EndsAfter(Int64 offset) {
    if (offset < 0 || FStream == nullptr) return false;
    FStream->SetPosition(FStart + offset);
    char block[4096];
    for (Int64 got; (got = FStream->Read(block, sizeof block)) > 0;)
      if (std::memchr(block, '>', static_cast<size_t>(got)) != nullptr) return false;
    return true;
  }

  // A new open element on top, reusing the room of one closed before.
  TOpen& Push(TRole role, TSMXMLItem* node) {
    if (FDepth == FOpen.size()) FOpen.emplace_back();
    TOpen& open = FOpen[FDepth++];
    open.Role = role;
    open.Node = node;
    open.Name.clear();
    open.Text.clear();
    open.Attributes.clear();
    open.HasChildren = false;
    return open;
  }

  void StartElement() {
    FAnyElement = true;
    TRole role = rlKept;
    TSMXMLItem* node = nullptr;
    if (FDepth == 0) {
      node = FDocument.AddItem();
    } else {
      TOpen& parent = FOpen[FDepth - 1];
      parent.HasChildren = true;
      // Blanks between child elements are layout, not the element's text.
      if (!parent.Text.empty() && IsBlankText(parent.Text)) parent.Text.clear();
      switch (parent.Role) {
        case rlKept:
          if (parent.Node == FRecordsItem || (FRecordsItem == nullptr && IsRecordsElement(*parent.Node))) {
            FRecordsItem = parent.Node;
            role = RoleBelowRecords();
          } else {
            node = parent.Node->AddItem();
          }
          break;
        case rlGroup: role = RoleBelowRecords(); break;
        case rlRecord:
        case rlInRecord: role = rlInRecord; break;
        case rlSkipped: role = rlSkipped; break;
      }
    }
    TOpen& open = Push(role, node);
    if (role == rlSkipped || role == rlGroup) return;
    if (node != nullptr) node->TagName = FReader->Name();
    if (role == rlRecord) {
      // A packet's field list stands before its records: read before the
      // first record's fields are met.
      ReadFieldList();
      FRecordAsAttributes = FRecordAsRow;
      FRecord.clear();
      FFieldIndex = 0;
    } else if (role == rlInRecord) {
      open.Name = FReader->Name();
    }
    for (int i = 0, n = FReader->AttributeCount(); i < n; ++i) {
      const String& name = FReader->AttributeName(i);
      // Namespace declarations bind prefixes; they hold no value.
      if (name.starts_with(u"xmlns") && (name.size() == 5 || name[5] == u':')) continue;
      open.Attributes.emplace_back(name, FReader->AttributeValue(i));
    }
  }

  // The role of an element below the records element (or below a group):
  // a record by its name, else a group with SubNodes, else passed over.
  TRole RoleBelowRecords() {
    const String& name = FReader->Name();
    FRecordAsRow = FTags.SameStrings(name, FRowName);
    if (FRecordAsRow || FTags.SameStrings(name, FRecordName) || (!FTable.empty() && FTags.SameStrings(name, FTable)))
      return rlRecord;
    return FTags.SubNodes ? rlGroup : rlSkipped;
  }

  void Text(const String& text) {
    if (FDepth == 0) return;
    TOpen& open = FOpen[FDepth - 1];
    if (open.Role == rlSkipped || open.Role == rlGroup || (open.HasChildren && IsBlankText(text))) return;
    if (open.Text.size() + text.size() > kMaxValueBytes) RaiseValueTooLarge(String());
    open.Text += text;
  }

  void EndElement() {
    if (FDepth == 0) return;
    TOpen& open = FOpen[--FDepth];
    switch (open.Role) {
      case rlKept: {
        TSMXMLItem* node = open.Node;
        // A leaf's text is its value, whatever it holds; an element with
        // children or attributes keeps only text that is more than blanks.
        if ((!open.HasChildren && open.Attributes.empty()) || !IsBlankText(open.Text)) node->Value = Variant(open.Text);
        for (const auto& [name, value] : open.Attributes) {
          TSMXMLItem* item = node->AddItem();
          item->Kind = ikAttribute;
          item->TagName = name;
          item->Value = Variant(value);
        }
        // The first records element has ended: later ones are not read.
        if (node == FRecordsItem || (FRecordsItem == nullptr && IsRecordsElement(*node))) FDone = true;
        break;
      }
      case rlInRecord:
        // A nested element gives its leaves, its own text and its
        // attributes: the record holds every value it holds.
        if ((!open.HasChildren && open.Attributes.empty()) || !IsBlankText(open.Text)) AddField(open.Name, open.Text);
        for (const auto& [name, value] : open.Attributes) AddField(name, value);
        break;
      case rlRecord:
        for (const auto& [name, value] : open.Attributes) AddField(name, value);
        TakeRecord();
        break;
      case rlGroup:
      case rlSkipped: break;
    }
  }

  // The record element is named as the record tags are compared: by
  // case too when the tags say so.
  bool IsRecordsElement(const TSMXMLItem& item) const { return FTags.SameStrings(item.TagName, FRecordsName); }

  // A field of the record being read, in its normalized form: the value's
  // markup characters as references, so that none ends it early. Names
  // that differ in case are distinct fields, as XML's names are.
  void AddField(const String& name, const String& value) {
    FRecord += FRecordAsAttributes ? u" " : u" <";
    FRecord += name;
    FRecord += FRecordAsAttributes ? u"=\"" : u">";
    if (std::any_of(value.begin(), value.end(),
                    [](char16_t c) { return c == u'&' || c == u'<' || c == u'>' || c == u'"'; }))
      FRecord += EncodeMarkup(value);
    else
      FRecord += value;
    if (FRecordAsAttributes) {
      FRecord += u'"';
    } else {
      FRecord += u"</";
      FRecord += name;
      FRecord += u'>';
    }
    if (FFields != nullptr) NoteField(name);
  }

  // The columns are the fields of every record scanned, in the order they
  // are first met; a packet's field list stands for them. A record after
  // the scan that the run takes may hold a field no column reads: its
  // value is counted, never dropped unseen.
  void NoteField(const String& name) {
    if (FFieldListGiven) return;
    // Records mostly repeat the fields of the one before in its order: a
    // name equal to the known one at its place needs no look-up.
    const size_t at = FFieldIndex++;
    if (at < FFieldAt.size()) {
      const String* known = FFieldAt[at];
      if (known != nullptr && known->size() == name.size() &&
          std::memcmp(known->data(), name.data(), name.size() * sizeof(char16_t)) == 0)
        return;
    }
    NoteNewField(name, at);
  }

  // A field not known at its place: known elsewhere, new to the scan, or
  // found after it.
  [[gnu::noinline]] void NoteNewField(const String& name, size_t at) {
    if (at >= FFieldAt.size()) FFieldAt.resize(at + 1);
    const String* known = nullptr;
    if (Scanning()) {
      const auto [field, added] = FKnown.insert(name);
      if (added) FFields->push_back({name, false, itString, 0});
      known = &*field;
    } else if (const auto field = FKnown.find(name); field != FKnown.end()) {
      known = &*field;
    } else if (FLate != nullptr && FCounter >= FFirst && FCounter <= FLast) {
      if (FLate->Values++ == 0) FLate->FirstName = name, FLate->FirstRecord = FCounter;
      if (FLate->Names.insert(name).second) ++FLate->Fields;
    }
    FFieldAt[at] = known;
  }

  bool Scanning() const { return !FScanEnded && FCounter <= FScanLast; }

  void TakeRecord() {
    // A record element without fields is a row whose every value is
    // null: a row the document holds is never passed over.
    const size_t size = FRecord.size();
    if (FSink && FCounter >= FFirst && FCounter <= FLast) FSink(std::move(FRecord));
    // The next record is likely as long: grown once, not piece by piece.
    FRecord.clear();
    FRecord.reserve(size);
    if (++FCounter > FLast) FDone = true;
  }

  // The dataset packet's field list, once, when the list is still empty.
  void ReadFieldList() {
    if (FFieldListRead || FFields == nullptr) return;
    FFieldListRead = true;
    if (!FFields->empty()) return;
    TSMXMLItem* at = nullptr;
    for (const char16_t* name : {u"DATAPACKET", u"METADATA", u"FIELDS"}) at = FindElement(at ? *at : FDocument, name);
    if (at == nullptr) return;
    for (auto& child : at->Items) {
      if (child->Kind != ikProperty || !FTags.SameStrings(child->TagName, u"FIELD")) continue;
      TXMLField field;
      field.HasDescription = true;
      bool hasType = false;
      const String type = AttributeValue(*child, u"fieldtype", hasType);
      field.DataType = hasType ? GetDataType(type, AttributeValue(*child, u"SUBTYPE")) : itString;
      field.Decimal = hasType && LowerCase(type) == u"fixed";
      field.Width = StrToIntDef(AttributeValue(*child, u"WIDTH"), 0);
      bool named = false;
      field.Name = AttributeValue(*child, u"attrname", named);
      if (!named) field.Name = String(strField) + IntToStr(static_cast<Int64>(FFields->size() + 1));
      FFields->push_back(std::move(field));
    }
    FFieldListGiven = !FFields->empty();
  }

  TStream* FStream = nullptr;
  Int64 FStart = 0;
  std::unique_ptr<TXmlReader> FReader;
  // The document's elements read and not freed; its children are the root.
  TSMXMLItem FDocument;
  // The open elements, the innermost last; the entries from FDepth on
  // are closed ones whose room is reused.
  std::vector<TOpen> FOpen;
  size_t FDepth = 0;
  TSMIXMLTags FTags;
  String FTable, FRecordsName, FRowName, FRecordName, FSourceName, FEncoding;
  std::vector<TXMLField>* FFields;
  TSink FSink;
  Integer FFirst, FLast;
  Int64 FCounter = 1;
  TSMXMLItem* FRecordsItem = nullptr;
  // The record being read: its normalized fields.
  String FRecord;
  // The fields met while scanning (a look-up that does not grow with their
  // count), the last record scanned, and where the fields found after the
  // scan are counted (none: not counted).
  std::unordered_set<String> FKnown;
  // The known field at each place of the last records (none: a field not
  // known there), and the place of the next field of the record.
  std::vector<const String*> FFieldAt;
  size_t FFieldIndex = 0;
  Int64 FScanLast = std::numeric_limits<Int64>::max();
  bool FScanToPause = false;
  bool FScanEnded = false;
  bool FFieldListGiven = false;
  TXMLLateFields* FLate = nullptr;
  bool FRecordAsAttributes = false;
  bool FRecordAsRow = false;
  bool FAnyElement = false;
  bool FDone = false;
  bool FEnded = false;
  bool FPauseAsked = false;
  bool FFieldListRead = false;
};

bool ReadPacketMoment(StringView text, TDateTime& value) {
  const auto digits = [&text](size_t from, size_t count) {
    Integer v = 0;
    for (size_t i = from; i < from + count; ++i) {
      if (i >= text.size() || text[i] < u'0' || text[i] > u'9') return -1;
      v = v * 10 + (text[i] - u'0');
    }
    return v;
  };
  // The day the platform counts from stands for a time without a date.
  Integer year = 1899, month = 12, day = 30, hour = 0, minute = 0, second = 0, msec = 0;
  size_t at = 0;
  if (text.size() >= 8 && digits(0, 8) >= 0) {
    year = digits(0, 4), month = digits(4, 2), day = digits(6, 2);
    at = text.size() == 8 ? 8 : 9;
    if (at == 9 && text[8] != u'T') return false;
  }
  if (at < text.size()) {
    hour = digits(at, 2), minute = digits(at + 3, 2), second = digits(at + 6, 2);
    if (hour < 0 || minute < 0 || second < 0 || text[at + 2] != u':' || text[at + 5] != u':') return false;
    at += 8;
    // Milliseconds after ":", "." or right after the seconds.
    if (at < text.size() && (text[at] == u':' || text[at] == u'.')) ++at;
    const size_t fraction = text.size() - at;
    if (fraction > 3 || (fraction > 0 && (msec = digits(at, fraction)) < 0)) return false;
    for (size_t n = fraction; n < 3; ++n) msec *= 10;
  } else if (at == 0) {
    return false;
  }
  return TryEncodeDateTime(static_cast<Word>(year), static_cast<Word>(month), static_cast<Word>(day),
                           static_cast<Word>(hour), static_cast<Word>(minute), static_cast<Word>(second),
                           static_cast<Word>(msec), value);
}

TSMIDataType GetDataType(const String& fieldType, const String& subType) {
  const String type = LowerCase(fieldType), sub = LowerCase(subType);
  if (type == u"i2" || type == u"i4" || type == u"ui2") return itInteger;
  if (type == u"boolean") return itBoolean;
  if (type == u"r8") return itFloat;
  if (type == u"date") return itDate;
  if (type == u"time") return itTime;
  if (type == u"datetime") return itDateTime;
  if (type == u"blob") {
    if (sub == u"text") return itMEMO;
    if (sub == u"graphic" || sub == u"picture" || sub == u"image") return itGraphic;
    return itBLOB;
  }
  if (type == u"memo") return itMEMO;
  if (type == u"graphic" || type == u"picture") return itGraphic;
  if (sub == u"image") return itGraphic;
  if (type == u"fixed") return itFloat;
  if (type == u"bin.hex") return sub == u"graphic" ? itGraphic : sub == u"text" ? itMEMO : itBLOB;
  return itString;
}

void LoadXMLFromStream(bool preview, std::vector<TXMLField>* fields, std::vector<String>* records, TStream& stream,
                       const String& tableName, String& encoding, Integer firstRecord, Integer lastRecord,
                       Integer previewCount, const TSMIXMLTags& tags, const String& sourceName) {
  if (fields != nullptr) fields->clear();
  if (records != nullptr) records->clear();
  if (preview && Int64{firstRecord} + previewCount - 1 < lastRecord)
    lastRecord = static_cast<Integer>(Int64{firstRecord} + previewCount - 1);
  TXMLRecordLoader::TSink sink;
  if (records != nullptr) sink = [records](String&& record) { records->push_back(std::move(record)); };
  TXMLRecordLoader loader(tags, tableName, fields, std::move(sink), firstRecord, lastRecord);
  loader.Start(stream, sourceName);
  encoding = loader.Encoding();
}

void LoadXMLFile(bool preview, std::vector<TXMLField>* fields, std::vector<String>* records, const String& fileName,
                 const String& tableName, String& encoding, Integer firstRecord, Integer lastRecord,
                 Integer previewCount, const TSMIXMLTags& tags) {
  TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
  LoadXMLFromStream(preview, fields, records, stream, tableName, encoding, firstRecord, lastRecord, previewCount, tags,
                    fileName);
}

namespace {

// The value of the field named n in the record, searched in text (the
// record itself, or its upper-case copy with n in upper case): at the
// first place the name stands in one of the attribute forms ' n="',
// ' n = "' and LF 'n="' (the value runs to the next quote), or in the
// element form '<n>' (the value runs to the next "<" or ">" that no "!"
// follows, and an end tag '</n>' must follow). A normalized record holds
// one form only, and no value holds a quote or a "<".
bool FindValueIn(StringView text, StringView n, StringView record, String& value) {
  if (n.empty()) return false;
  for (size_t at = text.find(n); at != StringView::npos; at = text.find(n, at + 1)) {
    if (at == 0) continue;
    const char16_t before = text[at - 1];
    const StringView after = text.substr(at + n.size());
    size_t start = StringView::npos;
    if ((before == u' ' || before == u'\n') && after.starts_with(u"=\""))
      start = at + n.size() + 2;
    else if (before == u' ' && after.starts_with(u" = \""))
      start = at + n.size() + 4;
    if (start != StringView::npos) {
      const size_t quote = record.find(u'"', start);
      if (quote == StringView::npos) return false;
      value.assign(record.substr(start, quote - start));
      return true;
    }
    if (before != u'<' || !after.starts_with(u'>')) continue;
    start = at + n.size() + 1;
    size_t i = start;
    while (i < record.size() && record[i] != u'<' && record[i] != u'>') ++i;
    while (i + 1 < record.size() && record[i + 1] == u'!') {
      ++i;
      while (i < record.size() && record[i] != u'<' && record[i] != u'>') ++i;
    }
    // The end tag stands where the value ends, or somewhere after it.
    const auto endsAt = [&](size_t p) {
      return p + n.size() + 2 < text.size() && text[p] == u'<' && text[p + 1] == u'/' &&
             text.substr(p + 2, n.size()) == n && text[p + 2 + n.size()] == u'>';
    };
    if (!endsAt(i)) {
      size_t close = text.find(n, start);
      while (close != StringView::npos && !(close >= 2 && endsAt(close - 2))) close = text.find(n, close + 1);
      if (close == StringView::npos) return false;
      i = std::min(i, close - 2);
    }
    value.assign(record.substr(start, i - start));
    if (value.size() >= 3 && value.compare(0, 2, u"<!") == 0) value = value.substr(2, value.size() - 3);
    return true;
  }
  return false;
}

}  // namespace

bool FindXMLValue(StringView name, StringView record, String& value, String* upperRecord) {
  // A field written with the name's own case is that field: XML names
  // differ by case, so "Name" and "NAME" are two fields. Any other case
  // finds the first field of the name.
  if (FindValueIn(record, name, record, value)) return true;
  String upperText;
  String& upper = upperRecord != nullptr ? *upperRecord : upperText;
  if (upper.empty()) upper = UpperCase(record);
  return FindValueIn(upper, UpperCase(name), record, value);
}

String GetValue(const String& name, const String& record) {
  String value;
  return FindXMLValue(name, record, value) ? value : name;
}

void LoadXMLPreview(void* grid, const String& fieldList, const String& fileName, const String& tableName,
                    Integer firstRecord, Integer lastRecord, Integer previewCount, bool flag,
                    std::vector<String>& fieldNames, const TMarkupPreviewCallback& callback,
                    const TSMIXMLTags& tags) {
  std::vector<TXMLField> fields;
  std::vector<String> records;
  String encoding;
  LoadXMLFile(true, &fields, &records, fileName, tableName, encoding, firstRecord, lastRecord, previewCount, tags);
  fieldNames.clear();
  if (fieldList.empty()) {
    for (const TXMLField& field : fields) fieldNames.push_back(field.Name);
  } else {
    for (size_t start = 0; start <= fieldList.size();) {
      const size_t semi = std::min(fieldList.find(u';', start), fieldList.size());
      fieldNames.push_back(fieldList.substr(start, semi - start));
      start = semi + 1;
    }
  }
  std::vector<Variant> values;
  for (size_t r = 0; r < records.size(); ++r) {
    values.clear();
    for (const String& name : fieldNames) {
      String value;
      values.push_back(FindXMLValue(name, records[r], value) ? Variant(value) : Variant::Null());
    }
    if (callback) callback(grid, static_cast<Integer>(fieldNames.size()), static_cast<Integer>(r + 1), flag, values);
  }
}

// ---- the import component ---------------------------------------------------------

TRADerevuFromXML::TRADerevuFromXML(TComponent* owner) : TRADerevuBaseComponent(owner) { SetTableType(teXML); }

void TRADerevuFromXML::Assign(const TRADerevuBaseComponent& source) {
  if (const auto* xml = dynamic_cast<const TRADerevuFromXML*>(&source)) {
    FXMLTags.Assign(xml->FXMLTags);
    FEncoding = xml->FEncoding;
    FBLOBEncoding = xml->FBLOBEncoding;
    return;
  }
  TRADerevuBaseComponent::Assign(source);
}

TRADerevuFromXML::~TRADerevuFromXML() = default;

void TRADerevuFromXML::BeforeImport() {
  TRADerevuBaseComponent::BeforeImport();
  CloseDocument();
  FTagsLacked.clear();
  FRecordsLoaded = 0;
  FLateFields = {};
  FColumnsFromDocument = false;
  TStream* stream = DataStream;
  if (stream == nullptr) {
    FFile = std::make_unique<TFileStream>(SourceFileName(), fmOpenRead | fmShareDenyWrite);
    stream = FFile.get();
  }
  FLoader = std::make_unique<TXMLRecordLoader>(FXMLTags, GetTableName(), &lstCaptions,
                                               [this](String&& record) {
                                                 FRecords.Push(std::move(record));
                                                 if (FRecords.Full()) FLoader->Pause();
                                               },
                                               RowFirst(), RowLast());
  // The columns come from the records the scan reads: MaxScanRows of the
  // records the run takes, or else every record read ahead before the
  // first is taken.
  FLoader->SetScan(MaxScanRows() > 0 ? Int64{std::max(RowFirst(), 1)} - 1 + MaxScanRows() : 0, &FLateFields);
  FLoader->Start(*stream, DataStream != nullptr ? String() : SourceFileName());
  FLoader->EndScan();
  FEncoding = FLoader->Encoding();
  if (FLoader->Ended()) FRecords.SetEnded();
  FPacketTypes.clear();
  for (const TXMLField& field : lstCaptions)
    if (field.HasDescription && (field.DataType == itFloat || field.DataType == itDate || field.DataType == itTime ||
                                 field.DataType == itDateTime))
      FPacketTypes.emplace(UpperCase(field.Name), TPacketType{field.DataType, field.Decimal});
}

void TRADerevuFromXML::CloseDocument() {
  // The parse holds the stream: it goes first.
  FLoader.reset();
  FFile.reset();
  FRecords.Clear();
  lstCaptions.clear();
}

void TRADerevuFromXML::AfterImport() {
  CloseDocument();
  FPacketTypes.clear();
  strFromFile.clear();
  strFromFileUpper.clear();
}

bool TRADerevuFromXML::NeedMore() {
  return FRecords.Ensure([this] {
    FLoader->Resume();
    return !FLoader->Ended();
  }) && Int64{intCurRow} <= Int64{RowLast()} - RowFirst();
}

void TRADerevuFromXML::GoNext() {
  ++intCurRow;
  FRecords.Pop();
}

Integer TRADerevuFromXML::GetTotalCount() {
  // Known once the document is read to its end; until then the records
  // read so far, and the count grows as the run goes on.
  return static_cast<Integer>(std::min<Int64>(FRecords.Seen(), 2147483647));
}

bool TRADerevuFromXML::LoadRecord() {
  if (FRecords.Empty())
    strFromFile.clear();
  else
    strFromFile = FRecords.Front();
  // Made when a field is asked for in another case than the record's.
  strFromFileUpper.clear();
  ++FRecordsLoaded;
  return TRADerevuBaseComponent::LoadRecord();
}

void TRADerevuFromXML::GetFieldValue(const Variant& name, Variant& value) {
  TRADerevuBaseComponent::GetFieldValue(name, value);
  String text;
  if (!FindXMLValue(value.AsString(), strFromFile, text, &strFromFileUpper)) {
    TTagLacked& lacked = FTagsLacked[UpperCase(value.AsString())];
    if (lacked.Last != FRecordsLoaded) {
      lacked.Last = FRecordsLoaded;
      ++lacked.Records;
    }
    value = Variant::Null();
    return;
  }
  ReplaceHTMLChars(text);
  // A dataset packet writes its numbers with "." and its moments in its
  // own digits whatever the locale: read so, they are numbers and moments;
  // any other text stays for the conversion to refuse.
  if (!FPacketTypes.empty()) {
    const auto typed = FPacketTypes.find(UpperCase(value.AsString()));
    double number;
    TDateTime moment;
    // An exact decimal keeps every digit it was written with.
    TBcd decimal;
    if (typed != FPacketTypes.end() && typed->second.Decimal && TryStrToBcd(text, decimal, u'.')) {
      value = VarFMTBcdCreate(decimal);
      return;
    }
    if (typed != FPacketTypes.end() && typed->second.Type == itFloat && ReadNumberWithSeparator(text, u'.', number)) {
      value = Variant(number);
      return;
    }
    if (typed != FPacketTypes.end() && typed->second.Type != itFloat && ReadPacketMoment(text, moment)) {
      value = Variant::FromDateTime(moment);
      return;
    }
  }
  value = Variant(text);
}

String TRADerevuFromXML::SourceNotes() const {
  // Only columns made from the document miss a field: the destination's
  // fields read any field of their name.
  if (!FColumnsFromDocument || FLateFields.Values == 0) return {};
  const Int64 values = FLateFields.Values;
  return Format(CountedForm(TTextLanguage::English, strXMLLateFields, values),
                {values, FLateFields.Scanned, FLateFields.Fields, FLateFields.FirstName, FLateFields.FirstRecord});
}

bool TRADerevuFromXML::SourceColumnMissing(const String& name) {
  const auto lacked = FTagsLacked.find(UpperCase(name));
  return FRecordsLoaded > 0 && lacked != FTagsLacked.end() && lacked->second.Records >= FRecordsLoaded;
}

bool TRADerevuFromXML::KnowsSourceColumn(const String& name) {
  return std::any_of(lstCaptions.begin(), lstCaptions.end(),
                     [&name](const TXMLField& field) { return SameText(field.Name, name); });
}

bool TRADerevuFromXML::NotDefined(String& propertyName) {
  if (TRADerevuBaseComponent::NotDefined(propertyName)) return true;
  if (!SourceFileName().empty()) return false;
  propertyName = u"SourceFileName";
  return true;
}

String TRADerevuFromXML::FillFileFilters() const { return String(strFormatD) + u"|*.XML|" + strAllFiles; }

void TRADerevuFromXML::DetectAutoMapping() {
  FColumnsFromDocument = false;
  if (RowFieldNames() <= 0 && DataSet() != nullptr && DataSet()->Fields().Count() > 0) {
    TRADerevuBaseComponent::DetectAutoMapping();
    return;
  }
  FColumnsFromDocument = true;
  for (size_t k = 0; k < lstCaptions.size(); ++k) {
    const TXMLField& field = lstCaptions[k];
    TSMIColumn& column = *Columns().Add();
    if (field.HasDescription) {
      column.FieldName = column.Caption = field.Name;
      column.DataType = field.DataType;
      column.Size = field.Width;
      continue;
    }
    // A plain name reads as itself; an entry that looks like a record
    // names its field by its attributes.
    String name = GetValue(u"attrname", field.Name);
    if (name == u"attrname")
      name = field.Name.find_first_of(u"=<>") == String::npos ? field.Name : u"attrname" + IntToStr(static_cast<Int64>(k + 1));
    column.FieldName = column.Caption = name;
    column.DataType = GetDataType(GetValue(u"fieldtype", field.Name), GetValue(u"subtype", field.Name));
    column.Size = StrToIntDef(GetValue(u"width", field.Name), 0);
  }
  // Elements or field-list entries named alike (the case aside) must still
  // name distinct destination fields; each column goes on reading by the
  // name its caption keeps.
  Columns().MakeFieldNamesUnique();
}

void TRADerevuFromXML::GetColumnFieldName(Integer index, String& name) {
  if (!FColumnsFromDocument) {
    TRADerevuBaseComponent::GetColumnFieldName(index, name);
    return;
  }
  name = MappedSourceName(Columns().Columns(index).Caption);
}

void TRADerevuFromXML::LoadSpecificationFromStrings(const TWideStrings& list) {
  TRADerevuBaseComponent::LoadSpecificationFromStrings(list);
  FXMLTags.LoadFromStrings(list);
}

void TRADerevuFromXML::SaveSpecificationToStringList(TWideStrings& list, const String& specName) {
  TRADerevuBaseComponent::SaveSpecificationToStringList(list, specName);
  FXMLTags.SaveToStrings(list);
}
