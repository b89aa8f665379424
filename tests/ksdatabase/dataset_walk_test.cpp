// A host's dataset walked by seeded random sequences of Open, Refresh (also
// followed by an edit or delete of the row then current), a re-query
// through the SQL helpers, Append, Insert, Edit, Delete, Post, Cancel,
// ApplyUpdates, CommitUpdates, CancelUpdates, StartTransaction, Commit and
// RollBack, with cached updates on and off and the read-back after writes
// and before edits on and off, on SQLite and PostgreSQL and the fake SQL
// Server (there also with the key changed by a key-change procedure).
// Values are set to NULL, to empty ones, to ones the
// server's trigger refuses (one of them ending the host's transaction
// where the server can, one upon which the fake SQL Server and PostgreSQL
// cut the writing session mid-statement, mid-post or mid-apply), and keys
// to ones the dataset shows already. Each
// step must raise exactly where the plain model (dataset_walk_model.h)
// predicts a refusal; after each step the dataset's rows, and after each
// write outside a transaction and at the end of the walk the server's
// committed rows (read by the sqlite3 and psql programs, or kept by the
// fake server from the statements it received), must equal the model's.
//
// A failing walk prints its seed and the shortest sequence that still
// fails; kept as a file under corpus/dataset_walk, it is replayed by every
// run. A run walks each setting 16 times 150 steps on the fake SQL Server
// (a step there costs next to nothing), 4 times 50 on SQLite and 3 times 40
// on PostgreSQL; DATASET_WALK_SEEDS and DATASET_WALK_STEPS make the walks
// more and longer on every server (see the README's test section).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <regex>

#include "component/ksdatabase/ksDatabase.h"
#include "component/ksdatabase/ksDataset.h"
#include "tests/ksdatabase/dataset_walk_model.h"
#include "tests/ksdatabase/sqlite_tsql.h"
#include "tests/support/fake_tds/freetds_session.h"
#include "tests/support/postgres_suite.h"
#include "tests/support/sql_dialects.h"
#include "tests/support/text_lines.h"

namespace dataset_walk_test {

namespace {

// A server the walk writes to: its table W reset to the first rows, and
// its committed rows as "key|name|value" in key order, read by a program
// of its own.
class TWalkServer {
 public:
  virtual ~TWalkServer() = default;
  virtual TksDatabase& Database() = 0;
  virtual void Reset() = 0;
  virtual std::vector<std::string> CommittedRows() = 0;
  virtual const char* Name() const = 0;
  // Whether its trigger can end the host's transaction.
  virtual bool TriggerEndsTransaction() const = 0;
  // Whether it has the key-change procedures, and their use in the next
  // walks (the key-change list is asked once per database and dataset).
  virtual bool HasKeyProcedures() const { return false; }
  virtual void UseKeyProcedures(bool) {}
  // Whether it drops the session that writes DroppingValue.
  virtual bool DropsSession() const { return false; }
  // How many walks of how many steps a run takes of each setting, unless
  // DATASET_WALK_SEEDS and DATASET_WALK_STEPS say: the length spent where
  // a step is cheap.
  virtual size_t WalkSeeds() const { return 3; }
  virtual size_t WalkSteps() const { return 40; }
};

String Quoted(const TValue& value) {
  if (!value) return u"NULL";
  return u"'" + Utf8ToString(*value) + u"'";
}

// Empties W and writes the first rows, outside any transaction left open.
void ResetTable(TksDatabase& database) {
  if (database.InTransaction()) {
    try {
      database.RollBack();
    } catch (const Exception&) {  // a transaction already ended is gone all the same
    }
  }
  database.ExecSQL(u"DELETE FROM W");
  for (const TFields& row : InitialRows())
    database.ExecSQL(u"INSERT INTO W (acKey, acName, anValue) VALUES (" + Quoted(row[0]) + u", " + Quoted(row[1]) +
                     u", " + (row[2] ? Utf8ToString(*row[2]) : String(u"NULL")) + u")");
}

// One walk: the steps taken by the model and by a real dataset, compared
// after each; the first difference, or nothing.
struct TWalkFailure {
  size_t Step = 0;
  std::string What;
};

class TWalk {
 public:
  TWalk(TWalkServer& server, TWalkConfig config) : FServer(server), FConfig(config), FModel(config) {}

  std::optional<TWalkFailure> Run(const std::vector<TStep>& steps) {
    FServer.Reset();
    FServer.UseKeyProcedures(FConfig.KeyProcedures);
    TksDataset dataset(nullptr);
    dataset.SetDatabase(&FServer.Database());
    if (FConfig.KeyProcedures) dataset.RITable = u"W";
    dataset.SetSQL(u"SELECT acKey, acName, anValue FROM W ORDER BY acKey");
    dataset.ViewUpdate().SetTableForUpdate(u"W");
    dataset.ViewUpdate().SetPrimaryFields(u"acKey");
    dataset.SetCachedUpdates(FConfig.Cached);
    if (FConfig.Refresh)
      dataset.RefreshOptions =
          RefreshOptionBit(roAfterInsert) | RefreshOptionBit(roAfterUpdate) | RefreshOptionBit(roBeforeEdit);
    dataset.Open();
    size_t last = 0;
    for (size_t i = 0; i < steps.size(); ++i) {
      const TStep& step = steps[i];
      if (!FModel.Applies(step)) continue;
      last = i;
      TTaken taken;
      std::optional<std::string> raised;
      try {
        Take(dataset, step, taken);
      } catch (const Exception& e) {
        raised = StringToUtf8(e.Message());
      }
      if (raised && !taken.Refused) return TWalkFailure{i, "the step raised: " + *raised};
      if (!raised && taken.Refused) return TWalkFailure{i, "the step was taken where the model has it refused"};
      if (std::optional<std::string> difference = Compare(dataset, step)) return TWalkFailure{i, *difference};
    }
    // At the end the server holds what was committed: an open transaction
    // is rolled back on both sides first.
    if (FModel.InTransaction()) {
      try {
        FServer.Database().RollBack();
      } catch (const Exception& e) {
        return TWalkFailure{last, "the closing rollback raised: " + StringToUtf8(e.Message())};
      }
      FModel.RollBack();
    }
    if (std::optional<std::string> difference = CompareServer()) return TWalkFailure{last, "at the end, " + *difference};
    return std::nullopt;
  }

