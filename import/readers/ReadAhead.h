// TReadAhead: a producer thread that fills batches while the caller works on
// the ones before, for a part read as it is inflated. A batch is filled
// whole before it is handed over, and taken batches go back to the thread,
// so their memory is reused, not fresh. What the producer hands over should
// be small: every byte written on one processor and read on another costs
// a cache transfer, which for a large part outweighs the parsing itself.
#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

template <class TBatch>
class TReadAhead {
 public:
  // Fills a batch (emptied by its Clear); false when the source has ended
  // after it. Runs on the producer thread only.
  using TFill = std::function<bool(TBatch&)>;

  explicit TReadAhead(TFill fill) : FFill(std::move(fill)), FWorker([this] { Run(); }) {}
  ~TReadAhead() {
    {
      std::lock_guard<std::mutex> lock(FMutex);
      FStop = true;
    }
    FChanged.notify_all();
    FWorker.join();
  }
  TReadAhead(const TReadAhead&) = delete;
  TReadAhead& operator=(const TReadAhead&) = delete;

  // The next batch, valid until the next call; nullptr at the end. What the
  // producer raised is raised here once the batches before it are taken.
  TBatch* Next() {
    if (FCurrent && FCurrent->Last) return nullptr;
    std::unique_lock<std::mutex> lock(FMutex);
    if (FCurrent) FFree.push_back(std::move(FCurrent));
    FChanged.notify_all();
    FChanged.wait(lock, [this] { return !FFull.empty() || FDone; });
    if (FFull.empty()) {
      if (FError) std::rethrow_exception(FError);
      return nullptr;
    }
    FCurrent = std::move(FFull.front());
    FFull.pop_front();
    return FCurrent.get();
  }

 private:
  struct TSlot : TBatch {
    bool Last = false;  // the source's end follows
  };
  static constexpr size_t kBatches = 4;

  void Run() {
    std::unique_ptr<TSlot> batch;
    try {
      for (bool more = true; more;) {
        {
          std::unique_lock<std::mutex> lock(FMutex);
          FChanged.wait(lock, [this] { return FStop || !FFree.empty() || FMade < kBatches; });
          if (FStop) return;
          if (FFree.empty()) {
            batch = std::make_unique<TSlot>();
            ++FMade;
          } else {
            batch = std::move(FFree.front());
            FFree.pop_front();
          }
        }
        batch->Clear();
        more = FFill(*batch);
        batch->Last = !more;
        Hand(std::move(batch));
      }
    } catch (...) {
      std::lock_guard<std::mutex> lock(FMutex);
      FError = std::current_exception();
    }
    // What was read before a failure still reaches the caller.
    if (batch) Hand(std::move(batch));
    {
      std::lock_guard<std::mutex> lock(FMutex);
      FDone = true;
    }
    FChanged.notify_all();
  }

  void Hand(std::unique_ptr<TSlot> batch) {
    {
      std::lock_guard<std::mutex> lock(FMutex);
      FFull.push_back(std::move(batch));
    }
    FChanged.notify_all();
  }

  TFill FFill;
  std::mutex FMutex;
  std::condition_variable FChanged;
  std::deque<std::unique_ptr<TSlot>> FFull, FFree;
  size_t FMade = 0;
  bool FStop = false;
  bool FDone = false;
  std::exception_ptr FError;
  std::unique_ptr<TSlot> FCurrent;  // the caller's batch
  std::thread FWorker;              // last: it starts once the rest is made
};
