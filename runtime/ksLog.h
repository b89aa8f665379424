// The log-table writer: each row is built at once as an insert statement
// for the table `log`, buffered, and handed over as one text to the write
// step at most a second after it was logged, on the main thread, whichever
// thread logged it (the host's main thread runs CheckSynchronize and
// TOneShotTimer::ProcessTimers). Logging is on only while QZN_LOGNAME is
// set. What the write step itself runs is never logged; while it fails,
// the buffer keeps a bounded amount, dropping the oldest rows and telling
// their number.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/rtl/Component.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/OneShotTimer.h"
#include "platform/rtl/Types.h"

extern AnsiString QZN_LOGNAME;
extern AnsiString LOG_APPNAME;
extern AnsiString LOG_BUILD_NUMBER;
extern bool lSQLtrace;
inline constexpr Cardinal BUFFER_FLUSH_INTERVAL = 1000;

// The write step: receives buffered statements (one row each) as one text
// and answers 0 when they were stored, LogRowsRefused when the store
// refused them, LogStoreUnreachable when it could not be reached. With
// allOrNone (several rows) it stores every row or none (one transaction),
// and refuses without writing where it cannot promise that. Until the
// database component fills it, it drops the text and answers 0.
inline constexpr int LogRowsRefused = 1;
inline constexpr int LogStoreUnreachable = 2;
using TLogWriteStep = std::function<int(const String& text, bool allOrNone)>;
extern TLogWriteStep LogWriteStep;
// What an error row says of its sender beyond its class and name (the
// database layer fills it for its datasets, scripts and procedures): the
// details text, and the operation when the sender changes it. Unset: none.
using TLogErrorDetails = std::function<String(const TComponent* sender, String& operation)>;
extern TLogErrorDetails LogErrorDetails;

// A form that shows the log, as the host makes it.
class IksLogPreview {
 public:
  virtual ~IksLogPreview() = default;
  virtual void SetCaption(const String& caption) = 0;
  virtual void Show() = 0;
};
// How the host makes its log preview form (owned by owner, or by the log
// when owner is null); unset: no preview form is registered.
using TLogPreviewClass = std::function<IksLogPreview*(TComponent* owner)>;
extern TLogPreviewClass _LogPreview;

// The debugger output: each row's values, without its tick count,
// application name and build number, as one text. Unset: no echo.
using TLogDebugOutput = std::function<void(const String& values)>;
extern TLogDebugOutput LogDebugOutput;
// Sends the echo to standard error when the command line holds the switch
// "WINDBG" (any case, after "-", "/" or none).
void LogEchoWhenAsked(int argc, const char* const* argv);

// The SQL literal of a value: NUL characters removed, NULL when empty,
// else quoted with quotes doubled; "," after it when asked.
String qs(StringView value, bool addComma);
int WriteToDatabase_Imediate(const String& text, bool flag = false);
void CreateLogDatabase();

class TksLog {
 public:
  TksLog();
  ~TksLog();
  TksLog(const TksLog&) = delete;
  TksLog& operator=(const TksLog&) = delete;

  void WriteToDatabase(const String& text);
  void AddToLog_Simple(const String& unitName, const String& senderName, const String& objectName,
                       const String& exceptObject, const String& errorMessage, const String& fullMessage,
                       const String& operation);
  void AddToLog(const TComponent* sender, const String& operation, const String& senderProp);
  void AddToMonitorLog(const TComponent* sender, const String& operation, const String& senderProp);
  void FillError(const Exception* e, const TComponent* sender, const String& operation, const String& bugReport);
  // The SQL monitor's event: the trace kind names the operation.
  void LogOnSQL(const TComponent* sender, const String& text, int flag);
  bool SQLMonitorEnabled() const { return FSQLMonitorEnabled; }
  void SetSQLMonitorEnabled(bool value) { FSQLMonitorEnabled = value; }
  bool Clearing() const { return FClearing; }
  void SetClearing(bool value) { FClearing = value; }

  // The registered preview form with the log name as its caption; null
  // while the log name is empty. Raises "Internal error: Log preview form
  // not registered" without a registered form.
  IksLogPreview* GetPreviewForm(TComponent* owner);
  // Shows the preview form when the log name is set.
  void Show();

  // The hand-over, run by the timer (tests call it directly).
  void DoOnTimer();
  const std::vector<String>& Buffer() const { return FBuffer; }
  // Rows dropped since the last hand-over because the store refused them
  // and the buffer was full.
  size_t Dropped() const { return FDropped; }
  // The hand-over timer; on the main thread only, which it fires on (made
  // there on first use when a worker made the log).
  TOneShotTimer& Timer();

 private:
  // Buffers the row "head, application name and build number (withApp),
  // ticks, tail" and echoes head and tail to the debugger output.
  void WriteRow(StringView columns, const String& head, bool withApp, const String& tail);

  bool FSQLMonitorEnabled = false;
  bool FClearing = false;
  // Rows come from any thread (the monitor and failures of workers); the
  // timer is made and touched only on the main thread, since timers fire
  // on the thread that made them: the first row of another thread after a
  // hand-over queues a call there that arms it (ArmHandOver). The log is
  // freed on the main thread (ksLogFinalize).
  std::unique_ptr<TOneShotTimer> FTimer;
  // Arms the timer to fire one interval after from, unless it fires
  // sooner already; on the main thread.
  void ArmHandOver(TOneShotTimer::Clock::time_point from);
  // Drops the oldest rows while the buffer holds more than cap characters
  // (the newest row always stays), counting them; under FBufferLock.
  void DropOldest(size_t cap);

  std::mutex FBufferLock;
  std::vector<String> FBuffer;
  size_t FBufferedChars = 0;
  size_t FDropped = 0;
  // Under FBufferLock: a hand-over is armed or asked for; an early one is
  // asked for (the buffer passed its size while the store took rows); the
  // last hand-over was refused.
  bool FScheduled = false;
  bool FEarlyAsked = false;
  bool FRefused = false;
  // What calls queued for the main thread find the log by: gone with it.
  std::shared_ptr<TksLog*> FAlive;
  // The previews the log made without an owner, freed with it; the last
  // one returned.
  std::vector<std::unique_ptr<IksLogPreview>> FPreviews;
  IksLogPreview* FPreview = nullptr;
};

// The writer, made on first use; null while the log name is empty.
TksLog* LogGetActive();
void AddToLog(const TComponent* sender, const String& operation, const String& senderProp);
void FillError(const Exception* e, const TComponent* sender, const String& operation, const String& bugReport);

void ksLogInitialize();
void ksLogFinalize();