 private:
  void MoveTo(TksDataset& dataset, int visible) {
    dataset.First();
    dataset.MoveBy(visible);
  }

  // The step on both sides: the model first, for the row, key and value
  // it stands for and whether the server refuses it.
  void Take(TksDataset& dataset, const TStep& step, TTaken& taken) {
    const int count = FModel.VisibleCount();
    taken = TakeOnModel(FModel, step);
    TksDatabase& database = FServer.Database();
    switch (step.Op) {
      case TOp::Open:
        dataset.Close();
        dataset.Open();
        break;
      case TOp::Refresh: dataset.Refresh(); break;
      case TOp::RefreshEdit:
      case TOp::RefreshDelete:
        MoveTo(dataset, taken.At);
        dataset.Refresh();
        if (dataset.IsEmpty()) break;
        if (step.Op == TOp::RefreshEdit) dataset.Edit();
        else dataset.Delete();
        break;
      case TOp::Requery:
        DBSetSQLDS(&dataset, dataset.SQL());
        DBOpenRefreshDS(&dataset);
        break;
      case TOp::Append:
      case TOp::Insert:
        if (taken.At == count) {
          dataset.Append();
        } else {
          MoveTo(dataset, taken.At);
          dataset.Insert();
        }
        dataset.FieldByName(ColumnNames[0])->SetAsString(Utf8ToString(*taken.Value));
        break;
      case TOp::Edit:
        MoveTo(dataset, taken.At);
        dataset.Edit();
        break;
      case TOp::Delete:
        MoveTo(dataset, taken.At);
        dataset.Delete();
        break;
      case TOp::Set: {
        const unsigned field = step.Field % 3;
        TField* target = dataset.FieldByName(ColumnNames[field]);
        if (!taken.Value) target->Clear();
        else if (field == 2) target->SetAsInteger(std::stoi(*taken.Value));
        else target->SetAsString(Utf8ToString(*taken.Value));
        break;
      }
      case TOp::Post: dataset.Post(); break;
      case TOp::Cancel: dataset.Cancel(); break;
      case TOp::ApplyUpdates: dataset.ApplyUpdates(); break;
      case TOp::CommitUpdates: dataset.CommitUpdates(); break;
      case TOp::CancelUpdates: dataset.CancelUpdates(); break;
      case TOp::StartTransaction: database.StartTransact(); break;
      case TOp::Commit: database.Commit(); break;
      case TOp::RollBack: database.RollBack(); break;
    }
  }

  static std::string Joined(const std::vector<std::string>& rows) {
    std::string text;
    for (const std::string& row : rows) text += "\n    " + row;
    return text.empty() ? "\n    (none)" : text;
  }

  std::optional<std::string> Compare(TksDataset& dataset, const TStep& step) {
    // A refused post stays in insert or edit state; what it may have
    // written before its refusal is on the server.
    if (FModel.State() != TWalkModel::TState::Browse)
      return step.Op == TOp::Post && !FModel.InTransaction() ? CompareServer() : std::nullopt;
    std::vector<std::string> shown;
    for (dataset.First(); !dataset.Eof(); dataset.Next()) {
      TFields row;
      for (size_t i = 0; i < row.size(); ++i) {
        const TField* field = dataset.FieldByName(ColumnNames[i]);
        if (!field->IsNull()) row[i] = StringToUtf8(field->AsString());
      }
      shown.push_back(Shown(row));
    }
    if (shown != FModel.Shown())
      return "the dataset shows" + Joined(shown) + "\n  where the model has" + Joined(FModel.Shown());
    const bool wrote = step.Op == TOp::Commit || step.Op == TOp::ApplyUpdates || step.Op == TOp::CommitUpdates ||
                       step.Op == TOp::Post || step.Op == TOp::Delete || step.Op == TOp::RefreshDelete ||
                       step.Op == TOp::RollBack;
    if (!wrote || FModel.InTransaction()) return std::nullopt;
    return CompareServer();
  }

  std::optional<std::string> CompareServer() {
    std::vector<std::string> expected;
    for (const auto& [key, row] : FModel.Committed()) expected.push_back(Shown(row));
    const std::vector<std::string> stored = FServer.CommittedRows();
    if (stored != expected)
      return std::string("the server holds") + Joined(stored) + "\n  where the model has" + Joined(expected);
    return std::nullopt;
  }

