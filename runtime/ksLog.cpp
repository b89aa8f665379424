#include "runtime/ksLog.h"

#include <cstdio>
#include <iterator>
#include <utility>

#include "platform/rtl/Strings.h"
#include "platform/rtl/SyncObjs.h"
#include "platform/rtl/Threads.h"
#include "runtime/ksThreads.h"

AnsiString QZN_LOGNAME;
AnsiString LOG_APPNAME;
AnsiString LOG_BUILD_NUMBER;
bool lSQLtrace = false;
TLogWriteStep LogWriteStep;
TLogErrorDetails LogErrorDetails;
TLogDebugOutput LogDebugOutput;

namespace {

std::unique_ptr<TksLog> ULog;

// Set on the thread that hands rows to the store while it does: the
// statements that store the log (and their failures) are not logged, or
// each hand-over would log the last one's text as a new row.
thread_local bool HandingOver = false;

// Characters the buffer keeps while the store refuses its rows; beyond
// them the oldest rows are dropped and counted. While the store takes
// them, a buffer past this size is handed over at once, and only past
// MaxHeldChars (the main thread has not handed over for long) are the
// oldest dropped and counted.
constexpr size_t MaxBufferedChars = size_t{4} << 20;
constexpr size_t MaxHeldChars = MaxBufferedChars * 16;

bool LogNameSet() { return !QZN_LOGNAME.empty(); }

// " insert into log (columns)  values (values); " where each value but the
// last carries its comma and the tick count is bare.
String Row(StringView columns, const String& values) {
  return u" insert into log (" + String(columns) + u")  values (" + values + u"); ";
}

String Ticks() { return UIntToStr(GetTickCount()) + u", "; }

String ClassOf(const TComponent* sender) { return sender ? StrFromAscii(sender->ClassName()) : String(); }

String OwnerNameOf(const TComponent* sender) {
  return sender && sender->Owner() ? sender->Owner()->Name() : String(u"<nil>");
}

}  // namespace

String qs(StringView value, bool addComma) {
  String text;
  for (char16_t c : value)
    if (c != u'\0') text.push_back(c);
  String result;
  if (text.empty()) {
    result = u"NULL";
  } else {
    result = u"'";
    for (char16_t c : text) {
      if (c == u'\'') result.push_back(u'\'');
      result.push_back(c);
    }
    result.push_back(u'\'');
  }
  if (addComma) result.push_back(u',');
  return result;
}

void LogEchoWhenAsked(int argc, const char* const* argv) {
  for (int k = 1; k < argc; ++k) {
    const String arg = Utf8ToString(argv[k]);
    const String name = arg.substr(!arg.empty() && (arg[0] == u'-' || arg[0] == u'/') ? 1 : 0);
    if (SameText(name, u"WINDBG")) {
      LogDebugOutput = [](const String& values) { std::fprintf(stderr, "%s\n", StringToUtf8(values).c_str()); };
      return;
    }
  }
}

int WriteToDatabase_Imediate(const String& text, bool flag) { return LogWriteStep ? LogWriteStep(text, flag) : 0; }

void CreateLogDatabase() {}

TksLog::TksLog() : FAlive(std::make_shared<TksLog*>(this)) {
  if (IsMainThread()) Timer();
  try {
    CreateLogDatabase();
  } catch (...) {
    // A log store that cannot be prepared leaves logging to the write step.
  }
}

TksLog::~TksLog() = default;

TLogPreviewClass _LogPreview;

IksLogPreview* TksLog::GetPreviewForm(TComponent* owner) {
  if (QZN_LOGNAME.empty()) return nullptr;
  if (!_LogPreview) throw Exception(u"Internal error: Log preview form not registered");
  IksLogPreview* form = _LogPreview(owner);
  if (form == nullptr) throw Exception(u"Internal error: Log preview form not registered");
  if (owner == nullptr) FPreviews.emplace_back(form);
  form->SetCaption(AnsiToString(QZN_LOGNAME));
  FPreview = form;
  return form;
}

