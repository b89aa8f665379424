// The plain model a host's dataset is walked against: the server's table
// (what is committed, and the host's transaction over it), and the rows the
// dataset shows, each with what cached updates keep of it. Every step of
// the walk is taken by the model as the host means it, refusals included:
// the model says which steps the server refuses (a key it holds already, a
// value its trigger refuses, a transaction its trigger ended) and what is
// kept then. The runner (dataset_walk_test.cpp) does the same step on a
// real dataset and compares.
#pragma once

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace dataset_walk_test {

// A column's value: NULL, or its text (anValue as its decimal digits).
using TValue = std::optional<std::string>;
// acKey, acName, anValue; the key is never NULL.
using TFields = std::array<TValue, 3>;
inline constexpr const char16_t* ColumnNames[] = {u"acKey", u"acName", u"anValue"};

inline std::string Shown(const TValue& value) { return value ? *value : "NULL"; }
inline std::string Shown(const TFields& row) {
  return Shown(row[0]) + "|" + Shown(row[1]) + "|" + Shown(row[2]);
}

// RefreshEdit and RefreshDelete go to a row, refresh, and edit or delete
// the row then current; Requery sets the statement again and reopens
// through the SQL helpers (DBSetSQLDS, DBOpenRefreshDS).
enum class TOp {
  Open, Append, Insert, Edit, Delete, Set, Post, Cancel, ApplyUpdates, CommitUpdates, CancelUpdates,
  StartTransaction, Commit, RollBack, Refresh, RefreshEdit, RefreshDelete, Requery
};
inline constexpr const char* OpNames[] = {"Open",   "Append",       "Insert",        "Edit",          "Delete",
                                          "Set",    "Post",         "Cancel",        "ApplyUpdates",  "CommitUpdates",
                                          "CancelUpdates", "StartTransaction", "Commit", "RollBack", "Refresh",
                                          "RefreshEdit", "RefreshDelete", "Requery"};

// One step: an operation and the raw numbers it draws its row, field and
// value from (taken modulo what there is when it runs, so that a step of
// a shortened sequence still means something).
struct TStep {
  TOp Op = TOp::Open;
  unsigned Row = 0, Field = 0, Choice = 0;
};

inline std::string StepText(const TStep& step) {
  std::ostringstream text;
  text << OpNames[static_cast<int>(step.Op)] << ' ' << step.Row << ' ' << step.Field << ' ' << step.Choice;
  return text.str();
}

// A step's line as StepText writes it, its operation one of names; none
// for another line. For the steps of either walk.
template <class Step, size_t N>
std::optional<Step> ParseStepOf(const std::string& line, const char* const (&names)[N]) {
  std::istringstream in(line);
  std::string name;
  Step step;
  if (!(in >> name >> step.Row >> step.Field >> step.Choice)) return std::nullopt;
  const auto* found = std::find(std::begin(names), std::end(names), name);
  if (found == std::end(names)) return std::nullopt;
  step.Op = static_cast<decltype(step.Op)>(found - std::begin(names));
  return step;
}

inline std::optional<TStep> ParseStep(const std::string& line) { return ParseStepOf<TStep>(line, OpNames); }

// A walk's settings.
struct TWalkConfig {
  bool Cached = false;
  // The row is read back after each insert and update, and read before
  // each edit (roBeforeEdit) unless a cached change of it waits.
  bool Refresh = false;
  // The key is changed by the table's key-change procedure, after the
  // update of the row's other columns (the fake SQL Server only).
  bool KeyProcedures = false;
  // The server's trigger that refuses EndingValue also ends the host's
  // transaction (SQLite, the fake SQL Server; PostgreSQL's cannot).
  bool TriggerEndsTransaction = false;
  // The server drops the session that writes DroppingValue, in the middle
  // of the statement (the fake SQL Server, PostgreSQL; SQLite stores it).
  bool DropsSession = false;
};

// Values of anValue the server's trigger refuses on insert and update: the
// first refuses the statement only, the second ends the host's
// transaction as well where the server can.
inline constexpr const char* RefusedValue = "666";
inline constexpr const char* EndingValue = "999";
// A step's choice from here on stands for a refused value (anValue) or a
// key the dataset shows already (acKey).
inline constexpr unsigned SpecialChoice = 1000;
// The value of anValue upon which the server drops the writing session
// (its link to the host is cut mid-statement, mid-post or mid-apply), and
// the step's choice from which it stands for it.
inline constexpr const char* DroppingValue = "777";
inline constexpr unsigned DroppingChoice = 2 * SpecialChoice;

inline std::vector<TFields> InitialRows() {
  return {{"k1", "one", "10"}, {"k2", std::nullopt, "20"}, {"k3", "", std::nullopt}};
}

// A value the step's choice stands for: NULL, '' (0 for the number), or one
// of a few texts or numbers.
inline TValue ChosenValue(unsigned field, unsigned choice) {
  static const char* names[] = {"", "a", "b", "one"};
  static const char* numbers[] = {"0", "1", "-7", "20"};
  if (field == 2 && choice >= DroppingChoice) return std::string(DroppingValue);
  if (field == 2 && choice >= SpecialChoice) return std::string(choice % 2 == 0 ? RefusedValue : EndingValue);
  const unsigned pick = choice % 5;
  if (pick == 0) return std::nullopt;
  return std::string(field == 1 ? names[pick - 1] : numbers[pick - 1]);
}

class TWalkModel {
 public:
  using TTable = std::map<std::string, TFields>;
  enum class TState { Browse, Edit, Insert };

  explicit TWalkModel(TWalkConfig config) : FConfig(config) {
    for (const TFields& row : InitialRows()) FCommitted[*row[0]] = row;
    Open();
  }

  TState State() const { return FState; }
  bool InTransaction() const { return FTransaction.has_value(); }
  // The server ended the host's transaction: every statement is refused
  // until the host ends it.
  bool TransactionEnded() const { return FEnded; }
  const TTable& Committed() const { return FCommitted; }
  // What the dataset shows, in its order.
  std::vector<std::string> Shown() const {
    std::vector<std::string> rows;
    for (const TRow& row : FRows)
      if (row.Status != 'D') rows.push_back(dataset_walk_test::Shown(row.Cur));
    return rows;
  }
  int VisibleCount() const {
    return static_cast<int>(std::count_if(FRows.begin(), FRows.end(), [](const TRow& r) { return r.Status != 'D'; }));
  }
  // The place in FRows of the visible row number (0-based).
  size_t PlaceOf(int visible) const {
    for (size_t i = 0; i < FRows.size(); ++i)
      if (FRows[i].Status != 'D' && visible-- == 0) return i;
    return FRows.size();
  }
  // Whether the step means anything in the model's state; one that does
  // not is left out on both sides. Nothing reads the rows again in a
  // transaction the server ended (the dataset would be left closed).
  bool Applies(const TStep& step) const {
    const bool browsing = FState == TState::Browse;
    switch (step.Op) {
      case TOp::Open: case TOp::Refresh: case TOp::Requery: return browsing && !FEnded;
      case TOp::RefreshEdit: case TOp::RefreshDelete: return browsing && !FEnded && VisibleCount() > 0;
      case TOp::Append: case TOp::Insert: return browsing;
      case TOp::Edit: case TOp::Delete: return browsing && VisibleCount() > 0;
      case TOp::Set: case TOp::Post: case TOp::Cancel: return !browsing;
      case TOp::ApplyUpdates: case TOp::CommitUpdates: case TOp::CancelUpdates: return browsing && FConfig.Cached;
      case TOp::StartTransaction: return browsing && !InTransaction();
      case TOp::Commit: case TOp::RollBack: return browsing && InTransaction();
    }
    return false;
  }
  // A new key, never used before in the walk.
  std::string FreshKey() {
    char text[8];
    std::snprintf(text, sizeof text, "n%03d", ++FKeys);
    return text;
  }
  // The key of a visible row, one the dataset shows already.
  std::string ShownKey(unsigned choice) const {
    return *FRows[PlaceOf(static_cast<int>(choice % static_cast<unsigned>(VisibleCount())))].Cur[0];
  }
  const TFields& Pending() const { return FPending; }

  // Each step below answers whether the server refused it (the dataset
  // raises then).
  bool Open() {
    FRows.clear();
    for (const auto& [key, fields] : Table()) FRows.push_back({fields, {}, 'U', false, 0});
    FState = TState::Browse;
    return false;
  }
  // Reading the rows again would drop changes not applied yet: refused.
  bool Refresh() {
    if (FConfig.Cached && std::any_of(FRows.begin(), FRows.end(),
                                      [](const TRow& row) { return row.Status != 'U' && !row.Applied; }))
      return true;
    return Open();
  }
  // With roBeforeEdit the server's row is read first, never over a cached
  // change that waits; in a transaction the server ended the read fails.
  bool Edit(int visible) {
    FAt = PlaceOf(visible);
    TRow& row = FRows[FAt];
    if (FConfig.Refresh && !(FConfig.Cached && row.Status != 'U' && !row.Applied)) {
      if (FEnded) return true;
      ReadBack(row);
    }
    FPending = FBefore = row.Cur;
    FState = TState::Edit;
    return false;
  }
  // After a refresh the row that was current is current again, found by
  // its key, or the first row when it is gone; none in an empty dataset.
  std::optional<int> RefreshedPlace(const std::string& key) {
    if (VisibleCount() == 0) return std::nullopt;
    for (int visible = 0; visible < VisibleCount(); ++visible)
      if (*FRows[PlaceOf(visible)].Cur[0] == key) return visible;
    return 0;
  }
  std::string KeyOf(int visible) const { return *FRows[PlaceOf(visible)].Cur[0]; }
  // A new row before the visible row (at the end past the last).
  void Insert(int visible, const std::string& key) {
    FAt = visible < VisibleCount() ? PlaceOf(visible) : FRows.size();
    FPending = {key, std::nullopt, std::nullopt};
    FState = TState::Insert;
  }
  void Set(unsigned field, const TValue& value) { FPending[field] = value; }
  void Cancel() { FState = TState::Browse; }
  // A refused post leaves the row in insert or edit state, as it was.
  bool Post() {
    if (FState == TState::Insert) {
      TRow row{FPending, {}, 'U', false, 0};
      if (FConfig.Cached) {
        row.Status = 'A';
        row.CacheSeq = ++FCacheSeq;
      } else if (!WriteInsert(row)) {
        return true;
      }
      FRows.insert(FRows.begin() + static_cast<std::ptrdiff_t>(FAt), row);
    } else {
      TRow& row = FRows[FAt];
      if (!FConfig.Cached) {
        TRow written = row;
        written.Cur = FPending;
        if (!WriteUpdate(written, FBefore)) return true;
        row = written;
      } else {
        if (row.Status == 'U') row.CacheSeq = ++FCacheSeq;
        if (row.Status == 'U' || (row.Status == 'A' && row.Applied)) {
          row.Rollback = row.Cur;
          row.Status = 'M';
        }
        row.Cur = FPending;
        row.Applied = false;
      }
    }
    FState = TState::Browse;
    return false;
  }
  bool Delete(int visible) {
    const size_t at = PlaceOf(visible);
    TRow& row = FRows[at];
    if (!FConfig.Cached) {
      if (!ServerDelete(*row.Cur[0])) return true;
      FRows.erase(FRows.begin() + static_cast<std::ptrdiff_t>(at));
      return false;
    }
    switch (row.Status) {
      case 'U': row.CacheSeq = ++FCacheSeq; break;
      case 'A':
        if (!row.Applied) {
          FRows.erase(FRows.begin() + static_cast<std::ptrdiff_t>(at));
          return false;
        }
        break;
      case 'M': row.Cur = row.Rollback; break;
    }
    row.Status = 'D';
    row.Applied = false;
    return false;
  }
  // The rows in the order they were first changed; the first the server
  // refuses ends the apply: those before it stay applied, it and those
  // after it stay pending.
  bool ApplyUpdates() {
    std::vector<TRow*> entries;
    for (TRow& row : FRows)
      if (row.Status != 'U' && !row.Applied) entries.push_back(&row);
    std::sort(entries.begin(), entries.end(), [](const TRow* a, const TRow* b) { return a->CacheSeq < b->CacheSeq; });
    for (TRow* row : entries) {
      bool done = true;
      switch (row->Status) {
        case 'M': {
          TRow written = *row;
          done = WriteUpdate(written, row->Rollback);
          if (done) {
            *row = written;
            row->Rollback = row->Cur;
          }
          break;
        }
        case 'A': done = WriteInsert(*row); break;
        case 'D': done = ServerDelete(*row->Cur[0]); break;
      }
      if (!done) return true;
      row->Applied = true;
    }
    return false;
  }
  bool CommitUpdates() {
    if (ApplyUpdates()) return true;
    std::erase_if(FRows, [](const TRow& row) { return row.Status == 'D'; });
    for (TRow& row : FRows) {
      row.Status = 'U';
      row.Applied = false;
    }
    return false;
  }
  void CancelUpdates() {
    std::erase_if(FRows, [](const TRow& row) { return row.Status == 'A'; });
    for (TRow& row : FRows) {
      if (row.Status == 'M') row.Cur = row.Rollback;
      row.Status = 'U';
      row.Applied = false;
    }
  }
  void StartTransaction() { FTransaction = FCommitted; }
  // A transaction the server ended cannot be committed: the commit raises
  // and ends it all the same.
  bool Commit() {
    const bool ended = FEnded;
    if (!ended) FCommitted = *FTransaction;
    FTransaction.reset();
    FEnded = false;
    return ended;
  }
  void RollBack() {
    FTransaction.reset();
    FEnded = false;
  }

 private:
  struct TRow {
    TFields Cur;
    TFields Rollback;  // the values the server holds for a changed row
    char Status;       // U unchanged, M updated, A appended, D deleted
    bool Applied;
    long CacheSeq;     // the order rows entered the cache
  };

  TTable& Table() { return FTransaction ? *FTransaction : FCommitted; }
  // The row as the server holds it now, when it is to be read back.
  void ReadBack(TRow& row) {
    if (!FConfig.Refresh) return;
    const auto found = Table().find(*row.Cur[0]);
    if (found != Table().end()) row.Cur = found->second;
  }
  // The trigger's word on a row about to be stored; a value that ends the
  // transaction where the server can forgets the transaction's work.
  bool TriggerTakes(const TFields& stored) {
    if (SessionDropped(stored)) return false;
    if (stored[2] == std::string(RefusedValue)) return false;
    if (stored[2] != std::string(EndingValue)) return true;
    if (FConfig.TriggerEndsTransaction && FTransaction) {
      *FTransaction = FCommitted;
      FEnded = true;
    }
    return false;
  }
  bool WriteInsert(TRow& row) {
    if (FEnded || !TriggerTakes(row.Cur) || Table().count(*row.Cur[0]) != 0) return false;
    Table()[*row.Cur[0]] = row.Cur;
    ReadBack(row);
    return true;
  }
  // The columns that differ from before are set in the row found by its
  // key from before; an update that changes nothing sends nothing, and
  // one that finds no row changes nothing. With key-change procedures the
  // key is not among them: the procedure changes it afterwards, and its
  // refusal leaves the other columns written.
  bool WriteUpdate(TRow& row, const TFields& before) {
    std::vector<size_t> changed;
    for (size_t i = 0; i < row.Cur.size(); ++i)
      if (row.Cur[i] != before[i] && !(i == 0 && FConfig.KeyProcedures)) changed.push_back(i);
    const bool keyByProcedure = FConfig.KeyProcedures && row.Cur[0] != before[0];
    if (changed.empty() && !keyByProcedure) return true;
    if (FEnded) return false;
    TTable& table = Table();
    if (!changed.empty()) {
      const auto found = table.find(*before[0]);
      if (found != table.end()) {
        TFields stored = found->second;
        for (size_t i : changed) stored[i] = row.Cur[i];
        if (!TriggerTakes(stored)) return false;
        if (*stored[0] != *before[0] && table.count(*stored[0]) != 0) return false;
        table.erase(found);
        table[*stored[0]] = stored;
      }
    }
    if (keyByProcedure) {
      const auto found = table.find(*before[0]);
      if (found != table.end()) {
        if (table.count(*row.Cur[0]) != 0) return false;
        TFields stored = found->second;
        stored[0] = row.Cur[0];
        table.erase(found);
        table[*stored[0]] = stored;
      }
    }
    if (!changed.empty()) ReadBack(row);
    return true;
  }
  // A dropped session takes its statement and the host's transaction with
  // it: that transaction's work is gone and, like one the server ended,
  // every statement in it is refused until the host ends it (Commit
  // raises). Outside one, only the statement's own write is lost; the next
  // statement connects anew.
  bool SessionDropped(const TFields& stored) {
    if (!FConfig.DropsSession || stored[2] != std::string(DroppingValue)) return false;
    if (FTransaction) {
      *FTransaction = FCommitted;
      FEnded = true;
    }
    return true;
  }
  bool ServerDelete(const std::string& key) {
    if (FEnded) return false;
    Table().erase(key);
    return true;
  }

  TWalkConfig FConfig;
  TTable FCommitted;
  std::optional<TTable> FTransaction;
  bool FEnded = false;
  std::vector<TRow> FRows;
  TState FState = TState::Browse;
  size_t FAt = 0;
  TFields FPending, FBefore;
  long FCacheSeq = 0;
  int FKeys = 0;
};

// What a step stands for where the model takes it: the visible row it
// works on (the row count for a new row at the end), the key or value it
// writes, and whether the server refuses it.
struct TTaken {
  int At = 0;
  TValue Value;
  bool Refused = false;
};

// Takes the step on the model, as the walk takes it on the dataset.
inline TTaken TakeOnModel(TWalkModel& model, const TStep& step) {
  const int count = model.VisibleCount();
  TTaken taken;
  switch (step.Op) {
    case TOp::Open: model.Open(); break;
    case TOp::Refresh: taken.Refused = model.Refresh(); break;
    case TOp::Append:
    case TOp::Insert:
      taken.At = step.Op == TOp::Append ? count : static_cast<int>(step.Row % static_cast<unsigned>(count + 1));
      taken.Value = model.FreshKey();
      model.Insert(taken.At, *taken.Value);
      break;
    case TOp::Edit:
    case TOp::Delete:
      taken.At = static_cast<int>(step.Row % static_cast<unsigned>(count));
      if (step.Op == TOp::Edit) taken.Refused = model.Edit(taken.At);
      else taken.Refused = model.Delete(taken.At);
      break;
    case TOp::RefreshEdit:
    case TOp::RefreshDelete: {
      taken.At = static_cast<int>(step.Row % static_cast<unsigned>(count));
      const std::string key = model.KeyOf(taken.At);
      if ((taken.Refused = model.Refresh())) break;
      const std::optional<int> current = model.RefreshedPlace(key);
      if (!current) break;
      taken.Refused = step.Op == TOp::RefreshEdit ? model.Edit(*current) : model.Delete(*current);
      break;
    }
    case TOp::Requery: taken.Refused = model.Refresh(); break;
    case TOp::Set: {
      const unsigned field = step.Field % 3;
      if (field != 0) taken.Value = ChosenValue(field, step.Choice);
      else if (step.Choice >= SpecialChoice && count > 0) taken.Value = model.ShownKey(step.Choice);
      else taken.Value = model.FreshKey();
      model.Set(field, taken.Value);
      break;
    }
    case TOp::Post: taken.Refused = model.Post(); break;
    case TOp::Cancel: model.Cancel(); break;
    case TOp::ApplyUpdates: taken.Refused = model.ApplyUpdates(); break;
    case TOp::CommitUpdates: taken.Refused = model.CommitUpdates(); break;
    case TOp::CancelUpdates: model.CancelUpdates(); break;
    case TOp::StartTransaction: model.StartTransaction(); break;
    case TOp::Commit: taken.Refused = model.Commit(); break;
    case TOp::RollBack: model.RollBack(); break;
  }
  return taken;
}

}  // namespace dataset_walk_test