  TWalkServer& FServer;
  TWalkConfig FConfig;
  TWalkModel FModel;
};

std::optional<TWalkFailure> Walk(TWalkServer& server, TWalkConfig config, const std::vector<TStep>& steps) {
  return TWalk(server, config).Run(steps);
}

// A seeded sequence of steps that each mean something where they are
// taken: drawn against the model alone.
std::vector<TStep> RandomSteps(TWalkConfig config, unsigned seed, size_t count) {
  std::mt19937 random(seed);
  TWalkModel model(config);
  struct TWeight {
    TOp Op;
    int Weight;
  };
  static const TWeight weights[] = {
      {TOp::Open, 2},          {TOp::Append, 8},         {TOp::Insert, 8},         {TOp::Edit, 20},
      {TOp::Delete, 8},        {TOp::Set, 40},           {TOp::Post, 25},          {TOp::Cancel, 6},
      {TOp::ApplyUpdates, 8},  {TOp::CommitUpdates, 3},  {TOp::CancelUpdates, 3},  {TOp::StartTransaction, 6},
      {TOp::Commit, 4},        {TOp::RollBack, 5},       {TOp::Refresh, 3},        {TOp::RefreshEdit, 4},
      {TOp::RefreshDelete, 2}, {TOp::Requery, 2}};
  std::vector<TStep> steps;
  while (steps.size() < count) {
    // One choice in ten stands for a refused value or a key shown already,
    // one in four for NULL (which an update must still write).
    TStep step{TOp::Open, static_cast<unsigned>(random() % 1000), static_cast<unsigned>(random() % 3),
               static_cast<unsigned>(random() % 1000)};
    const unsigned draw = static_cast<unsigned>(random() % 20);
    if (draw < 2) step.Choice += SpecialChoice;
    else if (draw < 7) step.Choice -= step.Choice % 5;
    else if (draw == 19 && config.DropsSession) step.Choice += DroppingChoice;
    std::vector<TWeight> open;
    int total = 0;
    for (const TWeight& w : weights) {
      step.Op = w.Op;
      if (model.Applies(step)) {
        open.push_back(w);
        total += w.Weight;
      }
    }
    int pick = static_cast<int>(random() % static_cast<unsigned>(total));
    for (const TWeight& w : open) {
      if ((pick -= w.Weight) < 0) {
        step.Op = w.Op;
        break;
      }
    }
    // The model takes the step as the walk will, so the next one is drawn
    // from the state it leaves.
    TakeOnModel(model, step);
    steps.push_back(step);
  }
  return steps;
}

// The shortest sequence found that still fails: the steps after the
// failure dropped, then ever smaller runs of steps left out while it
// fails. For the steps of either walk.
template <class Step, class Fails>
std::vector<Step> Shrink(const Fails& fails, std::vector<Step> steps, size_t failedAt) {
  steps.resize(std::min(steps.size(), failedAt + 1));
  for (size_t chunk = std::max<size_t>(steps.size() / 2, 1);; chunk /= 2) {
    for (size_t from = 0; from < steps.size();) {
      std::vector<Step> fewer = steps;
      fewer.erase(fewer.begin() + static_cast<std::ptrdiff_t>(from),
                  fewer.begin() + static_cast<std::ptrdiff_t>(std::min(from + chunk, fewer.size())));
      if (std::optional<TWalkFailure> failure = fails(fewer)) {
        fewer.resize(std::min(fewer.size(), failure->Step + 1));
        steps = fewer;
      } else {
        from += chunk;
      }
    }
    if (chunk == 1) break;
  }
  return steps;
}

// A failing walk shrunk and told with its seed and its shortest sequence,
// as the file to keep under corpus/<folder>: the settings' lines first.
template <class Step, class Fails, class Text>
void ReportFailure(const std::string& walk, unsigned seed, const std::vector<Step>& steps,
                   const TWalkFailure& failure, const Fails& fails, std::string text, Text stepText,
                   const char* folder) {
  const std::vector<Step> shortest = Shrink(fails, steps, failure.Step);
  const std::optional<TWalkFailure> shortFailure = fails(shortest);
  for (const Step& step : shortest) text += stepText(step) + "\n";
  ADD_FAILURE() << walk << " with seed " << seed << " failed at step " << failure.Step + 1 << " of "
                << steps.size() << ": " << failure.What
                << "\nThe shortest sequence that fails (keep it as a file under tests/ksdatabase/corpus/" << folder
                << "):\n"
                << text << "It fails at its step " << (shortFailure ? shortFailure->Step + 1 : 0) << ": "
                << (shortFailure ? shortFailure->What : std::string("(no longer)"));
}

// The kept sequences under corpus/<folder>: each file's lines that are
// not steps go to setting (false for a line it does not know), its steps
// to walk.
template <class Step, class Parse, class Setting, class Walk>
void KeptSequences(const char* folder, Parse parse, Setting setting, Walk walk) {
  const std::filesystem::path path = std::filesystem::path("corpus") / folder;
  ASSERT_TRUE(std::filesystem::is_directory(path));
  for (const auto& entry : std::filesystem::directory_iterator(path)) {
    if (entry.path().extension() != ".walk") continue;
    SCOPED_TRACE(entry.path().filename().string());
    std::ifstream in(entry.path());
    std::vector<Step> steps;
    for (std::string line; std::getline(in, line);) {
      if (line.empty() || line[0] == '#' || setting(line)) continue;
      if (std::optional<Step> step = parse(line)) steps.push_back(*step);
      else ADD_FAILURE() << "not a step: " << line;
    }
    walk(steps);
  }
}

std::string ConfigText(TWalkConfig config) {
  return std::string("cached ") + (config.Cached ? "1" : "0") + "\nrefresh " + (config.Refresh ? "1" : "0") +
         (config.KeyProcedures ? "\nprocedures 1\n" : "\n");
}

size_t FromEnvironment(const char* name, size_t fallback) {
  const char* text = std::getenv(name);
  return text != nullptr && std::atoi(text) > 0 ? static_cast<size_t>(std::atoi(text)) : fallback;
}

// Every setting, each over the seeds: a failure is shrunk and printed
// with its seed, as the file to keep under corpus/dataset_walk.
void RandomWalks(TWalkServer& server) {
  const size_t seeds = FromEnvironment("DATASET_WALK_SEEDS", server.WalkSeeds());
  const size_t length = FromEnvironment("DATASET_WALK_STEPS", server.WalkSteps());
  std::vector<TWalkConfig> configs;
  for (const bool procedures : {false, true})
    for (const bool cached : {false, true})
      for (const bool refresh : {false, true})
        if (!procedures || server.HasKeyProcedures())
          configs.push_back({cached, refresh, procedures, server.TriggerEndsTransaction()});
  for (TWalkConfig& config : configs) config.DropsSession = server.DropsSession();
  for (const TWalkConfig& config : configs) {
    for (unsigned seed = 1; seed <= seeds; ++seed) {
      const std::vector<TStep> steps = RandomSteps(config, seed, length);
      const std::optional<TWalkFailure> failure = Walk(server, config, steps);
      if (!failure) continue;
      auto fails = [&](const std::vector<TStep>& tried) { return Walk(server, config, tried); };
      ReportFailure(std::string("The dataset walk on ") + server.Name(), seed, steps, *failure, fails,
                    ConfigText(config), StepText, "dataset_walk");
      return;  // one setting's failure at a time: shrinking takes a while
    }
  }
}

// The kept sequences, each on this server.
void KeptWalks(TWalkServer& server) {
  TWalkConfig config;
  auto setting = [&](const std::string& line) {
    if (line.starts_with("cached ")) config.Cached = line.back() == '1';
    else if (line.starts_with("refresh ")) config.Refresh = line.back() == '1';
    else if (line.starts_with("procedures ")) config.KeyProcedures = line.back() == '1';
    else return false;
    return true;
  };
  KeptSequences<TStep>("dataset_walk", ParseStep, setting, [&](const std::vector<TStep>& steps) {
    config.TriggerEndsTransaction = server.TriggerEndsTransaction();
    config.DropsSession = server.DropsSession();
    if (!config.KeyProcedures || server.HasKeyProcedures()) {
      const std::optional<TWalkFailure> failure = Walk(server, config, steps);
      EXPECT_FALSE(failure) << "step " << failure->Step + 1 << ": " << failure->What;
    }
    config = TWalkConfig{};
  });
}

// ---------------------------------------------------------------------------
// SQLite

class DatasetWalkSqlite : public SqliteServerFixture, public TWalkServer {
 protected:
  void SetUp() override {
    SqliteServerFixture::SetUp();
    if (IsSkipped()) return;
    ConnectDatabase(FDatabase);
    // A commit need not wait for the disk here: the walk's time goes to
    // its steps, and the sqlite3 program reads what was committed all
    // the same.
    FDatabase.ExecSQL(u"PRAGMA synchronous = OFF");
    FDatabase.ExecSQL(u"CREATE TABLE W (acKey VARCHAR(10) PRIMARY KEY, acName VARCHAR(20), anValue INTEGER)");
    // The refusing triggers: ABORT fails the statement, ROLLBACK the
    // host's transaction with it.
    std::string triggers;
    for (const char* event : {"INSERT", "UPDATE"})
      for (const auto& [value, raise] : {std::pair{RefusedValue, "ABORT"}, std::pair{EndingValue, "ROLLBACK"}})
        triggers += std::string("CREATE TRIGGER W_") + event + "_" + value + " BEFORE " + event +
                    " ON W WHEN NEW.anValue = " + value + " BEGIN SELECT RAISE(" + raise + ", 'refused'); END; ";
    ASSERT_EQ(Sqlite(triggers), "");
  }
  bool TriggerEndsTransaction() const override { return true; }
  size_t WalkSeeds() const override { return 4; }
  size_t WalkSteps() const override { return 50; }
  TksDatabase& Database() override { return FDatabase; }
  void Reset() override { ResetTable(FDatabase); }
  std::vector<std::string> CommittedRows() override {
    return NonEmptyLines(Sqlite("SELECT acKey || '|' || COALESCE(acName, 'NULL') || '|' || COALESCE(anValue, 'NULL') "
                        "FROM W ORDER BY acKey"));
  }
  const char* Name() const override { return "SQLite"; }

