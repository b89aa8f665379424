// Starting programs without a shell, and running one to capture what it
// prints.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// Starts argv[0] (a path; with searchPath also a name looked up on PATH)
// with the arguments up to the null entry; with ownGroup in a process group
// of its own, which can be killed whole. Each descriptor given (>= 0)
// becomes the child's standard input, output or error. The process id, or
// -1 when it could not start. A working folder, when given, is the child's.
pid_t SpawnProcess(const char* const argv[], int stdinFd, int stdoutFd, int stderrFd = -1, bool searchPath = false,
                   bool ownGroup = false, const char* workDir = nullptr);

struct TProcessResult {
  bool Started = false;
  bool TimedOut = false;  // it outlived the wait and was killed
  int ExitCode = -1;      // -1 when it did not exit by itself
  std::string Output;     // standard output and error together
  bool Ok() const { return ExitCode == 0; }
};

// Runs the program with standard input from /dev/null and reads its output
// to the end (up to maxOutput bytes kept; the rest is read and dropped, so
// the child never blocks on a full pipe). A child (or its process group)
// still running after timeoutMs (0: no limit) is killed.
TProcessResult RunAndCapture(const std::vector<std::string>& argv, int timeoutMs = 0,
                             size_t maxOutput = size_t{64} << 20);

// Whether an executable of that name is on PATH.
bool ProgramOnPath(const char* name);
