// The table's file loading and saving (VTD and XML rowset).
#include "table/TableFiles.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <typeinfo>
#include <unordered_map>

#include "platform/db/Fields.h"
#include "platform/rtl/ByteReader.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/ScopeGuards.h"
#include "table/Blob.h"
#include "table/DataSetService.h"
#include "table/VtdCodec.h"
#include "table/XmlRowset.h"

namespace {

constexpr char16_t SNoFieldClass[] = u"Stored field '%s' has a type without a field class";

bool IsBlobType(TDataType t) { return t == dtBlob || t == dtMemo || t == dtWideMemo; }

// Whether the table's blank record holds no object, so that a copy of
// FlatRecordTemplate stands for the one AppendLoadedRecord makes: the store
// is the table's own, and no descriptor but a blob makes an object (a blob
// slot gets its blob from the value or from FinishLoadedRecord).
bool BlankRecordIsFlat(TMemData& store) {
  if (typeid(store) != typeid(TVirtualTableData)) return false;
  for (int i = 0; i < store.Fields().Count(); ++i) {
    if (store.Fields()[i]->FDataType == dtVariant) return false;
  }
  return true;
}

}  // namespace

TCRFileFormat DetectFileFormat(const Byte* data, size_t size) {
  TByteReader r(data, size, RaiseVtdReadError);
  // A VTD file starts with its version, two bytes of which the second is
  // zero and the first below 4: never a mark, a blank or "<".
  const TByteOrderMark mark = DetectByteOrderMark(data, size);
  if (mark == TByteOrderMark::Utf16LE || mark == TByteOrderMark::Utf16BE) return ffXML;
  if (size >= 2 && ((data[0] == '<' && data[1] == 0) || (data[0] == 0 && data[1] == '<'))) return ffXML;
  if (mark == TByteOrderMark::Utf8) ReadByteOrderMark(r);
  // Blank lines before the first markup.
  while (r.Has(1) && std::string_view(" \t\r\n").find(static_cast<char>(r.UnsafeWindow()[0])) != std::string_view::npos)
    r.Skip(1);
  std::span<const Byte> p = r.Bytes(5);
  if (p[0] != '<') return ffVTD;
  if (p[1] == '!') return ffXML;  // a comment or a document type first
  size_t at = p[1] == '?' ? 2 : 1;
  auto is = [](Byte c, char lower) { return c == static_cast<Byte>(lower) || c == static_cast<Byte>(lower - 32); };
  return is(p[at], 'x') && is(p[at + 1], 'm') && is(p[at + 2], 'l') ? ffXML : ffVTD;
}

// ---------------------------------------------------------------------------
// Loading