  TksDatabase FDatabase{nullptr};
};

TEST_F(DatasetWalkSqlite, RandomWalksMatchTheModel) { RandomWalks(*this); }
TEST_F(DatasetWalkSqlite, KeptWalksMatchTheModel) { KeptWalks(*this); }

// ---------------------------------------------------------------------------
// The fake SQL Server, reached through FreeTDS: W is kept by the server
// itself from the statements it receives (the generated insert, update,
// delete and read-back, the key-change procedure, and the transactions'
// begin, commit and rollback). Its trigger refuses the refused values, the
// ending one with the transaction rolled back, as SQL Server's does with
// XACT_ABORT on.

using namespace fake_tds;

class DatasetWalkFreeTds : public testing::Test, public TWalkServer {
 protected:
  void SetUp() override {
    if (!FreeTdsRegistered()) GTEST_SKIP() << FreeTdsMissing;
    auto rows = [](std::vector<TTdsColumn> columns, std::vector<std::vector<TTdsValue>> values) {
      TTdsResult result;
      result.Columns = std::move(columns);
      result.Rows = std::move(values);
      return TTdsAnswer{{result}, {}, {}, false};
    };
    FListener.On(u"@@SPID", rows({IntColumn(String(), 2)}, {{TdsInt(55, 2)}}));
    FListener.On(u"ORIGINAL_LOGIN()", rows({IntColumn(u"anUserId", 4)}, {{TdsInt(17, 4)}}));
    FListener.On(u"ProductVersion", rows({IntColumn(String(), 1)}, {{TdsInt(15, 1)}}));
    FListener.On(u"Object_ID('fQZ_GetPksFieldsAndProc')", [this, rows](const TTdsCall&) {
      return rows({IntColumn(String(), 4)}, {{FProcedures ? TdsInt(1, 4) : TdsNull}});
    });
    FListener.On(u"collationproperty", rows({TextColumn(u"name", TTdsKind::NVarChar, 128), IntColumn(String(), 4)}, {}));
    FListener.On(u"FROM W", [this](const TTdsCall&) { return Select(std::nullopt); });
    FListener.On(u"from [W] where", [this](const TTdsCall& call) { return Select(Text(call.Params.at(0))); });
    FListener.On(u"insert into [W]", [this](const TTdsCall& call) { return Insert(call); });
    FListener.On(u"update [W]", [this](const TTdsCall& call) { return Update(call); });
    FListener.On(u"delete from [W]", [this](const TTdsCall& call) { return Delete(call); });
    FListener.On(u"fQZ_GetPksFieldsAndProc('W')",
                 rows({TextColumn(u"acFieldName", TTdsKind::NVarChar, 40), TextColumn(u"acProcName", TTdsKind::NVarChar, 40)},
                      {{TdsUcs2(u"acKey"), TdsUcs2(u"pW_ChangeKey")}}));
    FListener.On(u"sp_sproc_columns",
                 TTdsAnswer{{ProcedureCatalogue(u"PW_CHANGEKEY", {{u"@RETURN_VALUE", 5, 4, u"int", 10, 0},
                                                                   {u"@p_ACKEY", 1, -9, u"nvarchar", 10, 0},
                                                                   {u"@p_ACKEY_NEW", 1, -9, u"nvarchar", 10, 0}})},
                            {}, {}, false});
    FListener.On(u"PW_CHANGEKEY", [this](const TTdsCall& call) { return ChangeKey(call); });
    for (const char16_t* end : {u"BEGIN", u"COMMIT", u"ROLLBACK"})
      FListener.On(end, [this](const TTdsCall& call) { return Transaction(call); });
    FDatabase.Server = ServerOf(FListener);
    FDatabase.DatabaseName = u"Sales";
    FDatabase.Username = u"kestrum";
    FDatabase.Password = u"secret";
    FDatabase.Connect();
  }
  TksDatabase& Database() override { return FDatabase; }
  void Reset() override {
    if (FDatabase.InTransaction()) {
      try {
        FDatabase.RollBack();
      } catch (const Exception&) {  // a transaction already ended is gone all the same
      }
    }
    std::lock_guard lock(FLock);
    FCommitted.clear();
    for (const TFields& row : InitialRows()) FCommitted[*row[0]] = row;
    FWorking.reset();
  }
  std::vector<std::string> CommittedRows() override {
    std::lock_guard lock(FLock);
    std::vector<std::string> rows;
    for (const auto& [key, row] : FCommitted) rows.push_back(Shown(row));
    return rows;
  }
  const char* Name() const override { return "the fake SQL Server"; }
  bool TriggerEndsTransaction() const override { return true; }
  bool HasKeyProcedures() const override { return true; }
  bool DropsSession() const override { return true; }
  size_t WalkSeeds() const override { return 16; }
  size_t WalkSteps() const override { return 150; }
  void UseKeyProcedures(bool on) override {
    FProcedures = on;
    FDatabase.AllowKsChangePKey = cpkNull;
  }

