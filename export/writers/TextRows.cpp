#include "export/writers/TextRows.h"

#include <sched.h>

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>

#include "export/writers/ByteOutput.h"
#include "platform/db/DBConsts.h"
#include "platform/db/Field.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Strings.h"

namespace {

// Rows a thread makes at a time: large enough that handing blocks over
// costs nothing, small enough that the threads start writing at once.
constexpr size_t kRowsPerBlock = 2048;

// Appends the ASCII text as bytes; false (out as it was) when it is not ASCII.
// A short text (a number's, a date's) is narrowed on the stack and appended
// in one step.
template <class Bytes>
bool AppendNarrow(StringView text, Bytes& out) {
  char narrow[64];
  if (text.size() <= sizeof narrow) {
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] >= 0x80) return false;
      narrow[i] = static_cast<char>(text[i]);
    }
    out.append(narrow, text.size());
    return true;
  }
  if (!IsAscii(text)) return false;
  const size_t start = out.size();
  out.resize(start + text.size());
  std::copy(text.begin(), text.end(), out.data() + start);
  return true;
}

// Eight bytes a step: most texts are short runs of ASCII.
bool AsciiBytes(const char* bytes, size_t length) {
  size_t i = 0;
  for (; i + 8 <= length; i += 8) {
    UInt64 eight;
    std::memcpy(&eight, bytes + i, sizeof eight);
    if ((eight & 0x8080808080808080ull) != 0) return false;
  }
  for (; i < length; ++i)
    if (static_cast<unsigned char>(bytes[i]) >= 0x80) return false;
  return true;
}

// UTF-16LE units, maybe unaligned, as ASCII bytes; false (out as it was)
// when one is beyond ASCII.
bool AppendAsciiUnits(const void* data, size_t count, TByteSink& out) {
  const auto* units = static_cast<const Byte*>(data);
  const size_t start = out.size();
  char* to = out.Extend(count);
  for (size_t i = 0; i < count; ++i) {
    if (units[2 * i] >= 0x80 || units[2 * i + 1] != 0) {
      out.resize(start);
      return false;
    }
    to[i] = static_cast<char>(units[2 * i]);
  }
  return true;
}

// A separator of one character, as most are, is put without a call.
template <class Row, class Text>
void AppendMarkup(Row& row, const Text& markup) {
  if (markup.size() == 1)
    row.push_back(markup[0]);
  else
    row.append(markup);
}

// One row: its cells, qualified as the column says, the separators between
// them and the record separator; false as soon as appendCell is. A cell is
// made in the row; one to be qualified is moved to `cell` and put back
// qualified. Values qualified because they needed it are counted.
template <class Row, class Text, class AppendCell>
bool AssembleRow(Row& row, Text& cell, const std::vector<TTextRowColumn>& columns, const Text& separator,
                 const Text& qualifier, const Text& recordSeparator, const Text& separatorSetting, bool hasSeparator,
                 Integer columnCount, const Text& neededQualifier, const TRowBreakers& breakers, Integer& needed,
                 AppendCell&& appendCell) {
  using View = std::basic_string_view<typename Text::value_type>;
  for (size_t t = 0; t < columns.size(); ++t) {
    const TTextRowColumn::TQuote quote = columns[t].Quote;
    const size_t start = row.size();
    if (!appendCell(t, row)) return false;
    if (quote != TTextRowColumn::qNever) {
      const View made(row.data() + start, row.size() - start);
      if (quote == TTextRowColumn::qIfNeeded) {
        if (breakers.In(made)) {
          cell.assign(made);
          row.resize(start);
          AppendQualified(row, View(cell), View(neededQualifier));
          ++needed;
        }
      } else if (quote == TTextRowColumn::qAlways ||
                 (!separatorSetting.empty() && made.find(View(separatorSetting)) != View::npos)) {
        cell.assign(made);
        row.resize(start);
        AppendQualified(row, View(cell), View(qualifier));
      }
    }
    if (static_cast<Integer>(t) < columnCount - 1 && hasSeparator) AppendMarkup(row, separator);
  }
  AppendMarkup(row, recordSeparator);
  return true;
}

}  // namespace

// A direct-mapped table of texts by the value's stored bytes. A date is a
// day number: a table as large as some ninety years of days holds every
// date of such a span in a slot of its own, found by the number itself.
class TTextRowMaker::TValueTexts {
 public:
  struct TSlot {
    UInt64 Key;
    bool Valid;
    Byte Length;
    char Text[22];  // a longer text is made each time
  };
  // The slots come zeroed (none valid) from the system as they are first
  // used: a maker per thread does not write a table of its own up front.
  explicit TValueTexts(int slotBits)
      : FSlotBits(slotBits), FSlots(static_cast<TSlot*>(std::calloc(size_t{1} << slotBits, sizeof(TSlot)))) {
    if (FSlots == nullptr) throw EOutOfMemory(RtlMessages::SOutOfMemory);
  }
  // A value of four bytes or fewer (a day, a time of day, a boolean) by its
  // low bits, a wider one (a date and time) by Fibonacci hashing.
  TSlot& SlotOf(UInt64 key, size_t size) {
    return FSlots[size <= 4 ? key & ((size_t{1} << FSlotBits) - 1) : (key * 0x9E3779B97F4A7C15ull) >> (64 - FSlotBits)];
  }

