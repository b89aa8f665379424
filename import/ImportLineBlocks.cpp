// The direct road of a long append from lines of text. Cutting a line into
// columns and converting the values for their fields costs far more than
// adding the finished record to the store, and each line's work needs
// nothing of any other line: so one thread takes the lines in blocks,
// blocks are cut, converted and filled into records on other threads, and
// the run's thread adds the finished records to the store in their order. A row the threads
// cannot finish (a value its field refuses, a row the load might skip) is
// read again here in its turn through LoadRecord, as every row is on the
// plain road, so errors, skips and their counts come out the same.
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

#ifdef __linux__
#include <sched.h>
#endif

#include "import/ImportComponent.h"
#include "import/ValueConversion.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/rtl/Strings.h"
#include "table/MemFieldWriter.h"

using namespace SMI;

namespace {

// Lines a block holds: enough to make a thread's hand-over cheap, few
// enough that the first records go in early.
constexpr size_t kBlockLines = 1024;

// The processors this process may run on.
unsigned UsableProcessors() {
#ifdef __linux__
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(std::max(CPU_COUNT(&set), 1));
#endif
  return std::max(std::thread::hardware_concurrency(), 1u);
}

// The native value a put is written as, where the conversion of a plain
// text for the slot's field (null: none) leaves such a value for the
// writer's kind (TextReadingOf): a text kept as it is (which the writer
// reads as a whole number or takes as it is), a float field's number, a
// boolean field's word. A number field's text kept for the field may lose
// the blanks grouping its digits: it is staged as a whole number only.
TMemFieldWriter::TStagedKind NativeKind(const TField* field, TMemFieldWriter::TStagedKind writes, bool blobIsMime) {
  using TStagedKind = TMemFieldWriter::TStagedKind;
  const TTextReading reading = TextReadingOf(field, blobIsMime);
  switch (writes) {
    case TStagedKind::Whole:
      return reading == TTextReading::AsText || reading == TTextReading::AsWhole ? writes : TStagedKind::None;
    case TStagedKind::Real: return reading == TTextReading::AsReal ? writes : TStagedKind::None;
    case TStagedKind::Truth: return reading == TTextReading::AsTruth ? writes : TStagedKind::None;
    case TStagedKind::Text: return reading == TTextReading::AsText ? writes : TStagedKind::None;
    case TStagedKind::None: break;
  }
  return TStagedKind::None;
}

}  // namespace

// What the threads need to read a line, fixed for the run: they look at
// nothing of the component.
struct TRADerevuBaseComponent::TLinePlan {
  // One per vFields entry: the reader's column and the field it is
  // converted for (null: none).
  struct TSlot {
    Integer Column = -1;
    const TField* Field = nullptr;
    bool Masks = false;  // dates and times read the masks
  };
  // One per value entry that writes a field, in order; Kind: the native
  // value the writer takes for it, read straight from the text where the
  // conversion would give that value (None: always through a Variant).
  struct TPut {
    size_t Slot = 0;
    Integer Index = -1;
    TMemFieldWriter::TStagedKind Kind = TMemFieldWriter::TStagedKind::None;
    // The field's room for a text: a longer one is cut and counted on the
    // row road, in the row's turn.
    TTextRoom Room;
    const TField* Field = nullptr;
    bool ChecksWhole = false;
  };
  std::vector<TSlot> Slots;
  std::vector<TPut> Puts;
  TSMITrimSpaces Trim = tsNoTrim;
  bool SkipEmpty = false;
  TSMIDataFormats Formats;
  String DateTimeMask;
  String TimeMask;
  bool BlobIsMime = false;
  std::vector<Byte> Template;  // a new record's bytes
  size_t RecordSize = 0;
  const TMemFieldWriter* Writer = nullptr;
};

