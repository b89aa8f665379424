// Writes a run of values (an import's rows) into the record a TMemDataSet
// is appending or editing. The fields are resolved once: descriptor, kind
// of conversion and range. A value goes straight into the record only
// where nothing could tell that from the field's own road: a plain data
// field without OnValidate or OnChange, in a dataset without calculated or
// lookup fields and without a data source listening. Every other value is
// left to the caller's field road, with all its checks and events.
//
// An appending run may also skip the dataset's Append and Post: its rows
// are then filled in records at the store's end, numbered when the run
// ends, as a table's file load does. That road is taken only where nothing
// can tell the two apart (AppendsDirectly); a row it cannot write whole is
// taken back, and the caller writes it through the dataset.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/db/DBTypes.h"
#include "platform/rtl/Variant.h"

class TDataSet;
class TField;
class TMemDataSet;
class TFieldDesc;
struct TItemHeader;

class TMemFieldWriter {
 public:
  // Resolves the fields of dataSet (any dataset: one that is not a
  // TMemDataSet takes no value).
  explicit TMemFieldWriter(TDataSet& dataSet);

  // Writes a value that is neither null nor empty into field, the current
  // record's field at index in Fields(); false when the field's own road
  // must write it.
  bool Put(Integer index, const TField& field, const Variant& value);

  // The number of records about to be appended, when known before: the
  // store takes its room for them in large blocks at once instead of
  // growing block by block. 0 forgets an earlier count.
  void ExpectAppends(Integer count);
  // The bytes each row the store adds takes (its record and the store's
  // header of it); 0 for a dataset that is no in-memory store.
  Int64 RowBytes() const;

  // Whether rows writing only the fields at these indexes in Fields() can
  // be added without Append and Post: no row or scroll event, cached
  // updates, watching updater, master link, sort order or default
  // expression, a modifiable dataset, and every field one the writer
  // fills itself (blob and memo fields only where the caller writes them
  // with PutDirectBytes: bytes).
  // heldSources: data sources may listen while the dataset's controls are
  // disabled (a file load): they hear of the rows as a whole when controls
  // are enabled again, as of rows posted meanwhile.
  bool AppendsDirectly(const std::vector<Integer>& indexes, bool bytes = false, bool heldSources = false);
  // A row at the store's end, whose values PutDirect writes; false, with
  // no row begun, when a field has come to be watched since. EndDirectRow
  // checks the row's required fields as Post would, false when one is
  // empty.
  bool BeginDirectRow();
  bool PutDirect(Integer index, const TField& field, const Variant& value);
  // A text value, as PutDirect writes it without a Variant made for it;
  // ascii: text of bytes below 128 alone, which an 8-bit field takes as
  // they are.
  bool PutDirectText(Integer index, const TField& field, const String& text);
  bool PutDirectAscii(Integer index, const TField& field, std::string_view ascii);
  // A blob or memo value of size bytes (not empty), as the field's
  // SetAsBytes stores it; false when the field is not one the writer fills.
  bool PutDirectBytes(Integer index, const TField& field, const void* data, size_t size);
  // A value already read into its native form, as the field's own setter
  // of that form (SetAsLargeInt, SetAsFloat, SetAsBoolean, SetAsDateTime)
  // stores it; a text as SetAsWideString, 8-bit bytes in the code page as
  // SetAsAnsiString. False, with nothing written, where the field's setter
  // must take it (another kind of field, a value it refuses).
  bool PutDirectWhole(Integer index, const TField& field, Int64 value);
  bool PutDirectReal(Integer index, const TField& field, double value);
  bool PutDirectTruth(Integer index, const TField& field, bool value);
  bool PutDirectMoment(Integer index, const TField& field, TDateTime value);
  bool PutDirectWide(Integer index, const TField& field, StringView text);
  bool PutDirectAnsi(Integer index, const TField& field, std::string_view bytes);
  bool EndDirectRow();

