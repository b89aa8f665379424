// The log-table writer: its four row kinds byte for byte, the hand-over
// and its retry, and silence while no log name is set.
#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <sstream>
#include <thread>

#include "platform/rtl/Strings.h"
#include "platform/rtl/Threads.h"
#include "runtime/ksLog.h"

namespace {

// The tick count varies; it reads as 0 here.
std::string WithoutTicks(const String& row) {
  return std::regex_replace(StringToUtf8(row), std::regex(",[0-9]+, "), ",0, ");
}

struct LogOn {
  LogOn() {
    QZN_LOGNAME = "/tmp/log/app.log";
    LOG_APPNAME = "Folvane";
    LOG_BUILD_NUMBER = "";
  }
  ~LogOn() {
    ksLogFinalize();
    LogWriteStep = nullptr;
    LogDebugOutput = nullptr;
    lSQLtrace = false;
  }
};

// The log on, each hand-over taken by the store.
struct StoredLog : LogOn {
  StoredLog() {
    LogWriteStep = [this](const String& text, bool) {
      Written.push_back(text);
      return 0;
    };
  }
  std::vector<String> Written;
};

// Fires the log's hand-over timer once it is due: it is armed one interval
// after the moment of arming by the real clock, so the time given is taken
// from that clock, not counted from the test's start (a slow run, such as
// one under the thread sanitizer, would leave a counted time behind it).
void FireTheLogTimer() { TOneShotTimer::ProcessTimers(TOneShotTimer::Clock::now() + std::chrono::seconds(2)); }

class TNamed : public TComponent {
 public:
  TNamed(TComponent* owner, const char16_t* name, const char* className) : TComponent(owner), FClass(className) {
    SetName(name);
  }
  const char* ClassName() const override { return FClass; }

