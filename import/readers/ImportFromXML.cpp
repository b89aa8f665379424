#include "import/readers/ImportFromXML.h"

#include "import/ImportExceptions.h"

#include <algorithm>
#include <functional>
#include <unordered_set>

#include "import/ImportMessages.h"
#include "import/VODUtils.h"
#include "import/ValueConversion.h"
#include "import/readers/SMXMLEngine.h"
#include "platform/db/DataSet.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/TextConvert.h"

using namespace SMI;

namespace {

// The value of an attribute item of the element (name without case).
String AttributeValue(const TSMXMLItem& element, StringView name, bool& found) {
  for (const auto& item : element.Items) {
    if (item->Kind == ikAttribute && SameText(item->TagName, name)) {
      found = true;
      return item->GetTagXMLValue();
    }
  }
  found = false;
  return {};
}

String AttributeValue(const TSMXMLItem& element, StringView name) {
  bool found = false;
  return AttributeValue(element, name, found);
}

String EncodeMarkup(StringView text) {
  String out;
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

}  // namespace

// One load's state: the tags, the counters and the field list being filled.
// Each record goes to the sink as it closes; the sink may pause the parse
// (Pause) and the caller goes on with Resume, so the document is read as
// its records are taken.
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
    FEngine.OnAfterTag = [this](TComponent*, TSMXMLItem*& node, bool& cancel) { AfterTag(node, cancel); };
  }

  // Parses the stream from its position, pulling its bytes as the parse
  // needs them; the stream must live until the parse ends. sourceName
  // names the source in the error of a text that is no XML or is cut.
  void Start(TStream& stream, const String& sourceName) {
    FSourceName = sourceName;
    Step([this, &stream] {
      FEngine.LoadFromSource([&stream](char* buffer, size_t count) {
        return static_cast<size_t>(std::max<Int64>(stream.Read(buffer, static_cast<Int64>(count)), 0));
      });
    });
  }
  // Goes on with a paused parse.
  void Resume() {
    Step([this] { FEngine.Resume(); });
  }
  // Asked from the sink: the parse stops after the record.
  void Pause() { FEngine.Pause(); }
  bool Ended() const { return !FEngine.Paused(); }
  // The encoding the declaration names.
  const String& Encoding() const { return FEncoding; }

 private:
  template <typename F>
  void Step(F&& parse) {
    try {
      parse();
    } catch (const EXMLNestedTooDeep& e) {
      RaiseDamagedFile(FSourceName, e.Message());
    } catch (const ESMIValueTooLarge&) {
      RaiseValueTooLarge(FSourceName);
    }
    FEncoding.clear();
    const TSMXMLItem* root = FEngine.RootItem();
    if (SameText(root->TagName, u"?xml") && FindAttribute(root->Attributes, u"encoding", FEncoding)) {
      while (!FEncoding.empty() && (FEncoding.back() == u'"' || FEncoding.back() == u'?')) FEncoding.pop_back();
    }
    if (FEngine.Paused()) return;
    // An empty file or a table of another kind would import as no rows, a
    // cut one as the rows before the cut: either as if that were all.
    if (!FDone && FRecordsItem == nullptr && !HasElement(*FEngine.RootItem()))
      RaiseDamagedFile(FSourceName, u"the file holds no XML element");
    if (!FDone && FEngine.EndedInsideElement())
      RaiseDamagedFile(FSourceName, u"the document is cut: its elements are not all closed");
    // A whole document without the element chosen to hold the records
    // would import as no rows, as if it had none.
    if (!FDone && FRecordsItem == nullptr)
      RaiseDamagedFile(FSourceName, u"no element named \"" + FRecordsName + u"\" was found");
    ReadFieldList();
  }

  static bool HasElement(const TSMXMLItem& item) {
    for (const auto& child : item.Items)
      if (child->Kind == ikProperty && !child->TagName.starts_with(u"?")) return true;
    return false;
  }

  void AfterTag(TSMXMLItem*& node, bool& cancel) {
    if (FDone) {
      cancel = true;
      return;
    }
    TSMXMLItem* parent = node->ParentItem();
    const bool underRecords =
        parent != nullptr && (parent == FRecordsItem || (FRecordsItem == nullptr && IsRecordsElement(*parent)));
    if (underRecords) {
      // Each child of the records element is taken as it closes and freed.
      FRecordsItem = parent;
      Process(*node);
      node->Free();
      node = nullptr;
      if (FDone) cancel = true;
    } else if (node == FRecordsItem || (FRecordsItem == nullptr && IsRecordsElement(*node))) {
      // The first records element has ended: later ones are not read.
      FDone = true;
    }
  }

  // The records element is named as the record tags are compared: by
  // case too when the tags say so.
  bool IsRecordsElement(const TSMXMLItem& item) const { return FTags.SameStrings(item.TagName, FRecordsName); }

  // One child of the records element (or, with SubNodes, below it).
  void Process(TSMXMLItem& item) {
    if (FDone) return;
    item.ProcessAttributes();
    TFieldNames names;
    String record;
    if (FTags.SameStrings(item.TagName, FRowName)) {
      Normalize(item, true, record, names);
    } else if (FTags.SameStrings(item.TagName, FRecordName) ||
               (!FTable.empty() && FTags.SameStrings(item.TagName, FTable))) {
      Normalize(item, false, record, names);
    } else {
      if (FTags.SubNodes)
        for (auto& child : item.Items)
          if (child->Kind == ikProperty) Process(*child);
      return;
    }
    if (record.empty()) return;
    if (FCounter == 1 && FFields != nullptr) {
      ReadFieldList();
      if (FFields->empty())
        for (String& name : names.InOrder) FFields->push_back({std::move(name), false, itString, 0});
    }
    if (FSink && FCounter >= FFirst && FCounter <= FLast) FSink(std::move(record));
    if (++FCounter > FLast) FDone = true;
  }

  // The record's fields into the normalized form; nested elements give
  // their leaves. names receives each field name once.
  struct TFieldNames {
    std::vector<String> InOrder;
    std::unordered_set<String> Upper;  // the names met, for a look-up that does not grow with their count
  };

  static void Normalize(const TSMXMLItem& item, bool attributes, String& out, TFieldNames& names) {
    for (const auto& child : item.Items) {
      if (child->Kind == ikComment) continue;
      String value;
      if (child->Items.size() == 1 && child->Items[0]->Kind == ikCDATA) {
        // A section's text is held encoded like every other value, so its
        // markup characters cannot end the field early.
        value = EncodeMarkup(child->Items[0]->GetTagXMLValue());
      } else if (child->Items.empty()) {
        value = child->GetTagXMLValue();
      } else {
        Normalize(*child, attributes, out, names);
        continue;
      }
      const String& name = child->TagName;
      if (attributes)
        out += u" " + name + u"=\"" + value + u"\"";
      else
        out += u" <" + name + u">" + value + u"</" + name + u">";
      if (names.Upper.insert(UpperCase(name)).second) names.InOrder.push_back(name);
    }
  }

  // The dataset packet's field list, once, when the list is still empty.
  void ReadFieldList() {
    if (FFieldListRead || FFields == nullptr) return;
    FFieldListRead = true;
    if (!FFields->empty()) return;
    TSMXMLItem* at = nullptr;
    for (const char16_t* name : {u"DATAPACKET", u"METADATA", u"FIELDS"}) at = FEngine.GetItemByTag(at, name);
    if (at == nullptr) return;
    for (auto& child : at->Items) {
      if (child->Kind != ikProperty || !FTags.SameStrings(child->TagName, u"FIELD")) continue;
      child->ProcessAttributes();
      TXMLField field;
      field.HasDescription = true;
      bool hasType = false;
      const String type = AttributeValue(*child, u"fieldtype", hasType);
      field.DataType = hasType ? GetDataType(type, AttributeValue(*child, u"SUBTYPE")) : itString;
      field.Width = StrToIntDef(AttributeValue(*child, u"WIDTH"), 0);
      bool named = false;
      field.Name = AttributeValue(*child, u"attrname", named);
      if (!named) field.Name = String(strField) + IntToStr(static_cast<Int64>(FFields->size() + 1));
      FFields->push_back(std::move(field));
    }
  }

  TSMXMLEngine FEngine;
  TSMIXMLTags FTags;
  String FTable, FRecordsName, FRowName, FRecordName, FSourceName, FEncoding;
  std::vector<TXMLField>* FFields;
  TSink FSink;
  Integer FFirst, FLast;
  Int64 FCounter = 1;
  TSMXMLItem* FRecordsItem = nullptr;
  bool FDone = false;
  bool FFieldListRead = false;
};

