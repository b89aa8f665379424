// The wizard's pages as a user passes them before the run: the file read
// into the preview, the default mappings made, and the data preview the
// mapping page shows; the wizard then holds what the pages set.
#pragma once

#include <vector>

#include <gtest/gtest.h>

#include "import/ImportWizard.h"
#include "import/WizardPreview.h"
#include "platform/db/DataSet.h"
#include "platform/rtl/Strings.h"

// Passes the pages and checks the data preview against rows (column by
// column, the columns named by names).
inline void PassWizardPages(TSMIWizardDlg& wizard, TDataSet& table, const std::vector<String>& names,
                            const std::vector<std::vector<String>>& rows) {
  TWizardFormState state;
  TWizardPreview preview{state, &wizard};
  PropertiesToControls(wizard, state);
  preview.LoadFileToGrid();
  ASSERT_EQ(preview.LoadError, u"");
  preview.BuildDefaultMappings([&](TRADerevuBaseComponent& c) { ControlsToProperties(state, c); });
  state.BuildListField(&wizard);
  TPreviewGrid shown;
  BuildPreviewGrid(state, preview.Grid, shown, &table);
  ASSERT_EQ(shown.ColCount(), static_cast<Integer>(names.size()) + 1);
  for (size_t r = 0; r < rows.size(); ++r)
    for (size_t c = 0; c < names.size(); ++c)
      EXPECT_EQ(shown.Cell(static_cast<Integer>(c) + 1, static_cast<Integer>(r) + 1), rows[r][c])
          << "preview of \"" << StringToUtf8(names[c]) << "\"";
  ControlsToProperties(state, wizard);
}