 private:
  struct TFree {
    void operator()(TSlot* slots) const { std::free(slots); }
  };
  int FSlotBits;
  std::unique_ptr<TSlot[], TFree> FSlots;
};

TTextRowMaker::TTextRowMaker(const TTextRowLayout& layout, const std::vector<TTextRowColumn>& columns,
                             TDataSet& dataSet)
    : FLayout(layout), FColumns(columns), FDataSet(dataSet) {
  FAsciiMarkup = IsAscii(layout.Separator) && IsAscii(layout.Qualifier) && IsAscii(layout.RecordSeparator) &&
                 IsAscii(layout.SeparatorSetting) && IsAscii(layout.NeededQualifier);
  if (FAsciiMarkup) {
    AppendNarrow(layout.Separator, FSeparator);
    AppendNarrow(layout.Qualifier, FQualifier);
    AppendNarrow(layout.RecordSeparator, FRecordSeparator);
    AppendNarrow(layout.SeparatorSetting, FSeparatorSetting);
    AppendNarrow(layout.NeededQualifier, FNeededQualifier);
  }
  FValueTexts.resize(columns.size());
  for (size_t k = 0; k < columns.size(); ++k) {
    if (columns[k].Kind == TCellReader::rkDateTime)
      FValueTexts[k] = std::make_unique<TValueTexts>(15);
    else if (columns[k].Kind == TCellReader::rkBoolean)
      FValueTexts[k] = std::make_unique<TValueTexts>(1);
  }
}

TTextRowMaker::~TTextRowMaker() = default;

void TTextRowMaker::AppendRow(const void* record, TByteSink& out) {
  if (FAsciiMarkup) {
    const size_t start = out.size();
    if (AppendAsciiRow(record, out)) {
      if (FLayout.Wide) {
        // UTF-16LE of ASCII: each byte and a zero, widened from the end.
        const size_t n = out.size() - start;
        out.resize(start + 2 * n);
        char* row = out.data() + start;
        for (size_t i = n; i-- > 0;) {
          row[2 * i + 1] = 0;
          row[2 * i] = row[i];
        }
      }
      return;
    }
    out.resize(start);
  }
  FWide.clear();
  AssembleRow(FWide, FWideCell, FColumns, FLayout.Separator, FLayout.Qualifier, FLayout.RecordSeparator,
              FLayout.SeparatorSetting, FLayout.HasSeparator, FLayout.ColumnCount, FLayout.NeededQualifier,
              FLayout.Breakers, FNeededQualifiers, [&](size_t column, String& text) {
                AppendWideCell(column, record, text);
                return true;
              });
  FLayout.Encode(FWide, FEncoded);
  out.append(FEncoded);
}

bool TTextRowMaker::AppendAsciiRow(const void* record, TByteSink& out) {
  // A row given up for a wide one is counted again there.
  Integer needed = 0;
  if (!AssembleRow(out, FCellBytes, FColumns, FSeparator, FQualifier, FRecordSeparator, FSeparatorSetting,
                   FLayout.HasSeparator, FLayout.ColumnCount, FNeededQualifier, FLayout.Breakers, needed,
                   [&](size_t column, TByteSink& row) { return AppendAsciiCell(column, record, row); }))
    return false;
  FNeededQualifiers += needed;
  return true;
}

void TTextRowMaker::ViewCell(const TTextRowColumn& column, const void* record, TDataSet::TFieldDataView& view) {
  // The run is only taken when every column can be viewed, which does not
  // depend on the record.
  if (!FDataSet.ViewRowFieldData(column.Field, record, view)) [[unlikely]]
    CannotRead(column);
}

void TTextRowMaker::CannotRead(const TTextRowColumn& column) {
  FDataSet.DatabaseError(Format(DBMessages::SFieldValueError, {column.Field->FieldName()}));
}

void TTextRowMaker::ReadMemo(const TTextRowColumn& column, const void* record) {
  if (!FDataSet.ReadRowBlobData(column.Field, record, FMemo)) [[unlikely]]
    CannotRead(column);
}

