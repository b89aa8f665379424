/*
 * Starts programs through posix_spawn and runs one to its end while collecting its output.
 * RunAndCapture builds on SpawnProcess: the child gets a pipe's write end as both output and error
 * and a process group of its own. The parent reads until every writer has closed the pipe, kills
 * the group when the time runs out and then drains for at most a second, and finally reaps the
 * child. ProgramOnPath only searches PATH and starts nothing.
 */
#include "platform/rtl/Process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>

extern char** environ;

pid_t SpawnProcess(const char* const argv[], int stdinFd, int stdoutFd, int stderrFd, bool searchPath,
                   bool ownGroup, const char* workDir) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // These actions run in the child before the program starts: each given descriptor is duplicated
  // onto 0, 1 or 2.
  if (stdinFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdinFd, 0);
  if (stdoutFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdoutFd, 1);
  if (stderrFd >= 0) posix_spawn_file_actions_adddup2(&actions, stderrFd, 2);
  if (workDir && *workDir) posix_spawn_file_actions_addchdir_np(&actions, workDir);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  if (ownGroup) {
    // Group id 0 makes the child's pid its group id, so kill(-pid) reaches the child and whatever
    // it starts in that group.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
  }
  pid_t pid = -1;
  char* const* args = const_cast<char* const*>(argv);
  const int failed = searchPath ? posix_spawnp(&pid, argv[0], &actions, &attributes, args, environ)
                                : posix_spawn(&pid, argv[0], &actions, &attributes, args, environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  // The spawn calls return an error number instead of setting errno; any failure gives -1.
  return failed == 0 ? pid : -1;
}

TProcessResult RunAndCapture(const std::vector<std::string>& argv, int timeoutMs, size_t maxOutput) {
  using Clock = std::chrono::steady_clock;
  TProcessResult result;
  if (argv.empty()) return result;
  int pipeEnds[2];
  // Close-on-exec keeps both ends out of other children; the dup2 in SpawnProcess gives this child
  // copies without that flag.
  if (::pipe2(pipeEnds, O_CLOEXEC) != 0) return result;
  const int devNull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  std::vector<const char*> args;
  for (const std::string& a : argv) args.push_back(a.c_str());
  args.push_back(nullptr);
  // A name without '/' is looked up on PATH. If /dev/null could not be opened, devNull is -1 and
  // the child keeps the parent's input.
  const pid_t pid = SpawnProcess(args.data(), devNull, pipeEnds[1], pipeEnds[1],
                                 argv[0].find('/') == std::string::npos, true);
  ::close(pipeEnds[1]);
  if (devNull >= 0) ::close(devNull);
  if (pid < 0) {
    ::close(pipeEnds[0]);
    return result;
  }
  result.Started = true;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  // After a kill, what is still in the pipe is read for a short while; a
  // descendant that escaped the group cannot hold the caller.
  Clock::time_point drainUntil = Clock::time_point::max();
  char buffer[1 << 16];
  for (;;) {
    int wait = -1;
    const auto now = Clock::now();
    if (!result.TimedOut && timeoutMs > 0) {
      if (now >= deadline) {
        ::kill(-pid, SIGKILL);
        result.TimedOut = true;
        drainUntil = now + std::chrono::seconds(1);
        continue;
      }
      // The extra millisecond covers the truncation to whole milliseconds, so the poll does not
      // wake just short of the deadline: 2.7 ms left waits 3 ms.
      wait = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count()) + 1;
    } else if (result.TimedOut) {
      if (now >= drainUntil) break;
      wait = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(drainUntil - now).count()) + 1;
    }
    pollfd fd{pipeEnds[0], POLLIN, 0};
    const int ready = ::poll(&fd, 1, wait);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;
    const ssize_t got = ::read(pipeEnds[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;  // every writer has closed: the output is complete
    // The room left below maxOutput, never negative: with 100 allowed, 90 kept and 50 read, 10 are
    // kept and 40 dropped.
    const size_t keep = std::min(static_cast<size_t>(got), maxOutput - std::min(maxOutput, result.Output.size()));
    result.Output.append(buffer, keep);
  }
  ::close(pipeEnds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A killed child, or one ended by a signal, keeps ExitCode -1.
  if (!result.TimedOut && WIFEXITED(status)) result.ExitCode = WEXITSTATUS(status);
  return result;
}

bool ProgramOnPath(const char* name) {
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= folders.size()) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    const std::string candidate = folders.substr(start, end - start) + "/" + name;
    // Empty PATH entries are skipped rather than taken as the current folder; the loop condition
    // lets the text after the last ':' be tried.
    if (end > start && ::access(candidate.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}