struct TRADerevuBaseComponent::TLineBlock {
  String Text;                // the lines, one after the other
  std::vector<size_t> Ends;   // where each line ends in Text
  std::vector<Byte> Records;  // the staged records, RecordSize each
  std::vector<char> Staged;   // per line: its record is whole
  // The texts cut to their field's size in the staged lines, in line
  // order; only a block's first few keep their text for the report (the
  // run keeps no more than that many in all).
  struct TCut {
    Cardinal Line = 0;
    Cardinal Put = 0;
  };
  std::vector<TCut> Cuts;
  std::vector<String> CutTexts;  // of the first Cuts
  size_t Widest = 0;          // the most columns a line had
  Variant LastValue;          // the last value written of the last staged line
  size_t LastStaged = 0;      // that line + 1; 0: none
  bool Done = false;          // guarded by the run's mutex

  StringView Line(size_t i) const {
    const size_t start = i == 0 ? 0 : Ends[i - 1];
    return StringView(Text).substr(start, Ends[i] - start);
  }
};


void TRADerevuBaseComponent::StageLineBlock(const TLinePlan& plan, TLineBlock& block) const {
  using TStagedKind = TMemFieldWriter::TStagedKind;
  const size_t lines = block.Ends.size();
  block.Records.resize(lines * plan.RecordSize);
  block.Staged.assign(lines, 0);
  block.Cuts.clear();
  block.CutTexts.clear();
  block.LastStaged = 0;
  block.Widest = 0;
  // The threads' own storage, kept from line to line.
  thread_local std::vector<StringView> columns;
  thread_local std::vector<String> scratch;
  // Each slot's text in the line being read, and its value once a Variant
  // is asked for (only where the text is not written as it is read).
  thread_local std::vector<StringView> texts;
  thread_local std::vector<Variant> values;
  thread_local std::vector<char> converted;
  thread_local TMemFieldWriter::TScratch writing;
  texts.resize(plan.Slots.size());
  values.resize(plan.Slots.size());
  const TConversionContext dated{plan.Formats, plan.DateTimeMask, plan.TimeMask, plan.BlobIsMime};
  const TConversionContext plain{plan.Formats, {}, {}, plan.BlobIsMime};
  converted.resize(plan.Slots.size());
  const int codePage = AnsiCodePage();
  // As ReadSourceColumn reads each column; the lists are read through
  // their data, which the writes to the texts cannot move.
  const auto split = [&](StringView line) {
    SplitLine(line, columns, scratch);
    const StringView* cut = columns.data();
    const size_t count = columns.size();
    block.Widest = std::max(block.Widest, count);
    StringView* slotTexts = texts.data();
    const TLinePlan::TSlot* slots = plan.Slots.data();
    for (size_t k = 0; k < plan.Slots.size(); ++k) {
      const size_t column = static_cast<size_t>(slots[k].Column);
      const StringView text = column < count ? cut[column] : StringView();
      slotTexts[k] = plan.Trim == tsNoTrim ? text : TrimmedText(text, plan.Trim);
    }
    std::fill(converted.begin(), converted.end(), 0);
  };
  const auto value = [&](size_t k) -> const Variant& {
    Variant& slotValue = values[k];
    if (converted[k] != 0) return slotValue;
    converted[k] = 1;
    const TLinePlan::TSlot& slot = plan.Slots[k];
    if (texts[k].empty()) {
      slotValue = Variant::Null();
    } else {
      slotValue.TextToWrite().assign(texts[k]);
      if (slot.Field != nullptr) ConvertValueForField(slotValue, *slot.Field, slot.Masks ? dated : plain);
    }
    return slotValue;
  };
  // Writes the put's value straight from its text; false when the text
  // must go through the Variant road, whose outcome may differ.
  const auto stageNative = [&](const TLinePlan::TPut& put, StringView text, Byte* record, bool& ok) {
    switch (put.Kind) {
      case TStagedKind::Whole: {
        Int64 number = 0;
        if (!TMemFieldWriter::ReadPlainWhole(text, number)) return false;
        ok = plan.Writer->StageWhole(put.Index, record, number);
        return true;
      }
      case TStagedKind::Real: {
        double number = 0;
        if (!ReadPlainNumber(text, plan.Formats, number)) return false;
        ok = plan.Writer->StageReal(put.Index, record, number);
        return true;
      }
      case TStagedKind::Truth: {
        bool truth = false;
        if (!ReadBooleanWord(text, plan.Formats, truth)) return false;
        plan.Writer->StageTruth(put.Index, record, truth);
        return true;
      }
      case TStagedKind::Text:
        // A text longer than its field takes the row road, which says so.
        if (IsCDataText(text)) return false;
        return plan.Writer->StageText(put.Index, record, text, writing);
      case TStagedKind::None: break;
    }
    return false;
  };
  for (size_t i = 0; i < lines; ++i) {
    Byte* record = block.Records.data() + i * plan.RecordSize;
    const size_t cuts = block.Cuts.size();
    try {
      split(block.Line(i));
      // A row the load may skip is left to LoadRecord.
      if (plan.SkipEmpty) {
        bool empty = true;
        for (size_t k = 0; k < plan.Slots.size() && empty; ++k) empty = IsEmptyRowValue(value(k));
        if (empty) continue;
      }
      std::copy(plan.Template.begin(), plan.Template.end(), record);
      bool whole = true;
      for (size_t p = 0; p < plan.Puts.size(); ++p) {
        const TLinePlan::TPut& put = plan.Puts[p];
        // A new record keeps its defaults for an empty value.
        const StringView text = texts[put.Slot];
        if (text.empty()) continue;
        // A character the code page lacks is written as "?" and told: on
        // the row road, which counts it.
        if (put.Room.Ansi && !IsAscii(text) && FirstCharNotInCodePage(text, codePage) != StringView::npos) {
          whole = false;
          break;
        }
        if (!TextFits(put.Room, text)) {
          // A text written as it is read is cut here and counted when its
          // row goes in; any other is left to the row road.
          if (put.Kind != TStagedKind::Text || IsCDataText(text)) {
            whole = false;
            break;
          }
          if (!plan.Writer->StageText(put.Index, record, StringView(text.data(), FittingLength(put.Room, text)),
                                      writing)) {
            whole = false;
            break;
          }
          if (block.Cuts.size() < kKeptCuts) block.CutTexts.emplace_back(text);
          block.Cuts.push_back({static_cast<Cardinal>(i), static_cast<Cardinal>(p)});
          continue;
        }
        bool ok = true;
        if (!stageNative(put, text, record, ok)) {
          const Variant& given = value(put.Slot);
          if (IsEmptyText(given)) continue;
          Variant exact;
          const Variant& staged = ExactValue(given, exact);
          // A value the field would not keep whole is refused on the row road.
          ok = (!put.ChecksWhole || HowHeld(*put.Field, staged) == TNotHeld::Held) &&
               plan.Writer->Stage(put.Index, record, staged, writing);
        }
        if (!ok) {
          whole = false;
          break;
        }
      }
      if (!whole) {
        block.Cuts.resize(cuts);
        block.CutTexts.resize(std::min(cuts, block.CutTexts.size()));
        continue;
      }
    } catch (...) {
      // LoadRecord meets the fault again in the row's turn.
      block.Cuts.resize(cuts);
      block.CutTexts.resize(std::min(cuts, block.CutTexts.size()));
      continue;
    }
    block.Staged[i] = 1;
    block.LastStaged = i + 1;
  }
  // The last value written, as the row road leaves it: read once more.
  if (block.LastStaged > 0 && !plan.Puts.empty()) {
    split(block.Line(block.LastStaged - 1));
    block.LastValue = value(plan.Puts.back().Slot);
  }
}

