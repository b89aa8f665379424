// A cursor of the tests: a result of `rows` rows (anKey 1..rows, acName
// "Name <n>"), with a fixed latency on open and per row, a gate that holds the reader
// before a given row until the test opens it, and a failure at a given row.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "ksLookup/core/KyCursor.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"

struct TCursorScript {
  Int64 Rows = 0;
  std::chrono::microseconds Latency{0};
  std::chrono::microseconds OpenLatency{0};  // the server's answer time, before the first row
  Int64 FailAtRow = 0;  // 0: never
  Int64 HoldAtRow = 0;  // 0: never; the reader waits before this row until Release
  bool WithMemo = false;
  std::atomic<Int64> RowsRead{0};
  std::atomic<int> Opened{0};
  std::atomic<int> Closed{0};
  std::atomic<bool> Holding{false};

  void Release() {
    {
      std::lock_guard guard(FLock);
      FReleased = true;
    }
    FGate.notify_all();
  }
  void WaitAtGate() {
    Holding = true;
    std::unique_lock guard(FLock);
    FGate.wait(guard, [this] { return FReleased; });
    Holding = false;
  }

 private:
  std::mutex FLock;
  std::condition_variable FGate;
  bool FReleased = false;
};

class TScriptedCursor : public IKyCursor {
 public:
  explicit TScriptedCursor(std::shared_ptr<TCursorScript> script) : FScript(std::move(script)) {}
  ~TScriptedCursor() override { Close(); }

  void SetSQL(const String& sql) override { SQL = sql; }
  TParams& Params() override { return FParams; }
  void Open() override {
    FFields = {{u"anKey", ftInteger, 0, true}, {u"acName", ftWideString, 40, false}};
    if (FScript->WithMemo) FFields.push_back({u"acMemo", ftWideMemo, 0, false});
    FRow.assign(FFields.size(), Variant());
    FActive = true;
    FPosition = 0;
    if (FScript->OpenLatency.count() > 0) std::this_thread::sleep_for(FScript->OpenLatency);
    ++FScript->Opened;
  }
  bool Active() const override { return FActive; }
  const std::vector<TKyFieldDef>& FieldDefs() const override { return FFields; }
  bool Next() override {
    if (!FActive || FPosition >= FScript->Rows) return false;
    ++FPosition;
    if (FPosition == FScript->HoldAtRow) FScript->WaitAtGate();
    if (FPosition == FScript->FailAtRow) throw EDatabaseError(u"the server went away");
    if (FScript->Latency.count() > 0) std::this_thread::sleep_for(FScript->Latency);
    FRow[0] = Variant(static_cast<Integer>(FPosition));
    FRow[1] = Variant(u"Name " + IntToStr(FPosition));
    if (FScript->WithMemo) FRow[2] = Variant(String(4000, u'm'));
    ++FScript->RowsRead;
    return true;
  }
  const std::vector<Variant>& Row() const override { return FRow; }
  void Close() override {
    if (!FActive) return;
    FActive = false;
    ++FScript->Closed;
  }

  String SQL;

 private:
  std::shared_ptr<TCursorScript> FScript;
  TParams FParams;
  std::vector<TKyFieldDef> FFields;
  std::vector<Variant> FRow;
  Int64 FPosition = 0;
  bool FActive = false;
};