bool TTextRowMaker::AppendAsciiCell(size_t column, const void* record, TByteSink& out) {
  const TTextRowColumn& c = FColumns[column];
  // A null memo and an empty one give the same empty text.
  if (c.Kind == TCellReader::rkMemo) {
    ReadMemo(c, record);
    if (!AsciiBytes(FMemo.data(), FMemo.size())) return false;
    out.append(FMemo);
    return true;
  }
  if (c.Kind == TCellReader::rkWideMemo) {
    ReadMemo(c, record);
    return AppendAsciiUnits(FMemo.data(), FMemo.size() / 2, out);
  }
  TDataSet::TFieldDataView view;
  ViewCell(c, record, view);
  if (view.Null) return true;
  switch (c.Kind) {
    case TCellReader::rkAnsi: {
      const auto* bytes = static_cast<const char*>(view.Data);
      if (!AsciiBytes(bytes, view.Length)) return false;
      out.append(bytes, view.Length);
      return true;
    }
    case TCellReader::rkWide:
      return AppendAsciiUnits(view.Data, view.Length, out);
    default:
      break;
  }
  FCell.Kind = cvNull;
  FCell.Field = c.Field;
  if (FValueTexts[column] != nullptr) return AppendValueText(column, view, out);
  FReader.ValueFromView(c.Field, c.Kind, FDataSet, view, FCell);
  switch (FCell.Kind) {
    case cvNull:
      return true;
    case cvInteger: {
      char digits[24];
      out.append(TCellReader::WholeDigits(FCell, digits));
      return true;
    }
    default:
      FWideCell.clear();
      FReader.AppendText(FCell, FWideCell, FormatSettings);
      return AppendNarrow(FWideCell, out);
  }
}

bool TTextRowMaker::AppendValueText(size_t column, const TDataSet::TFieldDataView& view, TByteSink& out) {
  const TTextRowColumn& c = FColumns[column];
  UInt64 key = 0;
  std::memcpy(&key, view.Data, std::min(view.Size, sizeof key));
  TValueTexts::TSlot& slot = FValueTexts[column]->SlotOf(key, view.Size);
  if (slot.Valid && slot.Key == key) {
    out.append(slot.Text, slot.Length);
    return true;
  }
  FReader.ValueFromView(c.Field, c.Kind, FDataSet, view, FCell);
  FWideCell.clear();
  FReader.AppendText(FCell, FWideCell, FormatSettings);
  const size_t start = out.size();
  if (!AppendNarrow(FWideCell, out)) return false;
  const size_t length = out.size() - start;
  if (length <= sizeof slot.Text) {
    std::memcpy(slot.Text, out.data() + start, length);
    slot.Length = static_cast<Byte>(length);
    slot.Key = key;
    slot.Valid = true;
  }
  return true;
}

void TTextRowMaker::AppendWideCell(size_t column, const void* record, String& out) {
  const TTextRowColumn& c = FColumns[column];
  if (c.Kind == TCellReader::rkMemo || c.Kind == TCellReader::rkWideMemo) {
    ReadMemo(c, record);
    TCellReader::MemoText(c.Kind, FMemo, FWideMemo);
    out.append(FWideMemo);
    return;
  }
  TDataSet::TFieldDataView view;
  ViewCell(c, record, view);
  FCell.Kind = cvNull;
  FCell.Field = c.Field;
  FReader.ValueFromView(c.Field, c.Kind, FDataSet, view, FCell);
  // As the writer's typed cells give it: a text as it is, a value formatted.
  if (FCell.Kind == cvText)
    out.append(FCell.Text);
  else if (FCell.Kind != cvNull)
    FReader.AppendText(FCell, out, FormatSettings);
}

TRowBreakers::TRowBreakers(const std::vector<String>& texts) {
  for (const String& text : texts)
    if (!text.empty()) FTexts.push_back(text);
  FTable = std::all_of(FTexts.begin(), FTexts.end(), [](const String& text) { return text.size() == 1 && text[0] < 128; });
  if (FTable)
    for (const String& text : FTexts) FAscii[text[0]] = true;
#if defined(__SSE2__)
  if (FTable) {
    for (char16_t c = 0; c < 128; ++c)
      if (FAscii[c] && FCharCount < std::size(FChars)) FChars[FCharCount++] = _mm_set1_epi8(static_cast<char>(c));
    FChunked = FCharCount > 0 && static_cast<size_t>(std::count(std::begin(FAscii), std::end(FAscii), true)) == FCharCount;
    for (size_t k = FCharCount; FChunked && k < 4; ++k) FChars[k] = FChars[0];
    if (FChunked) FCharCount = std::max<size_t>(FCharCount, 4);
  }
#endif
}

bool TRowBreakers::MayBeIn(StringView alphabet) const {
  if (!FTable) return !FTexts.empty();
  return std::any_of(FTexts.begin(), FTexts.end(),
                     [&](const String& text) { return alphabet.find(text[0]) != StringView::npos; });
}