void TksLog::Show() {
  if (IksLogPreview* form = GetPreviewForm(nullptr)) form->Show();
}

void TksLog::WriteToDatabase(const String& text) {
  if (HandingOver) return;
  const auto now = TOneShotTimer::Clock::now();
  const bool main = IsMainThread();
  bool ask = false;
  bool early = false;
  {
    const std::lock_guard guard(FBufferLock);
    FBuffer.push_back(text);
    FBufferedChars += text.size();
    if (FRefused) {
      DropOldest(MaxBufferedChars);
    } else if (FBufferedChars > MaxBufferedChars) {
      DropOldest(MaxHeldChars);
      early = !FEarlyAsked;
      FEarlyAsked = true;
    }
    // A hand-over armed or asked for takes this row too; otherwise one is
    // asked for: on the main thread by arming the timer, from any other by
    // a call queued to the main thread (the timer fires on the thread that
    // arms it, and the write step uses the main thread's database).
    ask = !FScheduled || early;
    FScheduled = true;
  }
  if (!ask) return;
  if (main) {
    ArmHandOver(early ? now - std::chrono::milliseconds(BUFFER_FLUSH_INTERVAL) : now);
    return;
  }
  QueueCall([alive = std::weak_ptr<TksLog*>(FAlive), now, early] {
    if (const std::shared_ptr<TksLog*> log = alive.lock())
      (*log)->ArmHandOver(early ? now - std::chrono::milliseconds(BUFFER_FLUSH_INTERVAL) : now);
  });
}

TOneShotTimer& TksLog::Timer() {
  if (!FTimer) {
    FTimer = std::make_unique<TOneShotTimer>();
    FTimer->SetInterval(BUFFER_FLUSH_INTERVAL);
    FTimer->OnTimer = [this](TOneShotTimer*) { DoOnTimer(); };
  }
  return *FTimer;
}

void TksLog::ArmHandOver(TOneShotTimer::Clock::time_point from) {
  // Due one interval after the row that asked, however late the main
  // thread heard of it; a timer armed earlier keeps its earlier deadline.
  TOneShotTimer& timer = Timer();
  if (timer.Enabled() && timer.Deadline() <= from + std::chrono::milliseconds(timer.Interval())) return;
  timer.SetEnabled(true, from);
}

void TksLog::DropOldest(size_t cap) {
  size_t dropped = 0;
  while (FBufferedChars > cap && dropped + 1 < FBuffer.size()) {
    FBufferedChars -= FBuffer[dropped].size();
    ++dropped;
  }
  if (dropped == 0) return;
  FBuffer.erase(FBuffer.begin(), FBuffer.begin() + static_cast<std::ptrdiff_t>(dropped));
  FDropped += dropped;
}

namespace {

// One hand-over through the write step, never raising.
int HandOver(const String& text, bool allOrNone) {
  HandingOver = true;
  int answer = LogRowsRefused;
  try {
    answer = WriteToDatabase_Imediate(text, allOrNone);
  } catch (...) {
    answer = LogRowsRefused;
  }
  HandingOver = false;
  return answer;
}

}  // namespace