#include <set>

// ---------------------------------------------------------------------------
// The detail walk: cached changes kept pending while the rows are read
// again, or refused. The dataset follows a master row (one of
// MasterNames) through its acName parameter, or shows all of W; the steps
// move the master, edit (with roBeforeEdit or without), append and delete
// rows, let another session change a row's anValue, apply, commit and
// cancel the cached changes, and read again by Refresh, RefreshRecord,
// DBOpenRefreshDS and a change of FilterSQL. While changes are pending a
// master's move keeps the rows of each master read since (each master's
// rows read once), a read never replaces a row the dataset holds, and every
// other road that reads again is refused.

namespace dataset_walk_test {

enum class TDetailOp {
  Move, Append, Edit, Delete, ServerChange, ApplyUpdates, CommitUpdates, CancelUpdates, Refresh, RefreshRecord,
  OpenRefresh, FilterSQL
};
inline constexpr const char* DetailOpNames[] = {"Move",          "Append",        "Edit",         "Delete",
                                                "ServerChange",  "ApplyUpdates",  "CommitUpdates", "CancelUpdates",
                                                "Refresh",       "RefreshRecord", "OpenRefresh",  "FilterSQL"};
inline constexpr const char* MasterNames[] = {"one", "a", "b"};

struct TDetailStep {
  TDetailOp Op = TDetailOp::Move;
  unsigned Row = 0, Field = 0, Choice = 0;
};

inline std::string DetailStepText(const TDetailStep& step) {
  std::ostringstream text;
  text << DetailOpNames[static_cast<int>(step.Op)] << ' ' << step.Row << ' ' << step.Field << ' ' << step.Choice;
  return text.str();
}

inline std::optional<TDetailStep> ParseDetailStep(const std::string& line) {
  return ParseStepOf<TDetailStep>(line, DetailOpNames);
}

struct TDetailConfig {
  bool Detail = false;        // the rows follow the master row
  bool BeforeEdit = false;    // roBeforeEdit
  bool ServerWrites = false;  // another session can change the server's rows (the server's own setting)
};

// The settings as a kept sequence's first lines.
inline std::string DetailConfigText(TDetailConfig config) {
  return std::string("detail ") + (config.Detail ? "1" : "0") + "\nbeforeedit " + (config.BeforeEdit ? "1" : "0") +
         "\n";
}

class TDetailWalkModel {
 public:
  using TTable = std::map<std::string, TFields>;

