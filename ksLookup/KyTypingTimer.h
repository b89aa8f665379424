// The typing timer of a lookup combo box: started by each keystroke,
// restarted by the next, expiring into the lookup. A test gives the combo
// box a timer it fires by hand.
#pragma once

#include <QTimer>
#include <functional>

class TKyTypingTimer {
 public:
  virtual ~TKyTypingTimer() = default;
  // Starts or restarts the wait; OnTimeout runs once when it ends.
  virtual void Start(int milliseconds) = 0;
  virtual void Stop() = 0;
  virtual bool IsActive() const = 0;
  std::function<void()> OnTimeout;
};

// The timer of the event loop.
class TKyQtTypingTimer : public TKyTypingTimer {
 public:
  TKyQtTypingTimer() {
    FTimer.setSingleShot(true);
    QObject::connect(&FTimer, &QTimer::timeout, [this] {
      if (OnTimeout) OnTimeout();
    });
  }
  void Start(int milliseconds) override { FTimer.start(milliseconds); }
  void Stop() override { FTimer.stop(); }
  bool IsActive() const override { return FTimer.isActive(); }

 private:
  QTimer FTimer;
};