void TByteSink::Grow(size_t n) {
  const size_t used = size();
  const size_t capacity = std::max(2 * static_cast<size_t>(FEnd - FBegin), used + n + 4096);
  std::unique_ptr<char[]> buffer(new char[capacity]);
  if (used > 0) std::memcpy(buffer.get(), FBegin, used);
  FBuffer = std::move(buffer);
  FBegin = FBuffer.get();
  FPos = FBegin + used;
  FEnd = FBegin + capacity;
}

unsigned TextRowThreads() {
  cpu_set_t set;
  CPU_ZERO(&set);
  unsigned usable = 1;
  if (sched_getaffinity(0, sizeof set, &set) == 0) usable = static_cast<unsigned>(std::max(CPU_COUNT(&set), 1));
  return std::min(usable, 8u);
}

namespace {

struct TRowBlock {
  TByteSink Bytes;
  TTextRowCounts Counts;
  std::exception_ptr Error;
  bool Done = false;
};

// Makes the block's rows; the characters the encoding replaces are counted
// for the block, whichever thread makes it.
void MakeBlock(TTextRowMaker& maker, const std::vector<const void*>& records, size_t block, TRowBlock& out) {
  out.Bytes.clear();
  out.Counts = {};
  const size_t from = block * kRowsPerBlock;
  const size_t to = std::min(records.size(), from + kRowsPerBlock);
  out.Counts.Rows = static_cast<Integer>(to - from);
  Integer* const counting = tReplacedCharacters;
  tReplacedCharacters = &out.Counts.Replaced;
  maker.TakeNeededQualifiers();
  try {
    for (size_t r = from; r < to; ++r) maker.AppendRow(records[r], out.Bytes);
  } catch (...) {
    tReplacedCharacters = counting;
    throw;
  }
  tReplacedCharacters = counting;
  out.Counts.Quoted = maker.TakeNeededQualifiers();
}

}  // namespace

void MakeTextRows(const std::vector<const void*>& records, unsigned threads,
                  const std::function<std::unique_ptr<TTextRowMaker>()>& makeMaker,
                  const std::function<bool(std::string_view bytes, const TTextRowCounts& counts)>& write) {
  const size_t blocks = (records.size() + kRowsPerBlock - 1) / kRowsPerBlock;
  threads = static_cast<unsigned>(std::min<size_t>(threads, blocks));
  if (threads <= 1) {
    const std::unique_ptr<TTextRowMaker> maker = makeMaker();
    TRowBlock block;
    for (size_t b = 0; b < blocks; ++b) {
      MakeBlock(*maker, records, b, block);
      if (!write(block.Bytes.View(), block.Counts)) return;
    }
    return;
  }

  // Blocks are made by the threads in any order into a ring of slots and
  // written by this thread in order; a thread takes block b only once
  // block b - slots is written, so its slot is free.
  const size_t slots = 2 * static_cast<size_t>(threads) + 2;
  std::vector<TRowBlock> ring(slots);
  std::vector<std::unique_ptr<TTextRowMaker>> makers;
  for (unsigned t = 0; t < threads; ++t) makers.push_back(makeMaker());
  std::mutex mutex;
  std::condition_variable madeOne, wroteOne;
  size_t next = 0, written = 0;
  bool stop = false;

  const auto work = [&](TTextRowMaker& maker) {
    for (;;) {
      size_t block;
      {
        std::unique_lock lock(mutex);
        wroteOne.wait(lock, [&] { return stop || next >= blocks || next < written + slots; });
        if (stop || next >= blocks) return;
        block = next++;
      }
      TRowBlock& slot = ring[block % slots];
      try {
        MakeBlock(maker, records, block, slot);
      } catch (...) {
        slot.Error = std::current_exception();
      }
      {
        std::lock_guard lock(mutex);
        slot.Done = true;
      }
      madeOne.notify_one();
    }
  };
  std::vector<std::thread> workers;
  // The threads end before this function does, however it ends.
  struct TJoin {
    std::vector<std::thread>& Workers;
    std::mutex& Mutex;
    bool& Stop;
    std::condition_variable& Wake;
    ~TJoin() {
      {
        std::lock_guard lock(Mutex);
        Stop = true;
      }
      Wake.notify_all();
      for (std::thread& worker : Workers) worker.join();
    }
  } join{workers, mutex, stop, wroteOne};
  for (unsigned t = 0; t < threads; ++t) workers.emplace_back(work, std::ref(*makers[t]));

  for (size_t b = 0; b < blocks; ++b) {
    TRowBlock& slot = ring[b % slots];
    {
      std::unique_lock lock(mutex);
      madeOne.wait(lock, [&] { return slot.Done; });
    }
    if (slot.Error) std::rethrow_exception(slot.Error);
    if (!write(slot.Bytes.View(), slot.Counts)) return;
    {
      std::lock_guard lock(mutex);
      slot.Done = false;
      ++written;
    }
    wroteOne.notify_all();
  }
}