namespace {

// Adds the stream's column definitions to defs without the table reloading
// on each of them.
void AddDefinitions(TFieldDefs& defs, const std::vector<TXmlRowsetColumn>& columns, bool& avoidRefreshData) {
  TRestoreValue refresh(avoidRefreshData, true);
  for (const TXmlRowsetColumn& column : columns) {
    TFieldDef* def = defs.Add(column.Spec.Name, column.Spec.Type, column.Spec.Size, column.Required);
    def->SetPrecision(column.Spec.Precision);
    if (column.Fixed) def->SetAttributes(def->Attributes() | faFixed);
  }
}

// Creates the stored fields of a VTD header as the table's persistent fields.
void CreateStoredFields(TVirtualTable& table, const std::vector<TVtdStoredField>& fields) {
  TComponent* owner = table.Owner() != nullptr ? table.Owner() : &table;
  for (const TVtdStoredField& f : fields) {
    if (f.Kind == fkLookup) continue;
    TFieldClass fieldClass = table.GetFieldClass(static_cast<TFieldType>(f.Type));
    if (fieldClass == nullptr) throw EReadError(Format(SNoFieldClass, {f.Name}));
    std::unique_ptr<TField> field(fieldClass(owner));
    field->SetFieldName(f.Name);
    field->SetFieldKind(static_cast<TFieldKind>(f.Kind));
    if (f.Type == ftString || f.Type == ftWideString) field->SetSize(f.Size);
    field->SetDataSet(&table);
    field.release();
  }
}

// Each stream column, decoded by its own definition, and the table field
// (with its descriptor) of the same name when there is one.
struct TVtdColumn {
  TFieldDesc Stream{nullptr};
  std::optional<TVtdValueForm> Form;  // of Stream, once it is described
  TField* Field = nullptr;
  TFieldDesc* Desc = nullptr;
};

// Reads one record's values into rec. Columns whose table field has another
// layout than the stream's go through the field, which must be in an edit
// state for that.
void ReadVtdRecord(TByteReader& r, bool wide, std::vector<TVtdColumn>& columns, TData& store, TRecBuf rec,
                   std::vector<Byte>& value) {
  for (TVtdColumn& c : columns) {
    size_t n = wide ? r.U32() : r.U16();
    if (n == 0) continue;
    if (c.Stream.FDataType == dtVariant) {
      // The value and the type code after it.
      TByteReader bytes = r.Sub(n + 2);
      Variant v = ReadVtdVariant(bytes, c.Stream.FName);
      if (c.Desc == nullptr) continue;
      if (c.Desc->FDataType == dtVariant) store.PutFieldAsVariant(c.Desc, rec, v);
      else c.Field->SetAsVariant(v);
      continue;
    }
    TByteReader bytes = r.Sub(n);
    DecodeVtdValue(*c.Form, bytes, value);
    if (c.Desc == nullptr) continue;
    if (!SameVtdLayout(c.Stream, *c.Desc)) {
      c.Field->SetAsVariant(DecodedVtdValueAsVariant(c.Stream, value));
    } else if (IsBlobType(c.Desc->FDataType)) {
      // A value read from a file has no earlier contents for a rollback
      // copy to keep.
      store.PutLoadedBlob(c.Desc, rec, value.data(), static_cast<Int64>(value.size()));
    } else {
      store.PutField(c.Desc, rec, value.data());
    }
  }
}

// Appends count records of a VTD file to the store a block at a time,
// readied (each a copy of blank) and appended a stretch at a time, then
// filled: no free list is built and taken apart record by record.
template <class Progress>
void ReadVtdBlocks(TMemData& store, const TVtdRecordReader& reader, TByteReader& r, Integer count, size_t blockItems,
                   const Byte* blank, Progress& progress, TItemHeader*& first) {
  // Short enough to be readied and filled while it stays in the cache.
  constexpr size_t Stretch = 256;
  const TItemHeader* last = store.GetLastItem();
  const Integer firstOrder = (last != nullptr ? last->Order : 0) + 1;
  TBlockManager& blocks = store.BlockManager();
  std::vector<Byte> value;
  for (Integer i = 0; i < count;) {
    TBlockHeader* block = store.TakeLoadBlock(static_cast<Word>(std::min<size_t>(count - i, blockItems)));
    for (size_t from = 0; from < block->ItemCount; from += Stretch) {
      const size_t n = std::min<size_t>(Stretch, block->ItemCount - from);
      store.InitLoadedItems(block, from, n, firstOrder + i, blank);
      TItemHeader* head = store.LinkLoadedItems(block, from, n);
      if (first == nullptr) first = head;
      size_t k = 0;
      try {
        for (; k < n; ++k, ++i) {
          TItemHeader* item = blocks.ItemAt(block, static_cast<int>(from + k));
          // A record whose every blob got a value has nothing to finish.
          if (!reader.Read(r, TBlockManager::GetRecordPtr(item), value)) store.FinishLoadedRecord(item);
          progress(i);
        }
      } catch (...) {
        // The records left in the stretch, the failed one among them, are
        // whole all the same.
        for (; k < n; ++k) store.FinishLoadedRecord(blocks.ItemAt(block, static_cast<int>(from + k)));
        throw;
      }
    }
  }
}

// Appends the records of a VTD file to the open table.
void ReadVtdRows(TVirtualTable& table, TByteReader& r, const TVtdHeader& h, bool loadFields, bool watched) {
  std::vector<TVtdColumn> columns(h.Defs.size());
  bool direct = true;
  for (size_t i = 0; i < h.Defs.size(); ++i) {
    const TVirtualFieldSpec& spec = h.Defs[i];
    TVtdColumn& c = columns[i];
    c.Stream.FName = spec.Name;
    if (!DescribeVirtualTableField(c.Stream, spec.Type, spec.Size, spec.Precision)) {
      throw EDatabaseError(SVTUnsupportedFieldType);
    }
    c.Form.emplace(c.Stream);
    // The table's own fields made from these definitions pair by number;
    // any other field by name.
    bool byNumber = loadFields && table.DefaultFields();
    c.Field = byNumber ? table.Fields().FieldByNumber(static_cast<Integer>(i) + 1) : table.FindField(c.Stream.FName);
    if (c.Field != nullptr && c.Field->FieldKind() == fkData) c.Desc = table.GetFieldDesc(c.Field);
    if (c.Desc == nullptr) c.Field = nullptr;
    if (c.Desc != nullptr && !SameVtdLayout(c.Stream, *c.Desc)) direct = false;
  }
  TData& data = *table.TMemDataSet::Data();
  auto* store = dynamic_cast<TMemData*>(&data);
  if (store == nullptr || watched) direct = false;
  bool wide = h.Version >= 2;
  std::vector<Byte> value;  // one value as the record set takes it, reused
  table.DoVirtualTableProgress(0);
  auto progress = [&](Integer i) {
    if (table.OnProgress) table.DoVirtualTableProgress(static_cast<Integer>(std::nearbyint(i * 100.0 / h.RecordCount)));
  };
  if (!direct) {
    // Record by record through the dataset, with its events; a column that
    // changes type on the way in is converted by the table's field.
    for (Integer i = 0; i < h.RecordCount; ++i) {
      table.Append();
      ReadVtdRecord(r, wide, columns, data, table.GetActiveRecBuf(), value);
      table.Post();
      progress(i);
    }
    return;
  }
  // Every value keeps its layout: the records are filled in the store
  // itself, and numbered once when all are in (also when one fails).
  std::vector<TVtdRecordReader::TPair> pairs;
  for (const TVtdColumn& c : columns) pairs.push_back({&c.Stream, c.Desc});
  const TVtdRecordReader reader(*store, pairs, wide);
  const std::vector<Byte> blank = BlankRecordIsFlat(*store) ? store->FlatRecordTemplate() : std::vector<Byte>();
  TItemHeader* first = nullptr;
  store->ExpectLoadedRecords(h.RecordCount);
  TScopeExit endLoad([&] { store->EndLoad(first); });
  const size_t blockItems = store->BlockManager().HugeBlockItems();
  if (!blank.empty() && !store->FCachedUpdates && blockItems > 0) {
    ReadVtdBlocks(*store, reader, r, h.RecordCount, blockItems, blank.data(), progress, first);
    return;
  }
  for (Integer i = 0; i < h.RecordCount; ++i) {
    TItemHeader* item = blank.empty() ? store->AppendLoadedRecord() : store->AppendLoadedRecord(blank.data());
    if (first == nullptr) first = item;
    // A record whose every blob got a value has nothing to finish.
    if (!reader.Read(r, TBlockManager::GetRecordPtr(item), value)) store->FinishLoadedRecord(item);
    progress(i);
  }
}

}  // namespace