  // Rows may also be filled away from the store, on other threads, and
  // added in order (StagesRows: a direct run whose records hold no
  // reference and whose direct fields all have a converter here). A staged
  // record starts as a copy of StagedTemplate; Stage writes a value into it
  // as PutDirect would (thread-safe: the scratch is the caller's), and
  // AppendStaged adds it as a direct row: false, with nothing added, when
  // BeginDirectRow or EndDirectRow would refuse it.
  struct TScratch {
    std::vector<char16_t> Text;
    std::string Ansi;
  };
  bool StagesRows() const;
  std::vector<Byte> StagedTemplate() const;
  bool Stage(Integer index, TRecordBuffer record, const Variant& value, TScratch& scratch) const;
  // The native value a direct field at index takes without a Variant made
  // for it (None: Stage alone). Each StageX writes what Stage writes for a
  // Variant holding that value: a whole number, a double, a boolean, a
  // text; index is one StagedKind named for that kind.
  enum class TStagedKind : Byte { None, Whole, Real, Truth, Text };
  TStagedKind StagedKind(Integer index) const;
  // A whole number in plain decimal digits, a "-" before them at most, read
  // in place: the number a whole-number field takes for such a text (as
  // Variant::AsInt64 reads it), for Write and for a caller that stages a
  // text as a whole number alike. False for any other text, which only a
  // Variant reads; 18 digits keep clear of any overflow.
  // Inline: the block road of a text import reads most numbers here.
  static bool ReadPlainWhole(StringView text, Int64& value) {
    const bool negative = !text.empty() && text[0] == u'-';
    const size_t first = negative ? 1 : 0;
    if (text.size() == first || text.size() - first > 18) return false;
    Int64 magnitude = 0;
    for (size_t i = first; i < text.size(); ++i) {
      const char16_t c = text[i];
      if (c < u'0' || c > u'9') return false;
      magnitude = magnitude * 10 + (c - u'0');
    }
    value = negative ? -magnitude : magnitude;
    return true;
  }
  bool StageWhole(Integer index, TRecordBuffer record, Int64 value) const;
  bool StageReal(Integer index, TRecordBuffer record, double value) const;
  void StageTruth(Integer index, TRecordBuffer record, bool value) const;
  // False, with nothing written, for a text longer than the field.
  bool StageText(Integer index, TRecordBuffer record, StringView text, TScratch& scratch) const;
  bool AppendStaged(const Byte* record);
  // Takes back the row begun (the caller writes it through the dataset)
  // and numbers the rows added before it.
  void DropDirectRow();
  // Numbers the rows added directly and counts them as the dataset's
  // changes; the dataset shows them once it is positioned again.
  void EndDirectRows();

 private:
  // Bytes: a blob or memo, written by PutDirectBytes on the direct road only.
  enum class TKind : Byte { Field, Integer, Smallint, Float, DateTime, Boolean, WideText, AnsiText, Bytes };
  struct TSlot {
    TField* Field = nullptr;
    TFieldDesc* Desc = nullptr;
    TKind Kind = TKind::Field;
    // Written by the direct road (AppendsDirectly), asked once per row.
    bool Direct = false;
  };
  bool Quiet(const TSlot& slot, bool direct) const;
  // The two halves of Quiet: the dataset's (direct: in browse state, for
  // the direct road; else in an edit state) and the field's.
  bool QuietDataSet(bool direct) const;
  bool QuietField(const TSlot& slot) const;
  // The native value into the slot's descriptor of the record.
  void Store(const TSlot& slot, TRecordBuffer record, const void* native) const;
  // Converts value as the field would and stores it in record; false when
  // the field must refuse it.
  bool Write(const TSlot& slot, TRecordBuffer record, const Variant& value, TScratch& scratch) const;
  // Write's numbers and booleans, from the native value; false when the
  // field must refuse it.
  bool WriteWhole(const TSlot& slot, TRecordBuffer record, Int64 number) const;
  bool WriteReal(const TSlot& slot, TRecordBuffer record, double number) const;
  void WriteTruth(const TSlot& slot, TRecordBuffer record, bool value) const;
  // Write's texts: a wide one (a view is copied into scratch to end it),
  // and 8-bit bytes already in the code page (they may be scratch.Ansi
  // itself); false, with nothing written, for a text longer than the
  // field, which the field refuses.
  bool StoreWide(const TSlot& slot, TRecordBuffer record, const String& text) const;
  bool StoreWideView(const TSlot& slot, TRecordBuffer record, StringView text, TScratch& scratch) const;
  bool StoreAnsi(const TSlot& slot, TRecordBuffer record, std::string_view bytes, TScratch& scratch) const;
  // Whether a direct row may begin; when not, the rows before are numbered.
  bool DirectRowAllowed();
  // The slot the direct road writes at index for field; null when none.
  const TSlot* DirectSlot(Integer index, const TField& field) const;

  TMemDataSet* FDataSet = nullptr;
  std::vector<TSlot> FSlots;
  // A text converted for its field, wide or 8-bit.
  TScratch FScratch;
  // The direct road: the required fields Post checks, the record being
  // filled, the first record of the rows not yet numbered, and how many
  // rows went in.
  std::vector<TFieldDesc*> FRequired;
  TItemHeader* FDirectItem = nullptr;
  TItemHeader* FFirstDirect = nullptr;
  Integer FDirectRows = 0;
  bool FHeldSources = false;
};