  explicit TDetailWalkModel(TDetailConfig config) : FConfig(config) {
    for (const TFields& row : InitialRows()) FServer[*row[0]] = row;
    ReadAgain();
  }

  const TTable& Server() const { return FServer; }
  const std::string& Master() const { return FMaster; }
  std::vector<std::string> Shown() const {
    std::vector<std::string> rows;
    for (size_t i : VisiblePlaces()) rows.push_back(dataset_walk_test::Shown(FRows[i].Cur));
    return rows;
  }
  int VisibleCount() const { return static_cast<int>(VisiblePlaces().size()); }
  bool Pending() const {
    return std::any_of(FRows.begin(), FRows.end(), [](const TRow& row) { return RowPending(row); });
  }
  bool Applies(const TDetailStep& step) const {
    switch (step.Op) {
      case TDetailOp::Move: return FConfig.Detail;
      case TDetailOp::Edit: case TDetailOp::Delete: case TDetailOp::RefreshRecord: return VisibleCount() > 0;
      case TDetailOp::ServerChange: return FConfig.ServerWrites && VisibleCount() > 0;
      default: return true;
    }
  }
  std::string FreshKey() {
    char text[8];
    std::snprintf(text, sizeof text, "d%03d", ++FKeys);
    return text;
  }
  // The key of the visible row a step works on.
  std::string KeyAt(int visible) const { return *FRows[VisiblePlaces()[static_cast<size_t>(visible)]].Cur[0]; }