void LoadTableStream(TVirtualTable& table, TStream& stream, bool loadFields, [[maybe_unused]] bool decodeHTMLEntities) {
  TScopedCount avoid(table.FAvoidReload);
  bool wasActive = table.Active() || table.FStreamedActive;
  table.Close();
  table.Clear();
  if (loadFields) table.DeleteFields();
  // What a rowset held beyond the table is the new content's alone.
  table.SetXmlRowsetKept(nullptr);

  bool autoCalc = table.AutoCalcFields;
  try {
    Byte head[DetectHeadSize] = {};
    stream.SetPosition(0);
    const auto headSize = static_cast<size_t>(std::max<Int64>(stream.Read(head, sizeof head), 0));
    bool xml = false;
    try {
      xml = DetectFileFormat(head, headSize) == ffXML;
    } catch (const EReadError&) {
      // Too short to tell: the five bytes looked at, after a byte-order mark.
      const size_t mark = DetectByteOrderMark(head, headSize) == TByteOrderMark::Utf8 ? 3 : 0;
      RaiseStreamReadError(&stream, headSize, mark, 5);
    }

    // XML is read as a stream; a VTD file whole, by its bounds-checked reader.
    std::unique_ptr<TXmlReader> xmlReader;
    TXmlAliasList aliases;
    std::optional<TByteReader> r;
    TVtdHeader h;
    std::vector<TXmlRowsetColumn> columns;
    std::shared_ptr<TXmlRowsetKept> kept;
    if (xml) {
      stream.SetPosition(0);
      // Every entity XML defines is decoded whatever decodeHTMLEntities
      // says: a conforming reader has no other way to read them.
      // Blanks between a rowset's elements are its layout.
      xmlReader = std::make_unique<TXmlReader>(stream, TXmlReaderOptions{.BlankText = false});
      MapRowsetNamespaces(*xmlReader);
      kept = std::make_shared<TXmlRowsetKept>();
      columns = ReadFieldDefsXML(*xmlReader, aliases, table, *kept);
      for (TXmlRowsetColumn& column : columns) {
        if (!column.ColumnAttributes.empty())
          kept->ColumnAttributes[column.Spec.Name] = std::move(column.ColumnAttributes);
        if (!column.TypeAttributes.empty()) kept->TypeAttributes[column.Spec.Name] = std::move(column.TypeAttributes);
      }
    } else {
      stream.SetPosition(0);
      r.emplace(VtdStreamReader(stream));
      h = ReadVtdHeader(*r);
      for (const TVirtualFieldSpec& spec : h.Defs) columns.push_back({spec, false, false, {}, {}});
    }

    // The stream's definitions: the table's own with loadFields, else a
    // list that only names the columns (its checks of names still apply).
    TFieldDefs scratch(&table);
    AddDefinitions(loadFields ? table.FieldDefs() : scratch, columns, table.FAvoidRefreshData);
    if (loadFields) CreateStoredFields(table, h.Fields);

    if (!xml && h.RecordCount == 0) {
      CheckVtdRecordsEnd(*r, 0);
      table.SetActive(wasActive);
      return;
    }
    table.DisableControls();
    TScopeExit enable([&] { table.EnableControls(); });
    table.Open();
    table.AutoCalcFields = false;
    {
      // Rows posted one by one are sorted once, when all are in.
      auto* store = dynamic_cast<TMemData*>(table.TMemDataSet::Data());
      if (store != nullptr) store->BeginDeferredSort();
      TScopeExit endSort([&] {
        if (store != nullptr) store->EndDeferredSort(false);
      });
      if (xml) ProcessXMLData(table, *xmlReader, aliases, *kept);
      else ReadVtdRows(table, *r, h, loadFields, table.RowsAreWatched());
      if (!xml) CheckVtdRecordsEnd(*r, h.RecordCount);
      endSort.Dismiss();
      if (store != nullptr) store->EndDeferredSort(true);
    }
    table.AutoCalcFields = autoCalc;
    if (kept != nullptr) table.SetXmlRowsetKept(std::move(kept));
    table.First();
    if (!wasActive && table.HasOption(voPersistentData)) table.Close();
  } catch (...) {
    // No half-read table stays behind: the caller gets the error and an
    // empty, closed table that cannot be saved over the file by mistake.
    table.AutoCalcFields = autoCalc;
    try {
      if (IsEditState(table.State())) table.Cancel();
      table.Close();
      table.Clear();
      if (loadFields) table.DeleteFields();
    } catch (...) {
    }
    throw;
  }
}