bool TRADerevuBaseComponent::CommitLineBlock(const TLinePlan& plan, TLineBlock& block) {
  const Integer commitCount = std::max<Integer>(FCommitCount, 1);
  FWidestLineCut = std::max(FWidestLineCut, static_cast<Integer>(std::min<size_t>(block.Widest, 2147483647)));
  size_t cut = 0;
  for (size_t i = 0; i < block.Ends.size(); ++i) {
    if (Abort || ProgressCanceled() || !IsGoodRow(FStatistic.TotalImported)) return false;
    if (!StartRow(commitCount)) return false;
    if (block.Staged[i] != 0 && FWriter->AppendStaged(block.Records.data() + i * plan.RecordSize)) {
      // The row's cuts count once it is in (a row read again counts its own).
      for (; cut < block.Cuts.size() && block.Cuts[cut].Line == i; ++cut) {
        const TLinePlan::TPut& put = plan.Puts[block.Cuts[cut].Put];
        if (FStatistic.TruncatedValues.size() < kKeptCuts)
          CountCut(put.Index, static_cast<Integer>(put.Slot), cut < block.CutTexts.size() ? block.CutTexts[cut] : String());
        else
          ++FStatistic.TotalTruncated;
      }
      FStatistic.LastAction = iaAdd;
      ++FStatistic.TotalAdded;
      if (!vValues.empty()) FStatistic.CurrentCol = vValues.back().FieldLink;
      if (i + 1 == block.LastStaged) FStatistic.CurrentParsedValue = block.LastValue;
    } else {
      while (cut < block.Cuts.size() && block.Cuts[cut].Line == i) ++cut;
      UseLine(block.Line(i));
      ImportRow();
    }
    Abort = false;
  }
  return true;
}