void TksLog::DoOnTimer() {
  Timer().SetEnabled(false);
  std::vector<String> rows;
  size_t dropped = 0;
  {
    const std::lock_guard guard(FBufferLock);
    rows.swap(FBuffer);
    FBufferedChars = 0;
    dropped = std::exchange(FDropped, 0);
    // Rows from here on ask for the next hand-over.
    FScheduled = FEarlyAsked = false;
  }
  if (rows.empty() && dropped == 0) return;
  // Rows the buffer could not keep, or the store refused, are told of
  // first, by their number.
  String note;
  if (dropped > 0)
    note = Row(u"FormName, ControlName, SenderName, ObjectName, AppName, BuildNo, TickCount, Error, SenderProp, "
               u"Operation",
               qs(u"ksLog", true) + qs(u"", true) + qs(u"TksLog", true) + qs(u"", true) +
                   qs(AnsiToString(LOG_APPNAME), true) + qs(AnsiToString(LOG_BUILD_NUMBER), true) + Ticks() +
                   qs(UIntToStr(dropped) + u" log rows were dropped while the log could not be written", true) +
                   qs(u"", true) + qs(u"LogRowsDropped", false));
  String text = note;
  for (const String& row : rows) {
    if (!text.empty()) text += u"\r\n";
    text += row;
  }
  // All the rows at once, or none of them.
  const bool several = rows.size() + (note.empty() ? 0 : 1) > 1;
  int answer = HandOver(text, several);
  if (answer == 0) {
    const std::lock_guard guard(FBufferLock);
    FRefused = false;
    return;
  }
  // The rows kept for the next hand-over, in their order, and the rows
  // the store refused while it took others: those are dropped and counted.
  std::vector<String> back;
  size_t refusedRows = 0;
  if (answer == LogRowsRefused && several) {
    // A row the store refuses (a value too long for its column) must hold
    // back no other row, nor have the rows before it written again: each
    // goes alone, once, until the store cannot be reached.
    bool stored = false;
    if (!note.empty()) {
      answer = HandOver(note, false);
      if (answer == 0) {
        dropped = 0;
        stored = true;
      }
    }
    std::vector<String> refused;
    size_t next = 0;
    for (; next < rows.size() && answer != LogStoreUnreachable; ++next) {
      answer = HandOver(rows[next], false);
      if (answer == LogStoreUnreachable) break;
      if (answer == 0) stored = true;
      else refused.push_back(std::move(rows[next]));
    }
    // Where the store took no row it may refuse them all for a while (its
    // table missing): they are kept, as rows it could not be reached for.
    if (stored) refusedRows = refused.size();
    else back = std::move(refused);
    back.insert(back.end(), std::make_move_iterator(rows.begin() + static_cast<std::ptrdiff_t>(next)),
                std::make_move_iterator(rows.end()));
  } else {
    back = std::move(rows);
  }
  const std::lock_guard guard(FBufferLock);
  FRefused = !back.empty();
  FDropped += dropped + refusedRows;
  for (const String& row : back) FBufferedChars += row.size();
  // Kept, row by row, for the next tick ahead of the rows added meanwhile;
  // the oldest go once the buffer is full.
  FBuffer.insert(FBuffer.begin(), std::make_move_iterator(back.begin()), std::make_move_iterator(back.end()));
  DropOldest(MaxBufferedChars);
  // The next tick hands over what was kept, or tells of the rows dropped
  // now; a count carried over waits for the next row.
  if (!back.empty() || refusedRows > 0) {
    FScheduled = true;
    Timer().SetEnabled(true);
  }
}

void TksLog::WriteRow(StringView columns, const String& head, bool withApp, const String& tail) {
  String values = head;
  if (withApp) values += qs(AnsiToString(LOG_APPNAME), true) + qs(AnsiToString(LOG_BUILD_NUMBER), true);
  WriteToDatabase(Row(columns, values + Ticks() + tail));
  if (LogDebugOutput) LogDebugOutput(head + tail);
}

void TksLog::AddToLog_Simple(const String& unitName, const String& senderName, const String& objectName,
                             const String& exceptObject, const String& errorMessage, const String& fullMessage,
                             const String& operation) {
  WriteRow(u"FormName, ControlName, SenderName, ObjectName, AppName, BuildNo, TickCount, Error, SenderProp, Operation",
           qs(unitName, true) + qs(exceptObject, true) + qs(senderName, true) + qs(objectName, true), true,
           qs(errorMessage, true) + qs(fullMessage, true) + qs(operation, false));
}