 private:
  const char* FClass;
};

TEST(KsLog, SilentWithoutALogName) {
  EXPECT_EQ(LogGetActive(), nullptr);
  lSQLtrace = true;
  AddToLog(nullptr, u"Open", u"x");
  const Exception e(u"boom");
  FillError(&e, nullptr, u"op", u"");
  EXPECT_EQ(LogGetActive(), nullptr);
  lSQLtrace = false;
}

TEST(KsLog, LiteralsOfValues) {
  EXPECT_EQ(StringToUtf8(qs(u"", false)), "NULL");
  EXPECT_EQ(StringToUtf8(qs(u"O'Brien", true)), "'O''Brien',");
  EXPECT_EQ(StringToUtf8(qs(String(u"a\0b", 3), false)), "'ab'");
  EXPECT_EQ(StringToUtf8(qs(String(u"\0", 1), false)), "NULL");
}

TEST(KsLog, FourRowKinds) {
  LogOn on;
  lSQLtrace = true;
  std::vector<std::string> echoes;
  LogDebugOutput = [&](const String& values) { echoes.push_back(StringToUtf8(values)); };
  TNamed form(nullptr, u"OrdersForm", "TForm");
  auto* query = new TNamed(&form, u"qOrders", "TksDataset");
  AddToLog(query, u"Open", u"select 1");
  TksLog& log = *LogGetActive();
  log.AddToLog_Simple(u"Unit1", u"btn", u"obj", u"EFoo", u"bad", u"full text", u"Click");
  log.SetSQLMonitorEnabled(true);
  log.LogOnSQL(query, u"select 'x'", 1);
  const EDatabaseError failure(u"Table 'x' not found");
  LogErrorDetails = [](const TComponent*, String&) { return String(u"SQL --> select * from x"); };
  FillError(&failure, query, u"Open", u"step 3");
  LogErrorDetails = nullptr;
  const EAbort abort(u"");
  FillError(&abort, query, u"Open", u"");
  ASSERT_EQ(log.Buffer().size(), 4u);
  EXPECT_EQ(WithoutTicks(log.Buffer()[0]),
            " insert into log (FormName, ControlName, SenderName, ObjectName, AppName, BuildNo, TickCount, "
            "Operation, SenderProp)  values ('OrdersForm',NULL,'TksDataset','qOrders','Folvane',NULL,0, "
            "'Open','select 1'); ");
  EXPECT_EQ(WithoutTicks(log.Buffer()[1]),
            " insert into log (FormName, ControlName, SenderName, ObjectName, AppName, BuildNo, TickCount, "
            "Error, SenderProp, Operation)  values ('Unit1','EFoo','btn','obj','Folvane',NULL,0, 'bad',"
            "'full text','Click'); ");
  EXPECT_EQ(WithoutTicks(log.Buffer()[2]),
            " insert into log (FormName, ControlName, SenderName, TickCount, Operation, SenderProp)  values "
            "('OrdersForm','SQL monitor','qOrders',0, 'Execute','select ''x'''); ");
  EXPECT_EQ(WithoutTicks(log.Buffer()[3]),
            " insert into log (FormName, ControlName, SenderName, ObjectName, AppName, BuildNo, TickCount, "
            "Operation, ExceptObject, Error, SenderProp)  values (NULL,NULL,'TksDataset','qOrders','Folvane',NULL,"
            "0, 'Open','EDatabaseError','Table ''x'' not found','SQL --> select * from x\r\nBug Report --> "
            "step 3'); ");
  // The debugger sees the values without ticks, application and build.
  EXPECT_EQ(echoes, (std::vector<std::string>{
                        "'OrdersForm',NULL,'TksDataset','qOrders','Open','select 1'",
                        "'Unit1','EFoo','btn','obj','bad','full text','Click'",
                        "'OrdersForm','SQL monitor','qOrders','Execute','select ''x'''",
                        "NULL,NULL,'TksDataset','qOrders','Open','EDatabaseError','Table ''x'' not found',"
                        "'SQL --> select * from x\r\nBug Report --> step 3'"}));
}

TEST(KsLog, DebuggerEchoOnlyWithTheSwitch) {
  const std::pair<std::vector<const char*>, bool> cases[] = {
      {{"folvane", "file.dat"}, false}, {{"folvane", "WINDBG"}, true},  {{"folvane", "-x", "/windbg"}, true},
      {{"folvane", "-WinDbg"}, true},   {{"windbg"}, false},  // the program's own name is no switch
      {{"folvane", "--windbg"}, false}};
  for (const auto& [args, echo] : cases) {
    LogDebugOutput = nullptr;
    LogEchoWhenAsked(static_cast<int>(args.size()), args.data());
    EXPECT_EQ(static_cast<bool>(LogDebugOutput), echo) << args.back();
  }
  LogDebugOutput = nullptr;
}

TEST(KsLog, HandOverAndRetry) {
  LogOn on;
  std::vector<String> written;
  int refusals = 1;
  LogWriteStep = [&](const String& text, bool) {
    if (refusals-- > 0) return LogStoreUnreachable;
    written.push_back(text);
    return 0;
  };
  TksLog& log = *LogGetActive();
  log.AddToLog_Simple(u"a", u"", u"", u"", u"", u"", u"1");
  log.AddToLog_Simple(u"b", u"", u"", u"", u"", u"", u"2");
  EXPECT_TRUE(log.Timer().Enabled());
  FireTheLogTimer();  // refused: kept and retried
  ASSERT_EQ(log.Buffer().size(), 2u);
  EXPECT_TRUE(log.Timer().Enabled());
  log.AddToLog_Simple(u"c", u"", u"", u"", u"", u"", u"3");
  FireTheLogTimer();
  ASSERT_EQ(written.size(), 1u);
  const std::string text = StringToUtf8(written[0]);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
  EXPECT_LT(text.find("'a'"), text.find("'b'"));
  EXPECT_LT(text.find("'b'"), text.find("'c'"));
  EXPECT_TRUE(log.Buffer().empty());
  EXPECT_FALSE(log.Timer().Enabled());
}

// While the store refuses every hand-over the buffer stays bounded: the
// oldest rows go, and once the store takes rows again a first row tells
// how many were dropped. What the write step logs while it runs (its own
// statements, its failures) is never buffered.
TEST(KsLog, AFailingStoreKeepsABoundedBufferAndTellsWhatItDropped) {
  LogOn on;
  std::vector<String> written;
  bool refuse = true;
  TksLog& log = *LogGetActive();
  LogWriteStep = [&](const String& text, bool) {
    log.AddToLog_Simple(u"own", u"", u"", u"", u"", u"", u"");  // the writer's own statement
    if (refuse) return LogStoreUnreachable;
    written.push_back(text);
    return 0;
  };
  const String big(1 << 20, u'x');  // a megabyte-long statement text a row
  for (int k = 0; k < 12; ++k) {
    log.AddToLog_Simple(u"r" + IntToStr(k), u"", u"", u"", big, u"", u"");
    FireTheLogTimer();
  }
  size_t kept = 0;
  for (const String& row : log.Buffer()) kept += row.size();
  EXPECT_LE(kept, size_t{5} << 20);
  EXPECT_EQ(log.Dropped() + log.Buffer().size(), 12u);
  EXPECT_GT(log.Dropped(), 0u);
  const size_t dropped = log.Dropped();

  refuse = false;
  FireTheLogTimer();
  ASSERT_EQ(written.size(), 1u);
  const std::string text = StringToUtf8(written[0]);
  EXPECT_NE(text.find("'" + std::to_string(dropped) + " log rows were dropped while the log could not be written'"),
            std::string::npos);
  EXPECT_LT(text.find("LogRowsDropped"), text.find("'r"));  // told first
  EXPECT_NE(text.find("'r11'"), std::string::npos);        // the newest kept
  EXPECT_EQ(text.find("'own'"), std::string::npos);
  EXPECT_TRUE(log.Buffer().empty());
  EXPECT_EQ(log.Dropped(), 0u);
}

// A store that takes each row of a hand-over unless the row's form name
// starts with "bad" (a value its column cannot hold) or it is down; a
// hand-over of all or none with such a row in it writes nothing.
struct TRowStore {
  std::vector<std::string> Rows;  // form names, or "dropped N" for the note
  bool Down = false;
  int Write(const String& text, bool allOrNone) {
    if (Down) return LogStoreUnreachable;
    std::vector<std::string> taken;
    std::istringstream rows(StringToUtf8(text));
    const std::regex name(R"(values \('([^']*)')"), note(R"('([0-9]+) log rows were dropped)");
    for (std::string row; std::getline(rows, row);) {
      std::smatch named, noted;
      if (!std::regex_search(row, named, name)) continue;
      if (named.str(1).starts_with("bad")) {
        if (allOrNone) return LogRowsRefused;
        continue;
      }
      taken.push_back(std::regex_search(row, noted, note) ? "dropped " + noted.str(1) : named.str(1));
    }
    if (taken.empty()) return LogRowsRefused;
    Rows.insert(Rows.end(), taken.begin(), taken.end());
    return 0;
  }
};

// A row the store refuses is dropped and counted once the store takes
// others; every other row is written once, in its order, never held back
// behind it. A store that takes no row (down, or refusing every row) keeps
// them all for the next hand-over.
TEST(KsLog, ARefusedRowIsDroppedAndCountedAndEveryOtherRowWrittenOnce) {
  struct TCase {
    const char* Name;
    std::vector<std::string> Steps;  // a row's name, "tick", "down" or "up"
    std::vector<std::string> Stored;
  };
  const TCase cases[] = {
      {"a refused row among others",
       {"a", "bad1", "c", "tick", "d", "tick"},
       {"a", "c", "dropped 1", "d"}},
      {"the count is told even when no row follows", {"a", "bad1", "tick", "tick"}, {"a", "dropped 1"}},
      {"a refused row alone waits for one the store takes",
       {"bad1", "tick", "tick", "a", "tick", "tick"},
       {"a", "dropped 1"}},
      {"a store that is down keeps every row",
       {"down", "a", "bad1", "b", "tick", "tick", "up", "tick", "tick"},
       {"a", "b", "dropped 1"}},
      {"two refused rows are counted together",
       {"a", "bad1", "bad2", "b", "tick", "c", "tick"},
       {"a", "b", "dropped 2", "c"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    LogOn on;
    TRowStore store;
    LogWriteStep = [&store](const String& text, bool allOrNone) { return store.Write(text, allOrNone); };
    TksLog& log = *LogGetActive();
    for (const std::string& step : c.Steps) {
      if (step == "tick") FireTheLogTimer();
      else if (step == "down") store.Down = true;
      else if (step == "up") store.Down = false;
      else log.AddToLog_Simple(Utf8ToString(step), u"", u"", u"", u"", u"", u"");
    }
    EXPECT_EQ(store.Rows, c.Stored);
    EXPECT_EQ(log.Dropped(), 0u);
  }
}

// A worker's row asks the main thread, by a queued call, for a hand-over
// one interval after the row was logged, however late the main thread
// hears of it: the main thread itself never logs.
TEST(KsLog, AWorkersRowIsHandedOverOneIntervalAfterItWasLogged) {
  StoredLog stored;
  std::vector<String>& written = stored.Written;
  TksLog& log = *LogGetActive();
  const auto before = TOneShotTimer::Clock::now();
  std::thread([&log] { log.AddToLog_Simple(u"worker", u"", u"", u"", u"", u"", u""); }).join();
  const auto logged = TOneShotTimer::Clock::now();
  ASSERT_TRUE(CheckSynchronize());
  ASSERT_TRUE(log.Timer().Enabled());
  const auto interval = std::chrono::milliseconds(BUFFER_FLUSH_INTERVAL);
  EXPECT_GE(log.Timer().Deadline(), before + interval);
  EXPECT_LE(log.Timer().Deadline(), logged + interval);
  TOneShotTimer::ProcessTimers(logged + interval);
  ASSERT_EQ(written.size(), 1u);
  EXPECT_NE(StringToUtf8(written[0]).find("'worker'"), std::string::npos);
  EXPECT_FALSE(CheckSynchronize());  // one call for the row, none left over
}

// Eight workers log 5,000 rows each, far more than the buffer keeps
// between two hand-overs, while the main thread only runs its queued calls
// and timers as a host's does: every row reaches the store, each thread's
// in its order, and none is dropped.
TEST(KsLog, EveryRowOfManyWorkersReachesTheStoreInItsOrder) {
  StoredLog stored;
  std::vector<String>& written = stored.Written;
  TksLog& log = *LogGetActive();
  constexpr int Threads = 8, Rows = 5000;
  std::atomic<int> running = Threads;
  std::vector<std::thread> threads;
  for (int t = 0; t < Threads; ++t)
    threads.emplace_back([&log, &running, t] {
      const String name = u"w" + IntToStr(t);
      for (int k = 0; k < Rows; ++k) log.AddToLog_Simple(name, u"", u"", u"", u"", u"", IntToStr(k));
      --running;
    });
  size_t rows = 0;
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while ((running > 0 || rows < size_t{Threads} * Rows) && std::chrono::steady_clock::now() < giveUp) {
    CheckSynchronize(5);
    TOneShotTimer::ProcessTimers();
    rows = 0;
    for (const String& text : written) rows += static_cast<size_t>(std::count(text.begin(), text.end(), u'\n')) + 1;
  }
  for (std::thread& thread : threads) thread.join();
  ASSERT_EQ(rows, size_t{Threads} * Rows);
  std::vector<int> next(Threads, 0);
  const std::regex row(R"(values \('w([0-9]+)',.*'([0-9]+)'\); )");
  for (const String& text : written) {
    const std::string all = StringToUtf8(text);
    EXPECT_EQ(all.find("LogRowsDropped"), std::string::npos);
    for (std::sregex_iterator m(all.begin(), all.end(), row), end; m != end; ++m) {
      const int t = std::stoi((*m)[1]);
      EXPECT_EQ(std::stoi((*m)[2]), next[t]) << "thread " << t;
      next[t] = std::stoi((*m)[2]) + 1;
    }
  }
  EXPECT_EQ(next, std::vector<int>(Threads, Rows));
  EXPECT_EQ(log.Dropped(), 0u);
}

}  // namespace