namespace {

// Where `pattern` (upper case) first stands in the upper-case record.
size_t FindUpper(StringView upper, StringView pattern) { return upper.find(pattern); }

}  // namespace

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

bool FindXMLValue(StringView name, StringView record, String& value, const String* upperRecord) {
  const String upperText = upperRecord != nullptr ? String() : UpperCase(record);
  const StringView upper = upperRecord != nullptr ? StringView(*upperRecord) : StringView(upperText);
  const String n = UpperCase(name);
  // The attribute forms, in this order.
  for (const String& form : {u" " + n + u"=\"", u" " + n + u" = \"", u"\n" + n + u"=\""}) {
    const size_t at = FindUpper(upper, form);
    if (at == StringView::npos) continue;
    const size_t start = at + form.size();
    const size_t quote = record.find(u'"', start);
    if (quote == StringView::npos) return false;
    value.assign(record.substr(start, quote - start));
    return true;
  }
  // The element form.
  const size_t open = FindUpper(upper, u"<" + n + u">");
  if (open == StringView::npos) return false;
  const size_t close = FindUpper(upper, u"</" + n + u">");
  if (close == StringView::npos) return false;
  const size_t start = open + n.size() + 2;
  size_t i = start;
  while (i < close && i < record.size()) {
    const char16_t c = record[i];
    if ((c == u'<' || c == u'>') && !(i + 1 < record.size() && record[i + 1] == u'!')) break;
    ++i;
  }
  value.assign(record.substr(start, i > start ? i - start : 0));
  if (value.size() >= 3 && value.compare(0, 2, u"<!") == 0) value = value.substr(2, value.size() - 3);
  return true;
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
  FLoader->Start(*stream, DataStream != nullptr ? String() : SourceFileName());
  FEncoding = FLoader->Encoding();
  if (FLoader->Ended()) FRecords.SetEnded();
  FPacketNumbers.clear();
  for (const TXMLField& field : lstCaptions)
    if (field.HasDescription && field.DataType == itFloat) FPacketNumbers.insert(UpperCase(field.Name));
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
  FPacketNumbers.clear();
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
  // Every field of the row is looked up in it.
  strFromFileUpper = UpperCase(strFromFile);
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
  // A dataset packet writes its numbers with "." whatever the locale: read
  // so, they are numbers; any other text stays for the conversion to refuse.
  double number;
  if (!FPacketNumbers.empty() && FPacketNumbers.contains(UpperCase(value.AsString())) &&
      ReadNumberWithSeparator(text, u'.', number)) {
    value = Variant(number);
    return;
  }
  value = Variant(text);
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
