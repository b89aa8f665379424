// The program's main-thread mailbox: calls posted by worker threads run on
// the GUI thread's event loop in their order, and calls bound to a context
// object that is gone are dropped.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <thread>
#include <vector>

#include "platform/gui/QtMainThreadMailbox.h"

namespace {

void ProcessEventsUntil(const std::function<bool()>& done) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

TEST(QtMainThreadMailbox, WorkerCallsRunOnTheGuiThreadInOrder) {
  TQtMainThreadMailbox mailbox;
  std::vector<int> ran;
  std::vector<QThread*> where;
  std::thread worker([&] {
    for (int i = 0; i < 3; ++i)
      mailbox.Post([&, i] {
        ran.push_back(i);
        where.push_back(QThread::currentThread());
      });
  });
  worker.join();
  EXPECT_TRUE(ran.empty());
  ProcessEventsUntil([&] { return ran.size() == 3; });
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
  for (QThread* thread : where) EXPECT_EQ(thread, QCoreApplication::instance()->thread());
}

TEST(QtMainThreadMailbox, CallsOfAContextThatIsGoneAreDropped) {
  auto* context = new QObject;
  int ran = 0;
  {
    TQtMainThreadMailbox mailbox(context);
    mailbox.Post([&] { ++ran; });
  }
  delete context;
  QCoreApplication::processEvents();
  EXPECT_EQ(ran, 0);
}

}  // namespace
