// Delimited and fixed-width text output.
#pragma once

#include <vector>

#include "export/writers/CellFileWriter.h"
#include "export/writers/TextRows.h"

enum TSMETextQualifying : Byte { tqAny, tqStringOnly, tqNoNumber };

// What a new text writer takes as its TextQualifying.
namespace ZAZ2TXT {
extern TSMETextQualifying defTextQualifying;
}

class TRODirezaToText : public TRODirezaToCellBufferedFile {
 public:
  explicit TRODirezaToText(TComponent* owner = nullptr);
  const char* ClassName() const override { return "TRODirezaToText"; }

  TSMETextQualifying TextQualifying;
  bool AddCtrlZ = false;  // a character 26 after the footer

  Integer MappingVersion() override { return Fixed ? 1 : 2; }
  String GetFieldStr(TField* field) override;
  String Extension() const override { return Fixed ? u".TXT" : u".CSV"; }

 protected:
  // A text file holds no bytes: binary values are left out.
  TBinaryCells BinaryCells() const override { return bcLeftOut; }
  bool MergeIsSupported() override { return true; }
  // The rows a merge adds go under the titles the file has: no second
  // title block mid-file (a detail level's own titles stay with its rows).
  bool TitleIsSupported() override { return !FIsMergedFile || Statistic.CurrentDataLevel > 0; }
  void WriteFooter() override;
  void WriteFileBegin() override;
  void WriteDimensions(Integer rowCount, Integer colCount) override;
  void WriteColWidth(Integer column, Integer width) override;
  void WriteDataBegin() override;
  void WriteRowStart() override;
  void WriteRowEnd() override;
  void WriteData(TField* field, TCellType cellType, Integer row, Integer column, const String& text,
                 TAlignment alignment, const TFont* font, TColor color) override;
  void WriteCell(const TCellValue& cell, Integer row, Integer column, TAlignment alignment, const TFont* font,
                 TColor color) override;
  bool WriteDataRows(TDataSet& dataSet, const std::vector<TField*>& fields) override;

  // A setting's text in the file's character set, as the cells are.
  String Markup(const String& text) const;
  void InternalBeforeProcess() override;
  void AddWriterNotes(TRunNotes& notes) const override;

 private:
  bool IsQualified(TField* field, TCellType cellType, StringView text) const;
  // Where no qualifier is chosen: whether a data or title cell's text would
  // break its row unquoted.
  bool NeedsQualifier(StringView text) const;
  // The cell's text padded, qualified and followed by its separator, added
  // to the row; the text is already in the file's character set.
  void AppendCell(TField* field, TCellType cellType, Integer column, StringView text, TAlignment alignment);
  // Whether the cell needs more than its text: padding or qualifying.
  bool IsPlainCell(TField* field, TCellType cellType) const;
  void AppendCellEnd(Integer column);
  // A fixed-width cell: the text padded to the column's width as aligned;
  // a longer text cut to it (a number's, the field's or the cell type's,
  // written as stars), and counted.
  void AppendFixedWidth(String& out, StringView text, Integer width, TAlignment alignment, TField* field,
                        TCellType cellType);
  // Writes the collected row: one WriteString, so one encoding, per row.
  void FlushRow();

  std::vector<Integer> FColWidths;
  // The settings' texts in the file's character set, made once per file.
  String FSeparator, FQualifier, FRecordSeparator;
  bool FHasSeparator = false, FHasQualifier = false;
  // Without a qualifier: values that would break their row (holding one of
  // FBreakers) are put in FNeededQualifier; the run counts them for its
  // closing text.
  bool FQualifiesWhereNeeded = false;
  String FNeededQualifier;
  TRowBreakers FBreakers;
  Integer FNeededQualifiers = 0;
  // Fixed-width values whose line breaks were written as blanks.
  Integer FBrokenValues = 0;
  // Rows of the current title block so far; its second is the blank row
  // after the titles, whose cells get no separator.
  Integer FTitleBlockRows = 0;
  bool FBlankTitleRow = false;
  bool FEndMark = false;  // the file ends with a character 26
  String FRow;    // the row being written, reused for every row
  String FValue;     // a cell's padded text
  String FCellText;  // a typed cell's text when it needs padding or qualifying
  String FUnbroken;  // a fixed-width value with blanks for its line breaks
};