// ---------------------------------------------------------------------------
// Saving

namespace {

// Whether a row of the store counts as one of its rows for allRows: every
// row but those cached updates keep only to undo (deleted ones, unless the
// table was asked to show them).
bool IsStoredRow(const TData& store, const TItemHeader* item) {
  return !store.FCachedUpdates || (store.FFilterItemTypes & ItemTypeBit(item->Status)) != 0;
}

// The store's rows in the order SaveVtd writes them with allRows.
std::vector<TRecordKey> StoredRowKeys(TMemData& store) {
  std::vector<TRecordKey> keys;
  if (!store.Active()) return keys;
  for (TItemHeader* item = store.GetFirstItem(); item != nullptr; item = store.NextItem(item)) {
    if (IsStoredRow(store, item)) keys.push_back({item, store.BlockManager().SerialOf(item)});
  }
  return keys;
}

}  // namespace

void SaveVtd(TVirtualTable& table, TStream& stream, const std::vector<TVirtualFieldSpec>& defs, bool storeFields,
             bool allRows) {
  TScopedCount avoid(table.FAvoidReload);
  TVtdWriter w(stream);
  std::vector<TField*> stored;
  if (storeFields && !table.DefaultFields()) {
    for (TField* f : table.Fields()) {
      if (f->FieldKind() != fkLookup) stored.push_back(f);
    }
  }
  WriteVtdHeader(w, defs, stored);
  TData& store = *table.TMemDataSet::Data();
  auto* items = dynamic_cast<TMemData*>(&store);
  if (defs.empty() || !store.Active()) {
    w.I32(0);
    w.Flush(true);
    return;
  }
  // A pending edit is part of what the user sees: it is posted first.
  if (table.Active()) table.CheckBrowseMode();

  // Rows are written only for the specs the store was built from, one
  // descriptor each in the same order; pairing by position keeps names that
  // compare alike (case, ignorable characters) apart.
  std::vector<TFieldDesc*> descs;
  for (size_t i = 0; i < defs.size(); ++i) {
    descs.push_back(i < static_cast<size_t>(store.Fields().Count()) ? store.Fields()[static_cast<int>(i)] : nullptr);
  }
  TVtdRecordWriter records(store, descs);
  auto writeRecord = [&](TRecBuf rec) { records.Write(w, rec); };
  Int64 countAt = w.Offset();
  Integer total = 0;
  if (allRows && items != nullptr) {
    for (TItemHeader* item = items->GetFirstItem(); item != nullptr; item = items->NextItem(item)) {
      if (IsStoredRow(store, item)) ++total;
    }
  } else {
    total = store.GetRecordCount();
  }
  w.I32(total);
  Integer written = 0;
  table.DoVirtualTableProgress(0);
  auto progress = [&] {
    ++written;
    if (total > 0) table.DoVirtualTableProgress(static_cast<Integer>(std::nearbyint(written * 100.0 / total)));
  };
  if (items != nullptr) {
    // Straight from the records in the store's order, the table's position
    // staying where it is: with allRows every row (no filter, filter event,
    // master link or range is asked), otherwise the rows the table shows.
    for (TItemHeader* item = items->GetFirstItem(); item != nullptr; item = items->NextItem(item)) {
      if (allRows ? !IsStoredRow(store, item) : items->OmitRecord(item)) continue;
      writeRecord(TBlockManager::GetRecordPtr(item));
      progress();
    }
  } else {
    // The rows are read from the store with a buffer of our own, so that the
    // table's fields (which may already follow new definitions) play no part.
    TRecBuf rec = store.AllocRecBuf();
    TScopeExit release([&] {
      TData::FreeRecBuf(rec);
      table.CursorPosChanged();
    });
    store.SetToBegin();
    for (store.GetNextRecord(rec); !store.GetEOF(); store.GetNextRecord(rec)) {
      writeRecord(rec);
      progress();
    }
  }
  if (written != total) w.Patch(countAt, written);
  w.Flush(true);
}

