// One cell far to the right of a sheet takes room in its own row only: the
// rows after it hold what they hold, in bounded memory.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "import/readers/SpreadSheetFile.h"

namespace far_right_cell_test {

// The address space this process uses now, in bytes.
rlim_t AddressSpaceInUse() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmSize:", 0) == 0) return static_cast<rlim_t>(std::stoull(line.substr(7))) * 1024;
  return 0;
}

TEST(FarRightCell, LaterRowsDoNotTakeItsWidth) {
  std::fflush(nullptr);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // 20,000 rows as wide as the far cell would take some 50 GB.
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = AddressSpaceInUse() + (rlim_t{1} << 30);
    ::setrlimit(RLIMIT_AS, &limit);
    try {
      TSpreadSheetCells cells;
      cells.AutoUsedRangeDetect = true;
      cells.SetValue(kMaxSheetColumns - 1, 0, Variant(1), taLeftJustify, -1, ictInteger);
      for (Integer row = 1; row <= 20000; ++row)
        for (Integer col = 0; col < 10; ++col) cells.SetValue(col, row, Variant(col), taLeftJustify, -1, ictInteger);
      ::_exit(cells.Rows(20000)->Cols.Count() == 10 ? 0 : 2);
    } catch (...) {
      ::_exit(1);
    }
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "exit status " << status;
}

}  // namespace far_right_cell_test