void TksLog::AddToLog(const TComponent* sender, const String& operation, const String& senderProp) {
  WriteRow(u"FormName, ControlName, SenderName, ObjectName, AppName, BuildNo, TickCount, Operation, SenderProp",
           qs(OwnerNameOf(sender), true) + qs(u"", true) + qs(ClassOf(sender), true) +
               qs(sender ? sender->Name() : String(), true),
           true, qs(operation, true) + qs(senderProp, false));
}

void TksLog::AddToMonitorLog(const TComponent* sender, const String& operation, const String& senderProp) {
  if (!FSQLMonitorEnabled) return;
  WriteRow(u"FormName, ControlName, SenderName, TickCount, Operation, SenderProp",
           qs(OwnerNameOf(sender), true) + qs(u"SQL monitor", true) + qs(sender ? sender->Name() : String(), true),
           false, qs(operation, true) + qs(senderProp, false));
}

void TksLog::LogOnSQL(const TComponent* sender, const String& text, int flag) {
  static constexpr const char16_t* Kinds[] = {u"Prepare",   u"Execute", u"Fetch", u"Error",
                                              u"Statement", u"Connect", u"Transact", u"Blob",
                                              u"Service",   u"Misc",    u"Params"};
  const String kind = flag >= 0 && flag < static_cast<int>(std::size(Kinds)) ? Kinds[flag] : String();
  AddToMonitorLog(sender, kind, text);
}

void TksLog::FillError(const Exception* e, const TComponent* sender, const String& operation,
                       const String& bugReport) {
  String exceptClass;
  String message;
  if (std::exception_ptr handled = std::current_exception()) {
    try {
      std::rethrow_exception(handled);
    } catch (const Exception& current) {
      exceptClass = StrFromAscii(current.ClassName());
      message = current.Message();
    } catch (const std::exception& current) {
      exceptClass = u"std::exception";
      message = Utf8ToString(current.what());
    } catch (...) {
      exceptClass = u"<Unknown exception>";
    }
  } else if (e) {
    exceptClass = StrFromAscii(e->ClassName());
    message = e->Message();
  }
  if (exceptClass == u"EAbort") return;
  String op = operation;
  String details;
  try {
    if (sender && SameText(ClassOf(sender), u"TLumoHelper")) {
      details = operation;
      op = u"ExecStep";
    } else if (sender && LogErrorDetails) {
      details = LogErrorDetails(sender, op);
    }
  } catch (const Exception& failure) {
    exceptClass = StrFromAscii(failure.ClassName());
    message = failure.Message();
  }
  if (!bugReport.empty()) details += u"\r\nBug Report --> " + bugReport;
  WriteRow(u"FormName, ControlName, SenderName, ObjectName, AppName, BuildNo, TickCount, Operation, ExceptObject, "
           u"Error, SenderProp",
           qs(u"", true) + qs(u"", true) + qs(sender ? ClassOf(sender) : String(u"<No sender>"), true) +
               qs(sender ? sender->Name() : String(), true),
           true, qs(op, true) + qs(exceptClass, true) + qs(message, true) + qs(details, false));
}

TksLog* LogGetActive() {
  if (!LogNameSet()) return nullptr;
  static std::mutex made;
  const std::lock_guard guard(made);
  if (!ULog) ULog = std::make_unique<TksLog>();
  return ULog.get();
}

void AddToLog(const TComponent* sender, const String& operation, const String& senderProp) {
  if (!LogNameSet() || !lSQLtrace) return;
  LogGetActive()->AddToLog(sender, operation, senderProp);
}

void FillError(const Exception* e, const TComponent* sender, const String& operation, const String& bugReport) {
  if (!LogNameSet()) return;
  LogGetActive()->FillError(e, sender, operation, bugReport);
}

void ksLogInitialize() {
  QZN_LOGNAME.clear();
  ULog.reset();
}

void ksLogFinalize() {
  ULog.reset();
  QZN_LOGNAME.clear();
  LOG_APPNAME.clear();
  LOG_BUILD_NUMBER.clear();
}
