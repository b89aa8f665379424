// The background fetch of a lookup: after an open has put the first rows
// into the provider's table, a worker thread reads the cursor on 80 rows at
// a time into a page of its own and hands each page to the provider on the main thread, waiting
// for the answer whether to go on. It also tells the lookup control when
// enough rows for the drop-down are in, when it stops at the fetch limit,
// and when it ends.
//
// The thread never touches the provider: it talks to a channel, which the
// provider drains on the main thread (woken through the main-thread mailbox,
// or directly while it waits for a row or for the thread's end). A provider
// that is gone leaves the channel without a reader; its wake calls then do
// nothing.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "ksLookup/core/KyCursor.h"
#include "ksLookup/core/KySearchSQL.h"
#include "ksLookup/core/KyStagedPage.h"
#include "platform/rtl/MainThreadMailbox.h"

class TKyConnection;

inline constexpr Integer KyFetchPageRows = 80;

// The lookup control's side of a background fetch. The request names the
// control by a handle; the provider finds it on the main thread when a
// message arrives, and a control that is gone by then hears nothing.
class IKyLookupWindow {
 public:
  virtual ~IKyLookupWindow() = default;
  // The fetch stopped at its limit with `fetched` rows (0 and 0 when an
  // open begins); the control offers to fetch on.
  virtual void FetchStopped(Int64 fetched, Int64 total) = 0;
  // Enough rows for the drop-down, and again at the end.
  virtual void DropDownRowsFetched(Int64 fetched, Int64 total) = 0;
};

// Handles of lookup controls, on the main thread only: a control registers
// itself (held weakly) and puts the handle into its requests.
NativeUInt KyRegisterLookupWindow(std::weak_ptr<IKyLookupWindow> window);
void KyUnregisterLookupWindow(NativeUInt handle);
std::shared_ptr<IKyLookupWindow> KyFindLookupWindow(NativeUInt handle);

// One fetch: what the provider hands the thread, and what comes back.
struct TKyConnectionTransport {
  TKyConnection* Connection = nullptr;  // released by the provider at the end
  std::unique_ptr<IKyCursor> DataSet;   // closed and freed by the thread at the end
  Int64 FetchId = 0;
  Int64 TotalRowCount = 0;
  bool Reliable = false;
  // Rows already read by the open before the thread took over.
  Int64 RowsBefore = 0;
  std::atomic<bool> Cancelled{false};
};

struct TKyFetchMessage {
  enum TKind { kPage, kFetchStopped, kDropDownRows, kEnd };
  TKind Kind = kPage;
  std::shared_ptr<TKyConnectionTransport> Transport;
  // A page's rows, as the thread read them. The thread takes the page back
  // for the next one once it is answered, so its storage is reused.
  TKyStagedPage Page;
  std::vector<TKyFieldDef> Fields;   // the columns, with the first page
  Int64 Fetched = 0, Total = 0;      // the control's messages
  std::exception_ptr Error;          // the end: what ended the fetch, if anything
  NativeUInt Lookup = 0;
  // A page waits for its answer: 1 stops the fetch, 0 goes on.
  bool Answered = false;
  int Answer = 0;
};

class TKyFetchChannel;

// The provider's side of the channel.
class IKyFetchReceiver {
 public:
  virtual ~IKyFetchReceiver() = default;
  virtual void HandleFetchMessage(TKyFetchMessage& message) = 0;
};

class TKyFetchChannel : public std::enable_shared_from_this<TKyFetchChannel> {
 public:
  explicit TKyFetchChannel(std::shared_ptr<IMainThreadMailbox> mailbox) : FMailbox(std::move(mailbox)) {}

  // The thread's side. A page waits until the receiver has answered it (or
  // the receiver has let go, which answers 1).
  int SendPage(std::shared_ptr<TKyFetchMessage> message);
  void Post(std::shared_ptr<TKyFetchMessage> message);

  // The main thread's side.
  void SetReceiver(IKyFetchReceiver* receiver);
  // Hands every waiting message to the receiver; answers how many.
  int Dispatch();
  // Waits up to timeoutMs for a message, or for `done` to hold.
  void Wait(int timeoutMs, const std::function<bool()>& done);
  // Answers a page; the thread goes on at once.
  void Answer(TKyFetchMessage& message, int answer);
  // Wakes a waiter (a thread ended).
  void Notify();

 private:
  void Enqueue(std::shared_ptr<TKyFetchMessage> message);

  // Shared: the thread posts through it until it ends, also after the
  // library stopped.
  const std::shared_ptr<IMainThreadMailbox> FMailbox;
  std::mutex FLock;
  std::condition_variable FChanged;
  std::deque<std::shared_ptr<TKyFetchMessage>> FQueue;
  IKyFetchReceiver* FReceiver = nullptr;  // main thread only
};

class TKyFetchThread {
 public:
  TKyFetchThread(std::shared_ptr<TKyFetchChannel> channel, std::shared_ptr<TKyConnectionTransport> transport,
                 const TKyDataProviderOpenParams& params);
  // Joins; the owner makes sure the thread can end (cancelled, its pages
  // answered).
  ~TKyFetchThread();
  TKyFetchThread(const TKyFetchThread&) = delete;
  TKyFetchThread& operator=(const TKyFetchThread&) = delete;

  void Start();
  bool Done() const { return FDone.load(); }
  const std::shared_ptr<TKyConnectionTransport>& Transport() const { return FTransport; }

 private:
  void Execute();
  // Sends the page read; the provider's answer (1: stop).
  int SendPage();

  std::shared_ptr<TKyFetchChannel> FChannel;
  std::shared_ptr<TKyConnectionTransport> FTransport;
  Integer FDropDownRows;
  Integer FMaxRecordFetch;
  NativeUInt FLookup;
  TKyStagedPage FPage;
  Int64 FRecNo = 0;
  bool FFirstPageSent = false;
  std::thread FThread;
  std::atomic<bool> FDone{false};
};
