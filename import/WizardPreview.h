// The import wizard's previews without a display: the text sample and the
// column-break editor of fixed-width text (step 5), the file preview that
// reads the first rows through the source's reader and proposes the default
// mappings (step 6), and the data preview of the mapped rows (step 8).
#pragma once

#include <functional>
#include <vector>

#include "import/WizardFormState.h"
#include "import/readers/ImportFromCell.h"
#include "import/readers/TextLines.h"

class TSMIWizardDlg;

// A grid of texts: Cells[row][column].
class TPreviewGrid {
 public:
  Integer RowCount() const { return static_cast<Integer>(FCells.size()); }
  Integer ColCount() const { return FColCount; }
  void SetRowCount(Integer rows);
  void SetColCount(Integer columns);
  // Empty outside the grid.
  String Cell(Integer column, Integer row) const;
  // Grows the grid to hold the cell.
  void SetCell(Integer column, Integer row, const String& text);
  // Empties the cells of rows from firstRow on.
  void ClearRows(Integer firstRow);
  Integer FixedRows = 0;

 private:
  std::vector<std::vector<String>> FCells;
  Integer FColCount = 0;
};

// The file preview of step 6: row 0 holds the column headers, row 1 is a
// thin separator, data rows start at row 2; column 0 numbers the rows.
class TWizardPreview {
 public:
  TWizardPreview(TWizardFormState& state, TSMIWizardDlg* wizard) : FState(state), FWizard(wizard) {}

  TPreviewGrid Grid;
  // The raw lines of a text or clipboard source.
  TTextLines Sample;
  // The source column names; after a load its first entry is empty (no
  // source).
  std::vector<String> FieldList;
  // Why the last load of a file stopped ("" when it read through): the
  // page shows it, so a file the reader refuses is known before Execute.
  String LoadError;
  // What the last default mappings dropped ("" for nothing): mappings by
  // column letter that no column of a newly chosen workbook took over.
  String MappingNote;

  // Reads the text sample; fills the grid for delimited text, proposes
  // breaks for fixed width when there are none.
  void LoadTxt();
  // The file preview; a reader's failure leaves what was loaded.
  void LoadFileToGrid();
  // Proposes the mappings of destination fields to source columns.
  // controlsToComponent writes the form into a temporary import component.
  void BuildDefaultMappings(const std::function<void(TRADerevuBaseComponent&)>& controlsToComponent);
  // Maps the preview's columns in order to the destination fields in order
  // (the "auto map" image).
  void AutoMapColumns();
  // Maps the source column to the destination field of mapping line
  // `line` (the line itself, never another whose field's caption reads
  // alike); the field that had this source loses it. A line of -1 only
  // unmaps.
  void MapColumn(Integer column, Integer line);
  // The row callback every preview loader gets: ColumnCount values of
  // preview row RowIndex (1 for the first).
  void PreviewCallBack(Integer columnCount, Integer rowIndex, bool isOEM, const std::vector<TPreviewValue>& values);
  // Another sheet of a workbook was chosen.
  void SheetChanged(Integer sheet);

 private:
  void ApplyPreviewGridStyle();
  // Runs the source's column detection on the form's file and settings,
  // then `use` on the component, whose source is open.
  void DetectColumns(const std::function<void(TRADerevuBaseComponent&)>& controlsToComponent,
                     const std::function<void(TRADerevuBaseComponent&)>& use);
  // Another workbook was chosen: each line that reads a column by its
  // letter takes the letter of the new file's column whose header names
  // its field, or loses its source, which MappingNote tells.
  void RemapColumnLetters(const std::function<void(TRADerevuBaseComponent&)>& controlsToComponent);
  // An HTML or XML source through its reader's preview loader.
  void LoadMarkup();
  void LoadSheet(Integer sheet);

  TWizardFormState& FState;
  TSMIWizardDlg* FWizard;
};

// The break editor's geometry: character and line sizes of the font and the
// scroll offsets.
class TBreakEditor {
 public:
  explicit TBreakEditor(TWizardFormState& state) : FState(state) {}
  Integer CharWidth = 7;
  Integer HorzOffset = 0;
  Integer VertOffset = 0;
  // The break being dragged, -1 for none.
  Integer Dragged = -1;
  bool Pressed = false;

  // Whole characters in a text area of that width; 0 when the font has no
  // width, so nothing divides by it.
  Integer VisibleColumns(Integer width) const;
  void MouseDown(Integer x, bool doubleClick);
  void MouseMove(Integer x);
  void MouseUp() { Pressed = false; }

 private:
  TWizardFormState& FState;
};

// The data preview of step 8: one column per mapped field, headed with its
// caption, one row per previewed row the run will read (from the first
// row on, to the last). With a destination, each value is converted for
// its field with the form's data formats, as the run converts it; a value
// the field cannot take shows its text.
void BuildPreviewGrid(const TWizardFormState& state, const TPreviewGrid& filePreview, TPreviewGrid& grid,
                      const TDataSet* destination = nullptr);
// The value of an expression for preview row rowIndex (1 for the first):
// names of preview columns read that row's cell.
Variant GetEvalValue(const TPreviewGrid& filePreview, const String& expression, Integer rowIndex);
