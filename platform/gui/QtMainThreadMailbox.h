// The main-thread mailbox of the program: a posted call becomes a queued
// call on the GUI thread's event loop, bound to a context object that lives
// on the GUI thread and outlives the mailbox. Qt drops calls still waiting
// when the context object goes.
#pragma once

#include <QObject>

#include "platform/rtl/MainThreadMailbox.h"

class TQtMainThreadMailbox : public IMainThreadMailbox {
 public:
  // Null means the application object.
  explicit TQtMainThreadMailbox(QObject* context = nullptr);
  void Post(std::function<void()> call) override;

 private:
  QObject* FContext;
};