// ---------------------------------------------------------------------------
// The table's file and stream operations

void TVirtualTable::Reload() {
  TData* store = TMemDataSet::Data();
  if (!store->Active() || store->GetRecordCount() == 0) {
    bool wasActive = Active();
    Close();
    Clear();
    SetActive(wasActive);
    return;
  }
  // The rows are saved under the definitions the store was built from, so
  // the store (not the new definitions) describes what is written.
  bool wasActive = Active();
  // Nested rows kept for records follow them to the records loaded back,
  // which come in the order they were written.
  std::shared_ptr<TXmlRowsetKept> kept = SharedXmlRowsetKept();
  std::unordered_map<TRecordKey, std::vector<TXmlKeptElement>, TRecordKeyHash> keptRows;
  std::vector<TRecordKey> records;
  Int64 nestedRowCount = 0;
  if (kept != nullptr) {
    keptRows.swap(kept->RowChildren);
    nestedRowCount = kept->NestedRowCount;
    if (!keptRows.empty()) records = StoredRowKeys(*Store());
  }
  TScopeExit keepNested([&] {
    if (kept == nullptr) return;
    SetXmlRowsetKept(kept);
    kept->NestedRowCount = nestedRowCount;
    if (keptRows.empty()) return;
    const std::vector<TRecordKey> now = StoredRowKeys(*Store());
    for (size_t i = 0; i < records.size() && i < now.size(); ++i) {
      auto it = keptRows.find(records[i]);
      if (it != keptRows.end()) kept->RowChildren[now[i]] = std::move(it->second);
    }
  });
  TMemoryStream stream;
  DisableControls();
  TScopeExit enable([this] { EnableControls(); });
  std::exception_ptr failure;
  try {
    // Every row of the store, also those a filter, a filter event or a
    // master link hides at the moment: a change of definitions loses none.
    SaveVtd(*this, stream, Store()->BuiltFrom(), false, true);
  } catch (...) {
    failure = std::current_exception();
  }
  Close();
  Clear();
  if (stream.Size() > 0) LoadFromStream(stream, false, true);
  SetActive(wasActive);
  if (failure) std::rethrow_exception(failure);
}