  // Each step answers whether it is refused.
  // The master's Locate tells the detail of a move also when it stays on
  // its row.
  bool Move(const std::string& master) {
    const std::string before = FMaster;
    FMaster = master;
    if (!Pending()) {
      ReadAgain();
      return false;
    }
    if (FKept.empty()) FKept.insert(before);
    if (FKept.insert(master).second) {
      std::set<std::string> held;
      for (const TRow& row : FRows) held.insert(*row.Cur[0]);
      for (const auto& [key, fields] : FServer)
        if (fields[1] == master && held.count(key) == 0) FRows.push_back({fields, fields, 'U', false, 0});
    }
    return false;
  }
  void Append(const TFields& fields) { FRows.push_back({fields, {}, 'A', false, ++FCacheSeq}); }
  void Edit(int visible, unsigned field, const TValue& value) {
    TRow& row = FRows[VisiblePlaces()[static_cast<size_t>(visible)]];
    // roBeforeEdit reads the server's row, but never over a pending change.
    if (FConfig.BeforeEdit && !RowPending(row)) {
      const auto found = FServer.find(*row.Cur[0]);
      if (found != FServer.end()) row.Cur = found->second;
    }
    if (row.Status == 'U') row.CacheSeq = ++FCacheSeq;
    if (row.Status == 'U' || (row.Status == 'A' && row.Applied)) {
      row.Rollback = row.Cur;
      row.Status = 'M';
    }
    row.Cur[field] = value;
    row.Applied = false;
  }
  void Delete(int visible) {
    const size_t at = VisiblePlaces()[static_cast<size_t>(visible)];
    TRow& row = FRows[at];
    switch (row.Status) {
      case 'U': row.CacheSeq = ++FCacheSeq; break;
      case 'A':
        if (!row.Applied) {
          FRows.erase(FRows.begin() + static_cast<std::ptrdiff_t>(at));
          return;
        }
        break;
      case 'M': row.Cur = row.Rollback; break;
    }
    row.Status = 'D';
    row.Applied = false;
  }
  void ServerChange(const std::string& key, const TValue& value) {
    const auto found = FServer.find(key);
    if (found != FServer.end()) found->second[2] = value;
  }
  void ApplyUpdates() {
    std::vector<TRow*> entries;
    for (TRow& row : FRows)
      if (RowPending(row)) entries.push_back(&row);
    std::sort(entries.begin(), entries.end(), [](const TRow* a, const TRow* b) { return a->CacheSeq < b->CacheSeq; });
    for (TRow* row : entries) {
      switch (row->Status) {
        case 'M': {
          // The columns changed, set in the row the key finds.
          const auto found = FServer.find(*row->Rollback[0]);
          if (found != FServer.end())
            for (size_t i = 1; i < row->Cur.size(); ++i)
              if (row->Cur[i] != row->Rollback[i]) found->second[i] = row->Cur[i];
          row->Rollback = row->Cur;
          break;
        }
        case 'A': FServer[*row->Cur[0]] = row->Cur; break;
        case 'D': FServer.erase(*row->Cur[0]); break;
      }
      row->Applied = true;
    }
  }
  void CommitUpdates() {
    ApplyUpdates();
    std::erase_if(FRows, [](const TRow& row) { return row.Status == 'D'; });
    for (TRow& row : FRows) {
      row.Status = 'U';
      row.Applied = false;
    }
  }
  void CancelUpdates() {
    std::erase_if(FRows, [](const TRow& row) { return row.Status == 'A'; });
    for (TRow& row : FRows) {
      if (row.Status == 'M') row.Cur = row.Rollback;
      row.Status = 'U';
      row.Applied = false;
    }
  }
  // Refresh, DBOpenRefreshDS and a change of FilterSQL.
  bool Reread() {
    if (Pending()) return true;
    ReadAgain();
    return false;
  }
  bool RefreshRecord(int visible) {
    TRow& row = FRows[VisiblePlaces()[static_cast<size_t>(visible)]];
    if (RowPending(row)) return true;
    const auto found = FServer.find(*row.Cur[0]);
    if (found != FServer.end()) row.Cur = found->second;
    return false;
  }