 private:
  using TTable = std::map<std::string, TFields>;
  static TValue Text(const TTdsParam& param) {
    if (param.Value == u"NULL") return std::nullopt;
    return StringToUtf8(param.Value);
  }
  // The bracketed names of a statement after its table's, in order.
  static std::vector<size_t> Columns(const String& sql) {
    std::vector<size_t> columns;
    for (size_t at = sql.find(u"[W]") + 3; (at = sql.find(u'[', at)) != String::npos; ++at) {
      const String name = sql.substr(at + 1, sql.find(u']', at) - at - 1);
      for (size_t i = 0; i < std::size(ColumnNames); ++i)
        if (SameText(name, ColumnNames[i])) columns.push_back(i);
    }
    return columns;
  }
  static TTdsAnswer Changed(UInt64 count) {
    TTdsResult result;
    result.Count = count;
    return TTdsAnswer{{result}, {}, {}, false};
  }
  TTable& Table() { return FWorking ? *FWorking : FCommitted; }
  static TTdsAnswer Refused(Integer number, const String& text) {
    TTdsResult refused;
    refused.Error = TTdsMessage{number, 1, 16, text, String(), 1};
    return TTdsAnswer{{refused}, {}, {}, false};
  }
  static TTdsAnswer DuplicateKey() { return Refused(2627, u"Violation of PRIMARY KEY constraint 'PK_W'."); }
  // The trigger's refusal of a row about to be stored, if any.
  std::optional<TTdsAnswer> Trigger(const TFields& row) {
    if (std::optional<TTdsAnswer> dropped = DropSession(row)) return dropped;
    if (row[2] == std::string(RefusedValue)) return Refused(50000, u"refused");
    if (row[2] != std::string(EndingValue)) return std::nullopt;
    TTdsAnswer ended = Refused(3609, u"The transaction ended in the trigger. The batch has been aborted.");
    ended.RollBack = true;
    FWorking.reset();
    return ended;
  }
  // The session that writes the dropping value is cut before it is
  // answered, its transaction's work forgotten.
  std::optional<TTdsAnswer> DropSession(const TFields& row) {
    if (row[2] != std::string(DroppingValue)) return std::nullopt;
    TTdsAnswer dropped;
    dropped.Drop = true;
    FWorking.reset();
    return dropped;
  }
  TTdsAnswer Select(const std::optional<TValue>& key) {
    std::lock_guard lock(FLock);
    TTdsResult result;
    result.Columns = {TextColumn(u"acKey", TTdsKind::NVarChar, 20), TextColumn(u"acName", TTdsKind::NVarChar, 40),
                      IntColumn(u"anValue", 4)};
    for (const auto& [stored, row] : Table()) {
      if (key && *key != row[0]) continue;
      std::vector<TTdsValue> values;
      for (size_t i = 0; i < 2; ++i) values.push_back(row[i] ? TdsUcs2(Utf8ToString(*row[i])) : TdsNull);
      values.push_back(row[2] ? TdsInt(std::stoi(*row[2]), 4) : TdsNull);
      result.Rows.push_back(values);
    }
    return TTdsAnswer{{result}, {}, {}, false};
  }
  TTdsAnswer Insert(const TTdsCall& call) {
    std::lock_guard lock(FLock);
    TFields row;
    const std::vector<size_t> columns = Columns(call.Sql);
    for (size_t i = 0; i < columns.size() && i < call.Params.size(); ++i) row[columns[i]] = Text(call.Params[i]);
    if (std::optional<TTdsAnswer> refused = Trigger(row)) return *refused;
    if (!row[0] || Table().count(*row[0]) != 0) return DuplicateKey();
    Table()[*row[0]] = row;
    return Changed(1);
  }
  // update [W] set [a]=@P1,... where [acKey] = @Pn: the set columns' values,
  // then the key.
  TTdsAnswer Update(const TTdsCall& call) {
    std::lock_guard lock(FLock);
    const std::vector<size_t> columns = Columns(call.Sql);
    if (columns.size() < 2 || call.Params.size() != columns.size()) return Changed(0);
    const auto found = Table().find(*Text(call.Params.back()));
    if (found == Table().end()) return Changed(0);
    TFields row = found->second;
    for (size_t i = 0; i + 1 < columns.size(); ++i) row[columns[i]] = Text(call.Params[i]);
    if (std::optional<TTdsAnswer> refused = Trigger(row)) return *refused;
    if (row[0] != found->second[0] && Table().count(*row[0]) != 0) return DuplicateKey();
    Table().erase(found);
    Table()[*row[0]] = row;
    return Changed(1);
  }
  // The key-change procedure: the row of the old key takes the new one.
  TTdsAnswer ChangeKey(const TTdsCall& call) {
    std::lock_guard lock(FLock);
    // The driver sends the values by position: the old key, then the new.
    if (call.Params.size() != 2 || !Text(call.Params[0]) || !Text(call.Params[1]))
      return Refused(50000, u"pW_ChangeKey takes two keys");
    const std::string from = *Text(call.Params[0]), to = *Text(call.Params[1]);
    TTdsAnswer done;
    done.ReturnStatus = 0;
    const auto found = Table().find(from);
    if (found == Table().end()) return done;
    if (Table().count(to) != 0) return DuplicateKey();
    TFields row = found->second;
    row[0] = to;
    Table().erase(found);
    Table()[to] = row;
    return done;
  }
  TTdsAnswer Delete(const TTdsCall& call) {
    std::lock_guard lock(FLock);
    return Changed(Table().erase(*Text(call.Params.at(0))));
  }
  // A transaction's work is kept apart until its commit; a rollback (also
  // of the empty one the driver opens as it ends another) forgets it.
  TTdsAnswer Transaction(const TTdsCall& call) {
    std::lock_guard lock(FLock);
    if (call.Kind != u"transaction") return TTdsAnswer{};
    if (call.Sql == u"BEGIN") FWorking = FCommitted;
    if (call.Sql == u"COMMIT" && FWorking) FCommitted = *FWorking;
    if (call.Sql != u"BEGIN") FWorking.reset();
    return TTdsAnswer{};
  }