void TVirtualTable::LoadFromStream(TStream& stream, bool loadFields, bool decodeHTMLEntities) {
  LoadTableStream(*this, stream, loadFields, decodeHTMLEntities);
}

void TVirtualTable::LoadFromFile(const String& fileName, bool loadFields, bool decodeHTMLEntities) {
  TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
  try {
    LoadFromStream(stream, loadFields, decodeHTMLEntities);
  } catch (Exception& e) {
    // Whatever the reader found wrong, the message says in which file; a
    // read past the end names it already, with where the file ends.
    const String name = fileName.substr(fileName.find_last_of(u'/') + 1);
    if (e.Message().find(u"(" + name + u" ends at byte ") == String::npos)
      e.SetMessage(e.Message() + u" (" + name + u")");
    throw;
  }
}

void TVirtualTable::SaveToStream(TStream& stream, bool storeFields, bool storeAllData) {
  // Without storeAllData the rows are those the table shows through its
  // filter and master link: a closed table that keeps its rows is opened for
  // the save, so that they are asked as when it is open, and closed again.
  bool opened = false;
  if (!storeAllData && !Active() && TMemDataSet::Data()->Active() && FieldDefs().Count() > 0) {
    Open();
    opened = true;
  }
  TScopeExit close([&] {
    if (!opened) return;
    try {
      Close();
    } catch (...) {
    }
  });
  // An open store is described by what it was built from (the same as the
  // definitions unless persistent fields gave the layout), so that every
  // value is written under the type it has.
  if (TMemDataSet::Data()->Active()) {
    SaveVtd(*this, stream, Store()->BuiltFrom(), storeFields, storeAllData);
    return;
  }
  std::vector<TVirtualFieldSpec> defs;
  for (int i = 0; i < FieldDefs().Count(); ++i) {
    TFieldDef* def = FieldDefs()[i];
    defs.push_back({def->Name(), def->DataType(), def->Size(), def->Precision()});
  }
  SaveVtd(*this, stream, defs, storeFields, storeAllData);
}

void TVirtualTable::SaveToFile(const String& fileName, bool storeFields, bool storeAllData) {
  TSafeFileWriter writer(fileName);
  SaveToStream(writer.Stream(), storeFields, storeAllData);
  writer.Commit();
}
