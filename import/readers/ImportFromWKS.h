// The Lotus 1-2-3 and Symphony source's import component.
#pragma once

#include "import/readers/ImportFromCell.h"

class TRADerevuFromWKS : public TRADerevuFromCell {
 public:
  explicit TRADerevuFromWKS(TComponent* owner = nullptr);
  const char* ClassName() const override { return "TRADerevuFromWKS"; }
  std::unique_ptr<TSpreadSheetFile> WorkBookCreation() override;
  // Its cells hold numbers as doubles, as a workbook's do: a scan of up to
  // MaxScanRows rows types a column of numbers as a number, which keeps
  // each value whole instead of its display text.
  bool ProcessRowsForColumnTypes() override { return true; }
  String Extension() const override { return u".WK1"; }
  String FillFileFilters() const override;
  // The cells of the sheet whose numbers lie beyond a double's range, and
  // its formulas whose results could not be read.
  String SourceNotes() const override;
};
