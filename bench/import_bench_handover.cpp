// import_bench without the progress window: a --progress run is
// import_bench_progress's, the same bench built with the window.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/import_bench_progress.h"

std::shared_ptr<void> StartProgress(int&, char**, char** given) {
  char self[4096];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string path = length > 0 ? std::string(self, static_cast<size_t>(length)) : std::string(given[0]);
  const size_t slash = path.rfind('/');
  path = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + "import_bench_progress";
  execv(path.c_str(), given);
  std::fprintf(stderr, "import_bench: --progress needs %s: %s\n", path.c_str(), std::strerror(errno));
  std::exit(2);
}

void ShowProgressWindow(TRADerevuBaseComponent&) {}
