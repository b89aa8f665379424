// Running a program and capturing its output: large output is drained to
// the end, a child that outlives the wait is killed, input is /dev/null.
#include <gtest/gtest.h>

#include <chrono>

#include "platform/rtl/Process.h"

namespace {

TEST(Process, CapturesMoreThanAMebibyteToTheEnd) {
  const TProcessResult r = RunAndCapture({"/usr/bin/python3", "-c", "import sys; sys.stdout.write('x' * 3000000 + 'END')"}, 60000);
  ASSERT_TRUE(r.Started);
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(r.Output.size(), 3000003u);
  EXPECT_EQ(r.Output.substr(r.Output.size() - 3), "END");
  // Beyond the limit the output is read and dropped: the child still ends.
  const TProcessResult capped = RunAndCapture({"/usr/bin/python3", "-c", "print('y' * 2000000)"}, 60000, 1000);
  EXPECT_EQ(capped.ExitCode, 0);
  EXPECT_EQ(capped.Output.size(), 1000u);
}

TEST(Process, AChildThatOutlivesTheWaitNeverHangsTheCaller) {
  const auto start = std::chrono::steady_clock::now();
  // The shell's own child holds the pipe too; the whole group goes.
  const TProcessResult r = RunAndCapture({"/bin/sh", "-c", "echo started; sleep 30; echo never"}, 300);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_TRUE(r.TimedOut);
  EXPECT_EQ(r.ExitCode, -1);
  EXPECT_EQ(r.Output, "started\n");
  EXPECT_LT(took, std::chrono::seconds(5));
}

TEST(Process, InputIsEmptyAndNoShellIsUsed) {
  const TProcessResult cat = RunAndCapture({"cat"}, 10000);
  EXPECT_EQ(cat.ExitCode, 0);
  EXPECT_EQ(cat.Output, "");
  const TProcessResult echo = RunAndCapture({"/bin/echo", "$HOME;", "`id`"}, 10000);
  EXPECT_EQ(echo.Output, "$HOME; `id`\n");
  const TProcessResult missing = RunAndCapture({"/no/such/program"}, 1000);
  EXPECT_FALSE(missing.Started);
  EXPECT_TRUE(ProgramOnPath("sh"));
  EXPECT_FALSE(ProgramOnPath("no-such-program-here"));
}

}  // namespace
