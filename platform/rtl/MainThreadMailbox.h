// A way for a worker thread to have the main thread run something: the
// worker posts a call and goes on; the main thread runs posted calls in the
// order they came, when its event loop gets to them. The display's event
// loop carries them in the program (platform/gui/QtMainThreadMailbox.h);
// without a display a queue that the main thread pumps does.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

class IMainThreadMailbox {
 public:
  virtual ~IMainThreadMailbox() = default;
  // Any thread may post; the call runs later on the main thread, never
  // inside Post.
  virtual void Post(std::function<void()> call) = 0;
};

// Calls wait in a queue until the main thread runs them with Pump.
class TQueueMailbox : public IMainThreadMailbox {
 public:
  void Post(std::function<void()> call) override;
  // Runs the calls waiting now, not those they post in turn; answers how
  // many ran. Call it on the main thread.
  int Pump();
  // Waits up to timeoutMs for a first call, then pumps.
  int WaitAndPump(int timeoutMs);
  size_t Pending() const;

 private:
  mutable std::mutex FLock;
  std::condition_variable FPosted;
  std::deque<std::function<void()>> FCalls;
};
