// The display-free main-thread mailbox: calls from other threads run on the
// pumping thread, in the order they were posted, never inside Post.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/rtl/MainThreadMailbox.h"

TEST(QueueMailbox, RunsCallsOfOtherThreadsOnThePumpingThreadInOrder) {
  TQueueMailbox mailbox;
  std::vector<int> ran;
  std::vector<std::thread::id> where;
  std::thread worker([&] {
    for (int i = 0; i < 3; ++i)
      mailbox.Post([&, i] {
        ran.push_back(i);
        where.push_back(std::this_thread::get_id());
      });
  });
  worker.join();
  EXPECT_TRUE(ran.empty());  // nothing runs before the main thread pumps
  EXPECT_EQ(mailbox.WaitAndPump(1000), 3);
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
  for (const auto& id : where) EXPECT_EQ(id, std::this_thread::get_id());
}

TEST(QueueMailbox, ACallPostedWhilePumpingWaitsForTheNextPump) {
  TQueueMailbox mailbox;
  int second = 0;
  mailbox.Post([&] { mailbox.Post([&] { ++second; }); });
  EXPECT_EQ(mailbox.Pump(), 1);
  EXPECT_EQ(second, 0);
  EXPECT_EQ(mailbox.Pending(), 1u);
  EXPECT_EQ(mailbox.Pump(), 1);
  EXPECT_EQ(second, 1);
  EXPECT_EQ(mailbox.WaitAndPump(10), 0);
}
