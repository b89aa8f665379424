// One cell far to the right of a sheet takes room in its own row only: the
// rows after it hold what they hold, in bounded memory.
#include <gtest/gtest.h>

#include "import/readers/SpreadSheetFile.h"
#include "tests/support/capped_child.h"

namespace far_right_cell_test {

TEST(FarRightCell, LaterRowsDoNotTakeItsWidth) {
  // 20,000 rows as wide as the far cell would take some 50 GB.
  const int status = RunInCappedChild(rlim_t{1} << 30, [] {
    TSpreadSheetCells cells;
    cells.AutoUsedRangeDetect = true;
    cells.SetValue(kMaxSheetColumns - 1, 0, Variant(1), taLeftJustify, -1, ictInteger);
    for (Integer row = 1; row <= 20000; ++row)
      for (Integer col = 0; col < 10; ++col) cells.SetValue(col, row, Variant(col), taLeftJustify, -1, ictInteger);
    return cells.Rows(20000)->Cols.Count() == 10;
  });
  EXPECT_EQ(status, 0);
}

}  // namespace far_right_cell_test
