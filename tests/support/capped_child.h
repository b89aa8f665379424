// Runs a piece of a test in a forked child whose address space is capped a
// fixed amount above what the process uses now (setrlimit RLIMIT_AS): a
// reader that takes memory without bound fails there instead of taking the
// machine down. The sanitizers' reservations are counted in, and the
// address sanitizer's quarantine allowed for, so the cap holds in every
// build.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

// The address sanitizer keeps freed blocks in its quarantine (256 MB by
// default) before their memory is used again, so a reader that takes and
// frees its pieces as it goes needs that much more address space there:
// the cap allows for it, and stays as tight as it is in the other builds.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr rlim_t kSanitizerQuarantine = rlim_t{256 + 64} << 20;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr rlim_t kSanitizerQuarantine = rlim_t{256 + 64} << 20;
#else
inline constexpr rlim_t kSanitizerQuarantine = 0;
#endif
#else
inline constexpr rlim_t kSanitizerQuarantine = 0;
#endif

inline rlim_t AddressSpaceInUse() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmSize:", 0) == 0) return static_cast<rlim_t>(std::stoull(line.substr(7))) * 1024;
  return 0;
}

// The child's exit status as waitpid gives it: 0 when the body returned
// true, 1 when it returned false or threw, -1 when no child could start.
inline int RunInCappedChild(rlim_t extraBytes, const std::function<bool()>& body) {
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = AddressSpaceInUse() + extraBytes + kSanitizerQuarantine;
    ::setrlimit(RLIMIT_AS, &limit);
    bool passed = false;
    try {
      passed = body();
    } catch (...) {
    }
    std::fflush(nullptr);
    ::_exit(passed ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return status;
}