  FakeTdsListener FListener;
  TksDatabase FDatabase{nullptr};
  std::mutex FLock;
  std::atomic<bool> FProcedures = false;
  TTable FCommitted;
  std::optional<TTable> FWorking;
};

TEST_F(DatasetWalkFreeTds, RandomWalksMatchTheModel) { RandomWalks(*this); }
TEST_F(DatasetWalkFreeTds, KeptWalksMatchTheModel) { KeptWalks(*this); }

// ---------------------------------------------------------------------------
// PostgreSQL

String PostgresDatasetDialect(const String& sql) {
  std::string text = StringToUtf8(PostgresDialect(sql));
  static const std::regex getDate(R"(GetDate\(\))", std::regex::icase);
  text = std::regex_replace(text, getDate, "now()");
  if (text.find("serverproperty('ProductVersion')") != std::string::npos) text = "SELECT 8";
  return Utf8ToString(text);
}

class DatasetWalkPostgres : public PostgresSuite, public TWalkServer {
 protected:
  void SetUp() override {
    PostgresSuite::SetUp();
    if (IsSkipped()) return;
    SetMSSqlRewrite(PostgresDatasetDialect);
    FDatabase.ConnectString = Server->ConnectionString();
    FDatabase.Connect();
    FDatabase.ExecSQL(u"DROP TABLE IF EXISTS W; "
                      u"CREATE TABLE W (acKey VARCHAR(10) PRIMARY KEY, acName VARCHAR(20), anValue INTEGER)");
    // A trigger refuses both values; none can end the host's transaction.
    ASSERT_EQ(Server->Psql("CREATE OR REPLACE FUNCTION w_refuse() RETURNS trigger LANGUAGE plpgsql AS 'BEGIN "
                           "IF NEW.anvalue IN (" + std::string(RefusedValue) + ", " + EndingValue +
                           ") THEN RAISE EXCEPTION ''refused''; END IF; RETURN NEW; END'; "
                           "CREATE TRIGGER w_refuse BEFORE INSERT OR UPDATE ON w FOR EACH ROW "
                           "EXECUTE FUNCTION w_refuse();"),
              "");
    // Another cuts the session that writes the dropping value, in the
    // middle of its statement.
    ASSERT_EQ(Server->Psql("CREATE OR REPLACE FUNCTION w_drop() RETURNS trigger LANGUAGE plpgsql AS 'BEGIN "
                           "IF NEW.anvalue = " + std::string(DroppingValue) + " THEN "
                           "PERFORM pg_terminate_backend(pg_backend_pid()); PERFORM pg_sleep(10); END IF; "
                           "RETURN NEW; END'; "
                           "CREATE TRIGGER w_drop BEFORE INSERT OR UPDATE ON w FOR EACH ROW "
                           "EXECUTE FUNCTION w_drop();"),
              "");
  }
  bool DropsSession() const override { return true; }
  bool TriggerEndsTransaction() const override { return false; }
  void TearDown() override { SetMSSqlRewrite(nullptr); }
  TksDatabase& Database() override { return FDatabase; }
  void Reset() override { ResetTable(FDatabase); }
  std::vector<std::string> CommittedRows() override {
    return NonEmptyLines(Server->Psql("SELECT ackey || '|' || COALESCE(acname, 'NULL') || '|' || "
                              "COALESCE(CAST(anvalue AS TEXT), 'NULL') FROM w ORDER BY ackey"));
  }
  const char* Name() const override { return "PostgreSQL"; }