 private:
  struct TRow {
    TFields Cur;
    TFields Rollback;
    char Status;  // U unchanged, M updated, A appended, D deleted
    bool Applied;
    long CacheSeq;
  };
  static bool RowPending(const TRow& row) { return row.Status != 'U' && !row.Applied; }
  // The server chose the rows until the rows of several masters are kept:
  // then those whose acName is the master's are shown.
  std::vector<size_t> VisiblePlaces() const {
    std::vector<size_t> places;
    for (size_t i = 0; i < FRows.size(); ++i)
      if (FRows[i].Status != 'D' && (FKept.empty() || FRows[i].Cur[1] == FMaster)) places.push_back(i);
    return places;
  }
  void ReadAgain() {
    FRows.clear();
    FKept.clear();
    for (const auto& [key, fields] : FServer)
      if (!FConfig.Detail || fields[1] == FMaster) FRows.push_back({fields, fields, 'U', false, 0});
  }

  TDetailConfig FConfig;
  TTable FServer;
  std::string FMaster = MasterNames[0];
  std::set<std::string> FKept;
  std::vector<TRow> FRows;
  long FCacheSeq = 0;
  int FKeys = 0;
};

// What a detail step stands for where the model takes it: the visible row
// it works on, the field and value it sets (the new row's fields for an
// append, the master's name for a move), and whether it is refused.
struct TDetailTaken {
  int At = 0;
  unsigned Field = 0;
  TValue Value;
  TFields Fields;
  bool Refused = false;
};

inline TDetailTaken TakeDetailOnModel(TDetailWalkModel& model, TDetailConfig config, const TDetailStep& step) {
  const int count = model.VisibleCount();
  TDetailTaken taken;
  taken.At = count > 0 ? static_cast<int>(step.Row % static_cast<unsigned>(count)) : 0;
  switch (step.Op) {
    case TDetailOp::Move:
      taken.Value = MasterNames[step.Choice % std::size(MasterNames)];
      model.Move(*taken.Value);
      break;
    case TDetailOp::Append:
      taken.Fields = {model.FreshKey(), config.Detail ? TValue(model.Master()) : ChosenValue(1, step.Choice / 5),
                      ChosenValue(2, step.Choice)};
      model.Append(taken.Fields);
      break;
    case TDetailOp::Edit:
      // acName only to a master's name or NULL, where the rows follow one.
      taken.Field = 1 + step.Field % 2;
      taken.Value = taken.Field == 1 && config.Detail
                        ? (step.Choice % 4 == 3 ? TValue() : TValue(MasterNames[step.Choice % 3]))
                        : ChosenValue(taken.Field, step.Choice);
      model.Edit(taken.At, taken.Field, taken.Value);
      break;
    case TDetailOp::Delete: model.Delete(taken.At); break;
    case TDetailOp::ServerChange:
      taken.Fields[0] = model.KeyAt(taken.At);
      taken.Value = ChosenValue(2, step.Choice);
      model.ServerChange(*taken.Fields[0], taken.Value);
      break;
    case TDetailOp::ApplyUpdates: model.ApplyUpdates(); break;
    case TDetailOp::CommitUpdates: model.CommitUpdates(); break;
    case TDetailOp::CancelUpdates: model.CancelUpdates(); break;
    case TDetailOp::Refresh: case TDetailOp::OpenRefresh: case TDetailOp::FilterSQL:
      taken.Refused = model.Reread();
      break;
    case TDetailOp::RefreshRecord: taken.Refused = model.RefreshRecord(taken.At); break;
  }
  return taken;
}

}  // namespace dataset_walk_test
