/*
 * Runs a lookup's row fetch on a worker thread and hands its results to the main thread through a
 * channel. Execute opens the cursor and reads pages of KyFetchPageRows rows into a staged page,
 * through a sink that can abort between rows. For each full page it blocks in SendPage until the
 * receiver answers, while progress notices and the final kEnd are posted without waiting. The
 * channel queues messages under FLock, wakes waiters through FChanged and posts a Dispatch to the
 * main thread's mailbox. A process-wide map gives lookup windows numeric handles, held weakly,
 * that fetch messages carry in Lookup.
 */
#include "ksLookup/core/KyFetchThread.h"

#include <chrono>
#include <cstdlib>
#include <map>

namespace {
// The handle counter only grows, so handles start at 1 and are not reused, and 0 means no window.
std::map<NativeUInt, std::weak_ptr<IKyLookupWindow>>& LookupWindows() {
  static std::map<NativeUInt, std::weak_ptr<IKyLookupWindow>> windows;
  return windows;
}
NativeUInt GLastLookupHandle = 0;
}  // namespace

NativeUInt KyRegisterLookupWindow(std::weak_ptr<IKyLookupWindow> window) {
  LookupWindows()[++GLastLookupHandle] = std::move(window);
  return GLastLookupHandle;
}

void KyUnregisterLookupWindow(NativeUInt handle) { LookupWindows().erase(handle); }

std::shared_ptr<IKyLookupWindow> KyFindLookupWindow(NativeUInt handle) {
  const auto it = LookupWindows().find(handle);
  // Null is returned both for an unknown handle and for a window that no longer exists.
  return it == LookupWindows().end() ? nullptr : it->second.lock();
}

// ---- TKyFetchChannel ----

void TKyFetchChannel::Enqueue(std::shared_ptr<TKyFetchMessage> message) {
  {
    std::lock_guard guard(FLock);
    FQueue.push_back(std::move(message));
  }
  // Waking here lets Wait return on the new message; the lock is released first.
  FChanged.notify_all();
  // The main thread drains the channel when its event loop gets there; a
  // channel whose provider is gone by then is left alone.
  FMailbox->Post([weak = weak_from_this()] {
    if (auto channel = weak.lock()) channel->Dispatch();
  });
}

// The caller blocks until Dispatch, the receiver or SetReceiver(nullptr) answers the message.
// Execute treats a non-zero answer as a request to stop.
int TKyFetchChannel::SendPage(std::shared_ptr<TKyFetchMessage> message) {
  Enqueue(message);
  std::unique_lock guard(FLock);
  FChanged.wait(guard, [&] { return message->Answered; });
  return message->Answer;
}

void TKyFetchChannel::Post(std::shared_ptr<TKyFetchMessage> message) { Enqueue(std::move(message)); }

void TKyFetchChannel::SetReceiver(IKyFetchReceiver* receiver) {
  std::deque<std::shared_ptr<TKyFetchMessage>> left;
  {
    std::lock_guard guard(FLock);
    FReceiver = receiver;
    // Clearing the receiver takes every queued message out. Non-page messages are dropped, and
    // each page is answered 1 after the guard is released, because Answer takes FLock itself.
    if (receiver == nullptr) left.swap(FQueue);
  }
  // Without a reader every waiting page is told to stop.
  for (auto& message : left)
    if (message->Kind == TKyFetchMessage::kPage) Answer(*message, 1);
}

// Each message is popped under the lock but handled outside it, so the handler may enqueue or
// answer. Dispatch stops when the queue is empty or no receiver is set.
int TKyFetchChannel::Dispatch() {
  int handled = 0;
  for (;;) {
    std::shared_ptr<TKyFetchMessage> message;
    IKyFetchReceiver* receiver;
    {
      std::lock_guard guard(FLock);
      if (FQueue.empty() || FReceiver == nullptr) break;
      message = std::move(FQueue.front());
      FQueue.pop_front();
      receiver = FReceiver;
    }
    try {
      receiver->HandleFetchMessage(*message);
    } catch (...) {
      // A page the handler left unanswered is answered 1 before the exception goes on, so its
      // sender does not wait for ever; later messages stay queued.
      if (message->Kind == TKyFetchMessage::kPage && !message->Answered) Answer(*message, 1);
      throw;
    }
    if (message->Kind == TKyFetchMessage::kPage && !message->Answered) Answer(*message, 1);
    ++handled;
  }
  return handled;
}

void TKyFetchChannel::Wait(int timeoutMs, const std::function<bool()>& done) {
  std::unique_lock guard(FLock);
  // Returns when a message is queued, when done() holds (checked under FLock) or when the timeout
  // ends.
  FChanged.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return !FQueue.empty() || done(); });
}

void TKyFetchChannel::Answer(TKyFetchMessage& message, int answer) {
  {
    std::lock_guard guard(FLock);
    message.Answer = answer;
    message.Answered = true;
  }
  FChanged.notify_all();
}

void TKyFetchChannel::Notify() {
  { std::lock_guard guard(FLock); }
  FChanged.notify_all();
}

// ---- TKyFetchThread ----