  TksDatabase FDatabase{nullptr};
};

TEST_F(DatasetWalkPostgres, RandomWalksMatchTheModel) { RandomWalks(*this); }
TEST_F(DatasetWalkPostgres, KeptWalksMatchTheModel) { KeptWalks(*this); }

}  // namespace

}  // namespace dataset_walk_test

// ---------------------------------------------------------------------------
// The detail walk (TDetailWalkModel): cached changes against the master's
// moves, roBeforeEdit and the roads that read rows again, on each server.
// The master rows are a local table's; the fake SQL Server, whose W does
// not filter by the statement's parameter, walks without a master, and
// without another session's writes. A failing walk is shrunk and printed
// as the random walk's is, to keep under corpus/detail_walk.

#include "platform/db/DataSource.h"
#include "table/VirtualTable.h"

namespace dataset_walk_test {

namespace {

class TDetailWalk {
 public:
  TDetailWalk(TWalkServer& server, TDetailConfig config) : FServer(server), FConfig(config), FModel(config) {}

  std::optional<TWalkFailure> Run(const std::vector<TDetailStep>& steps) {
    FServer.Reset();
    FServer.UseKeyProcedures(false);
    TVirtualTable masters(nullptr);
    masters.AddField(u"acName", ftWideString, 20);
    masters.Open();
    for (const char* name : MasterNames) {
      masters.Append();
      masters.FieldByName(u"acName")->SetAsString(Utf8ToString(name));
      masters.Post();
    }
    masters.First();
    TDataSource source(nullptr);
    source.SetDataSet(&masters);
    TksDataset dataset(nullptr);
    dataset.SetDatabase(&FServer.Database());
    dataset.ViewUpdate().SetTableForUpdate(u"W");
    dataset.ViewUpdate().SetPrimaryFields(u"acKey");
    dataset.SetCachedUpdates(true);
    if (FConfig.BeforeEdit) dataset.RefreshOptions = RefreshOptionBit(roBeforeEdit);
    if (FConfig.Detail) {
      dataset.SetSQL(u"SELECT acKey, acName, anValue FROM W WHERE acName = :acName ORDER BY acKey");
      dataset.SetMasterSource(&source);
      dataset.SetMasterFields(u"acName");
      dataset.SetDetailFields(u"acName");
    } else {
      dataset.SetSQL(u"SELECT acKey, acName, anValue FROM W ORDER BY acKey");
    }
    dataset.Open();
    size_t last = 0;
    for (size_t i = 0; i < steps.size(); ++i) {
      const TDetailStep& step = steps[i];
      if (!FModel.Applies(step)) continue;
      last = i;
      const TDetailTaken taken = TakeDetailOnModel(FModel, FConfig, step);
      const bool refused = taken.Refused;
      std::optional<std::string> raised;
      try {
        Take(dataset, masters, step, taken);
      } catch (const Exception& e) {
        raised = StringToUtf8(e.Message());
      }
      if (raised && !refused) return TWalkFailure{i, "the step raised: " + *raised};
      if (!raised && refused) return TWalkFailure{i, "the step was taken where the model has it refused"};
      if (std::optional<std::string> difference = Compare(dataset, step)) return TWalkFailure{i, *difference};
    }
    if (std::optional<std::string> difference = CompareServer()) return TWalkFailure{last, "at the end, " + *difference};
    return std::nullopt;
  }

 private:
  void MoveTo(TksDataset& dataset, int visible) {
    dataset.First();
    dataset.MoveBy(visible);
  }
  static void SetValue(TField* field, const TValue& value) {
    if (!value) field->Clear();
    else field->SetAsString(Utf8ToString(*value));
  }

  // The step on the dataset, as the model took it.
  void Take(TksDataset& dataset, TVirtualTable& masters, const TDetailStep& step, const TDetailTaken& taken) {
    switch (step.Op) {
      case TDetailOp::Move: masters.Locate(u"acName", Variant(Utf8ToString(*taken.Value)), TLocateOptions{}); break;
      case TDetailOp::Append:
        dataset.Append();
        dataset.FieldByName(ColumnNames[0])->SetAsString(Utf8ToString(*taken.Fields[0]));
        if (!FConfig.Detail) SetValue(dataset.FieldByName(ColumnNames[1]), taken.Fields[1]);
        SetValue(dataset.FieldByName(ColumnNames[2]), taken.Fields[2]);
        dataset.Post();
        break;
      case TDetailOp::Edit:
        MoveTo(dataset, taken.At);
        dataset.Edit();
        SetValue(dataset.FieldByName(ColumnNames[taken.Field]), taken.Value);
        dataset.Post();
        break;
      case TDetailOp::Delete:
        MoveTo(dataset, taken.At);
        dataset.Delete();
        break;
      case TDetailOp::ServerChange:
        FServer.Database().ExecSQL(u"UPDATE W SET anValue = " +
                                   (taken.Value ? Utf8ToString(*taken.Value) : String(u"NULL")) +
                                   u" WHERE acKey = '" + Utf8ToString(*taken.Fields[0]) + u"'");
        break;
      case TDetailOp::ApplyUpdates: dataset.ApplyUpdates(); break;
      case TDetailOp::CommitUpdates: dataset.CommitUpdates(); break;
      case TDetailOp::CancelUpdates: dataset.CancelUpdates(); break;
      case TDetailOp::Refresh: dataset.Refresh(); break;
      case TDetailOp::OpenRefresh: DBOpenRefreshDS(&dataset); break;
      case TDetailOp::FilterSQL:
        dataset.SetFilterSQL(dataset.FilterSQL().empty() ? String(u"acKey IS NOT NULL") : String());
        break;
      case TDetailOp::RefreshRecord:
        MoveTo(dataset, taken.At);
        dataset.RefreshRecord();
        break;
    }
  }