bool TRADerevuBaseComponent::AppendLineBlocksInTurn(const TLinePlan& plan) {
  // Without a row's values through the dataset's fields, a block staged
  // and added costs less than its rows read one by one.
  TLineBlock block;
  for (;;) {
    block.Text.clear();
    block.Ends.clear();
    bool more = false;
    std::exception_ptr error;
    try {
      more = TakeLines(block.Text, block.Ends, kBlockLines);
    } catch (...) {
      // The lines taken before the failure still go in, as on the row road.
      error = std::current_exception();
    }
    StageLineBlock(plan, block);
    if (!CommitLineBlock(plan, block)) return true;
    if (error != nullptr) std::rethrow_exception(error);
    if (!more) return true;
  }
}

bool TRADerevuBaseComponent::AppendLineBlocks() {
  if (FWriter == nullptr || !SplitsLines() || !FWriter->StagesRows()) return false;
  if (FStatistic.TotalCount < static_cast<Integer>(2 * kBlockLines)) return false;
  // The taking of the lines and the adding of the records keep a thread
  // each busy for a part of the time; past eight threads the adding sets
  // the pace. One processor does it all on this thread.
  const unsigned usable = std::min(UsableProcessors(), 8u);
  const unsigned workers = usable < 3 ? usable - 1 : usable - 2;
  TLinePlan plan;
  plan.Slots.resize(vFields.size());
  for (size_t i = 0; i < vFields.size(); ++i) {
    if (i >= FSourceColumns.size() || FSourceColumns[i] < 0) return false;
    const TSMIValueEntry& entry = vFields[i];
    const TField* field = entry.FieldLink >= 0 && entry.FieldLink < FDataSet->Fields().Count()
                              ? FDataSet->Fields()[entry.FieldLink]
                              : (entry.FieldLink < 0 ? FDataSet->FindField(entry.Name) : nullptr);
    const TConversionKind kind = field == nullptr ? TConversionKind::Other : ConversionKindOf(field->DataType());
    plan.Slots[i] = {FSourceColumns[i], field, kind == TConversionKind::DateTime || kind == TConversionKind::Time};
  }
  plan.Trim = FTrimSpaces;
  plan.SkipEmpty = HasOption(soSkipEmptyRow);
  plan.Formats = FDataFormats;
  const TConversionMasks& masks = ConversionMasks();
  plan.DateTimeMask = masks.DateTime;
  plan.TimeMask = masks.Time;
  plan.BlobIsMime = BLOBIsMIME();
  for (const TSMIValueEntry& entry : vValues) {
    const Integer index = DestinationIndex(entry);
    if (index < 0) continue;
    const size_t slot = static_cast<size_t>(entry.FieldLink);
    plan.Puts.push_back({slot, index, NativeKind(plan.Slots[slot].Field, FWriter->StagedKind(index), plan.BlobIsMime),
                         FTextRooms[static_cast<size_t>(index)], FDataSet->Fields()[index], ChecksWhole(index)});
  }
  plan.Template = FWriter->StagedTemplate();
  plan.RecordSize = plan.Template.size();
  plan.Writer = FWriter.get();
  if (workers == 0) return AppendLineBlocksInTurn(plan);

  // One thread takes the lines into blocks, the others cut and convert
  // them, and this one adds the records in the order the blocks were
  // taken. A fixed set of blocks goes round: a block comes back to be
  // filled again once its records are in.
  std::mutex mutex;
  std::condition_variable room, work, done;
  std::vector<std::unique_ptr<TLineBlock>> blocks;
  std::vector<TLineBlock*> spare;
  std::deque<TLineBlock*> queue;  // taken, for the converting threads
  std::deque<TLineBlock*> order;  // taken, for this thread, in order
  bool stop = false;
  bool taken = false;  // every line is in a block, or taking failed
  std::exception_ptr takeError;
  std::vector<std::thread> threads;
  auto finish = [&] {
    {
      std::lock_guard<std::mutex> lock(mutex);
      stop = true;
    }
    room.notify_all();
    work.notify_all();
    for (std::thread& thread : threads) thread.join();
    threads.clear();
  };
  auto take = [&] {
    for (;;) {
      TLineBlock* block = nullptr;
      {
        std::unique_lock<std::mutex> lock(mutex);
        room.wait(lock, [&] { return stop || !spare.empty(); });
        if (stop) return;
        block = spare.back();
        spare.pop_back();
      }
      block->Text.clear();
      block->Ends.clear();
      block->Done = false;
      bool more = false;
      std::exception_ptr error;
      try {
        more = TakeLines(block->Text, block->Ends, kBlockLines);
      } catch (...) {
        error = std::current_exception();
      }
      {
        std::lock_guard<std::mutex> lock(mutex);
        if (block->Ends.empty()) {
          spare.push_back(block);
          more = false;
        } else {
          queue.push_back(block);
          order.push_back(block);
        }
        // Rows taken before a failure still go in; the failure comes after
        // them, as it would on the row road.
        if (error != nullptr) {
          takeError = error;
          more = false;
        }
        taken = !more;
      }
      work.notify_one();
      done.notify_all();
      if (!more) return;
    }
  };
  auto stage = [&] {
    for (;;) {
      TLineBlock* block = nullptr;
      {
        std::unique_lock<std::mutex> lock(mutex);
        work.wait(lock, [&] { return stop || !queue.empty(); });
        if (queue.empty()) return;
        block = queue.front();
        queue.pop_front();
      }
      StageLineBlock(plan, *block);
      {
        std::lock_guard<std::mutex> lock(mutex);
        block->Done = true;
      }
      done.notify_all();
    }
  };

  // A block ahead for each converting thread, one being taken and one
  // being added.
  const size_t inFlight = static_cast<size_t>(workers) + 2;
  bool all = false;
  try {
    for (size_t b = 0; b < inFlight; ++b) {
      blocks.push_back(std::make_unique<TLineBlock>());
      spare.push_back(blocks.back().get());
    }
    threads.emplace_back(take);
    for (unsigned t = 0; t < workers; ++t) threads.emplace_back(stage);
    for (;;) {
      TLineBlock* front = nullptr;
      {
        std::unique_lock<std::mutex> lock(mutex);
        done.wait(lock, [&] { return order.empty() ? taken : order.front()->Done; });
        if (order.empty()) {
          all = true;
          break;
        }
        front = order.front();
        order.pop_front();
      }
      const bool go = CommitLineBlock(plan, *front);
      {
        std::lock_guard<std::mutex> lock(mutex);
        spare.push_back(front);
      }
      room.notify_one();
      if (!go) break;
    }
  } catch (...) {
    finish();
    throw;
  }
  finish();
  if (all && takeError != nullptr) std::rethrow_exception(takeError);
  return true;
}