namespace {

// A new search or a close cancels the fetch between two rows: the rows of a
// page nobody waits for any more are not read to the page's end, which on a
// slow server holds the connection for a page's time.
struct TFetchCancelled {};

// Every call is forwarded unchanged and only BeginRow checks the flag, so a row once begun is
// written whole.
class TCancellableSink final : public TOdbcRowSink {
 public:
  TCancellableSink(TOdbcRowSink& target, const std::atomic<bool>& cancelled) : FTarget(target), FCancelled(cancelled) {}
  void BeginRow() override {
    if (FCancelled.load(std::memory_order_relaxed)) throw TFetchCancelled();
    FTarget.BeginRow();
  }
  void PutNull(size_t column) override { FTarget.PutNull(column); }
  void PutInteger(size_t column, Int64 value) override { FTarget.PutInteger(column, value); }
  void PutReal(size_t column, double value) override { FTarget.PutReal(column, value); }
  void PutDateTime(size_t column, TDateTime value) override { FTarget.PutDateTime(column, value); }
  void PutDecimal(size_t column, const TBcd& value) override { FTarget.PutDecimal(column, value); }
  void PutText(size_t column, StringView value) override { FTarget.PutText(column, value); }
  bool PutAscii(size_t column, std::string_view value) override { return FTarget.PutAscii(column, value); }
  void PutBytes(size_t column, const Byte* data, size_t count) override { FTarget.PutBytes(column, data, count); }
  void EndRow() override { FTarget.EndRow(); }

 private:
  TOdbcRowSink& FTarget;
  const std::atomic<bool>& FCancelled;
};

}  // namespace

TKyFetchThread::TKyFetchThread(std::shared_ptr<TKyFetchChannel> channel,
                               std::shared_ptr<TKyConnectionTransport> transport,
                               const TKyDataProviderOpenParams& params)
    : FChannel(std::move(channel)),
      FTransport(std::move(transport)),
      FDropDownRows(params.DropDownRows()),
      FMaxRecordFetch(params.MaxRecordFetch()),
      FLookup(params.LookupHandle) {}

// Execute captures this, so the destructor waits for it to finish.
TKyFetchThread::~TKyFetchThread() {
  if (FThread.joinable()) FThread.join();
}

void TKyFetchThread::Start() { FThread = std::thread([this] { Execute(); }); }

int TKyFetchThread::SendPage() {
  auto message = std::make_shared<TKyFetchMessage>();
  message->Kind = TKyFetchMessage::kPage;
  message->Transport = FTransport;
  // The filled page moves into the message, leaving FPage holding the message's empty page; field
  // definitions go only with the first page.
  std::swap(message->Page, FPage);
  if (!FFirstPageSent) {
    FFirstPageSent = true;
    message->Fields = FTransport->DataSet->FieldDefs();
  }
  const int answer = FChannel->SendPage(message);
  // Answered: the provider is done with the rows; the page serves the next.
  std::swap(FPage, message->Page);
  FPage.Clear();
  return answer;
}

void TKyFetchThread::Execute() {
  IKyCursor& cursor = *FTransport->DataSet;
  std::exception_ptr error;
  bool cancelled = false;
  bool dropDownSent = false;
  const bool hasLookup = FLookup != 0;
  auto post = [this](TKyFetchMessage::TKind kind) {
    auto message = std::make_shared<TKyFetchMessage>();
    message->Kind = kind;
    message->Transport = FTransport;
    message->Fetched = FRecNo;
    message->Total = FTransport->TotalRowCount;
    message->Lookup = FLookup;
    FChannel->Post(std::move(message));
  };
  // Counting starts at RowsBefore, so Fetched includes rows read before this thread.
  FRecNo = FTransport->RowsBefore;
  // Each page takes KyFetchPageRows from the budget before it is read. With a limit of 250 and
  // 100-row pages, the budget is 150, then 50, then -50, so the fetch stops after the third page.
  // A limit of 0 stops after the first page, and without a lookup handle the budget never stops
  // the fetch.
  Int64 budget = std::llabs(static_cast<long long>(FMaxRecordFetch));
  TCancellableSink page(FPage, FTransport->Cancelled);
  try {
    if (!cursor.Active()) cursor.Open();
    bool atEnd = false;
    while (!atEnd) {
      // Cancellation is checked before each page here, and the sink checks it between rows.
      if (FTransport->Cancelled.load()) {
        cancelled = true;
        break;
      }
      budget -= KyFetchPageRows;
      Integer read = 0;
      try {
        read = cursor.FetchRows(page, KyFetchPageRows);
      } catch (const TFetchCancelled&) {
        cancelled = true;
        break;
      }
      FRecNo += read;
      // A short page is the last; it goes below, with what a failure left.
      if (read < KyFetchPageRows) {
        atEnd = true;
      } else if (SendPage() != 0) {
        cancelled = true;
        break;
      }
      if (budget < 1 && hasLookup) {
        post(TKyFetchMessage::kFetchStopped);
        break;
      }
      // Posted once, when the rows fetched first reach the drop-down count.
      if (!dropDownSent && FRecNo >= FDropDownRows) {
        dropDownSent = true;
        post(TKyFetchMessage::kDropDownRows);
      }
    }
  } catch (...) {
    // The error is kept so that the clean-up below still runs and reports it in kEnd.
    error = std::current_exception();
  }
  try {
    // A short page, or the rows a failure left behind, are sent unless the fetch was cancelled.
    if (FPage.RowCount() > 0 && !cancelled) SendPage();
    // The page's storage goes now, not when the provider reaps the thread.
    FPage = TKyStagedPage();
    // kDropDownRows is posted again at the end, whether or not it was sent in the loop.
    post(TKyFetchMessage::kDropDownRows);
    cursor.Close();
  } catch (...) {
    // A clean-up failure is reported only when the fetch itself did not fail.
    if (!error) error = std::current_exception();
  }
  // The cursor is released on this thread before kEnd tells the provider the fetch is over.
  FTransport->DataSet.reset();
  auto end = std::make_shared<TKyFetchMessage>();
  end->Kind = TKyFetchMessage::kEnd;
  end->Transport = FTransport;
  end->Error = error;
  FChannel->Post(std::move(end));
  // FDone is set before Notify, so a Wait whose done() reads it sees it when woken.
  FDone.store(true);
  FChannel->Notify();
}