  std::optional<std::string> Compare(TksDataset& dataset, const TDetailStep& step) {
    std::vector<std::string> shown;
    for (dataset.First(); !dataset.Eof(); dataset.Next()) {
      TFields row;
      for (size_t i = 0; i < row.size(); ++i) {
        const TField* field = dataset.FieldByName(ColumnNames[i]);
        if (!field->IsNull()) row[i] = StringToUtf8(field->AsString());
      }
      shown.push_back(Shown(row));
    }
    if (shown != FModel.Shown())
      return "under master " + FModel.Master() + " the dataset shows" + Listed(shown) + "\n  where the model has" +
             Listed(FModel.Shown());
    if (step.Op == TDetailOp::ApplyUpdates || step.Op == TDetailOp::CommitUpdates) return CompareServer();
    return std::nullopt;
  }

  std::optional<std::string> CompareServer() {
    std::vector<std::string> expected;
    for (const auto& [key, row] : FModel.Server()) expected.push_back(Shown(row));
    const std::vector<std::string> stored = FServer.CommittedRows();
    if (stored == expected) return std::nullopt;
    return "the server holds" + Listed(stored) + "\n  where the model has" + Listed(expected);
  }
  static std::string Listed(const std::vector<std::string>& rows) {
    std::string text;
    for (const std::string& row : rows) text += "\n    " + row;
    return text.empty() ? std::string("\n    (none)") : text;
  }

  TWalkServer& FServer;
  TDetailConfig FConfig;
  TDetailWalkModel FModel;
};

std::vector<TDetailStep> RandomDetailSteps(TDetailConfig config, unsigned seed, size_t count) {
  std::mt19937 random(seed);
  TDetailWalkModel model(config);
  static const std::pair<TDetailOp, int> weights[] = {
      {TDetailOp::Move, 14},          {TDetailOp::Append, 8},        {TDetailOp::Edit, 20},
      {TDetailOp::Delete, 5},         {TDetailOp::ServerChange, 4},  {TDetailOp::ApplyUpdates, 4},
      {TDetailOp::CommitUpdates, 4},  {TDetailOp::CancelUpdates, 2}, {TDetailOp::Refresh, 3},
      {TDetailOp::RefreshRecord, 4},  {TDetailOp::OpenRefresh, 3},   {TDetailOp::FilterSQL, 2}};
  std::vector<TDetailStep> steps;
  while (steps.size() < count) {
    TDetailStep step{TDetailOp::Move, static_cast<unsigned>(random() % 1000), static_cast<unsigned>(random() % 2),
                     static_cast<unsigned>(random() % 1000)};
    int total = 0;
    for (const auto& [op, weight] : weights) {
      step.Op = op;
      if (model.Applies(step)) total += weight;
    }
    int pick = static_cast<int>(random() % static_cast<unsigned>(total));
    for (const auto& [op, weight] : weights) {
      step.Op = op;
      if (model.Applies(step) && (pick -= weight) < 0) break;
    }
    TakeDetailOnModel(model, config, step);
    steps.push_back(step);
  }
  return steps;
}

// The length is spent where a step is cheap: the fake server walks long,
// PostgreSQL, whose steps cost the most, one walk of each setting.
void DetailWalks(TWalkServer& server, bool parameterFilters, bool serverWrites, size_t defaultSeeds,
                 size_t defaultSteps) {
  const size_t seeds = FromEnvironment("DATASET_WALK_SEEDS", defaultSeeds);
  const size_t length = FromEnvironment("DATASET_WALK_STEPS", defaultSteps);
  for (const bool detail : {false, true}) {
    if (detail && !parameterFilters) continue;
    for (const bool beforeEdit : {false, true}) {
      const TDetailConfig config{detail, beforeEdit, serverWrites};
      for (unsigned seed = 1; seed <= seeds; ++seed) {
        const std::vector<TDetailStep> steps = RandomDetailSteps(config, seed, length);
        const std::optional<TWalkFailure> failure = TDetailWalk(server, config).Run(steps);
        if (!failure) continue;
        auto fails = [&](const std::vector<TDetailStep>& tried) { return TDetailWalk(server, config).Run(tried); };
        ReportFailure(std::string("The detail walk on ") + server.Name(), seed, steps, *failure, fails,
                      DetailConfigText(config), DetailStepText, "detail_walk");
        return;  // one setting's failure at a time: shrinking takes a while
      }
    }
  }
}

// The kept detail sequences, each on this server where it can walk them.
void KeptDetailWalks(TWalkServer& server, bool parameterFilters, bool serverWrites) {
  TDetailConfig config;
  auto setting = [&](const std::string& line) {
    if (line.starts_with("detail ")) config.Detail = line.back() == '1';
    else if (line.starts_with("beforeedit ")) config.BeforeEdit = line.back() == '1';
    else return false;
    return true;
  };
  KeptSequences<TDetailStep>("detail_walk", ParseDetailStep, setting, [&](const std::vector<TDetailStep>& steps) {
    config.ServerWrites = serverWrites;
    if (!config.Detail || parameterFilters) {
      const std::optional<TWalkFailure> failure = TDetailWalk(server, config).Run(steps);
      EXPECT_FALSE(failure) << "step " << failure->Step + 1 << ": " << failure->What;
    }
    config = TDetailConfig{};
  });
}

TEST_F(DatasetWalkSqlite, DetailWalksMatchTheModel) { DetailWalks(*this, true, true, 3, 40); }
TEST_F(DatasetWalkPostgres, DetailWalksMatchTheModel) { DetailWalks(*this, true, true, 1, 40); }
TEST_F(DatasetWalkFreeTds, DetailWalksMatchTheModel) { DetailWalks(*this, false, false, WalkSeeds(), WalkSteps()); }
TEST_F(DatasetWalkSqlite, KeptDetailWalksMatchTheModel) { KeptDetailWalks(*this, true, true); }
TEST_F(DatasetWalkPostgres, KeptDetailWalksMatchTheModel) { KeptDetailWalks(*this, true, true); }
TEST_F(DatasetWalkFreeTds, KeptDetailWalksMatchTheModel) { KeptDetailWalks(*this, false, false); }

}  // namespace

}  // namespace dataset_walk_test
