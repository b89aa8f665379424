// The settings objects of an export component: data formats, e-mail,
// run statistic, row colour style and page setup. Each copies all its
// fields with Assign.
#pragma once

#include <vector>

#include "export/ExportGraphics.h"
#include "export/ExportTypes.h"
#include "platform/rtl/Types.h"

struct TFormatSettings;
class TSMEDataLevel;

// Number, date and boolean formats of an export. During a run the
// separators and currency text replace the process-wide ones.
struct TSMEDataFormats {
  TSMEDateOrder DateOrder = SME::doMDY;
  WideChar DateSeparator = 0;  // character 0: none
  WideChar TimeSeparator = 0;
  bool FourDigitYear = false;
  bool LeadingZerosInDate = false;
  WideChar ThousandSeparator = 0;
  WideChar DecimalSeparator = 0;
  String CurrencyString;
  String CustomDateTimeFormat;
  String BooleanTrue;
  String BooleanFalse;
  bool UseRegionalSettings = false;

  void Assign(const TSMEDataFormats& source) { *this = source; }
  // Separators, currency text and the date order, year and zero flags from
  // the settings; the custom format is emptied, the boolean texts stay.
  void LoadRegionalSettings(const TFormatSettings& settings);
  // Patterns for writers that format dates themselves (D, M, Y, HH, NN, SS).
  String GetDateFormat() const;
  String GetTimeFormat() const;
  String GetDateTimeFormat() const;
  static String GetDTSeparator(WideChar separator);
};

struct TSMESendTo {
  String EMailRecipient;  // each recipient field may hold several addresses separated by ";"
  String EMailCC;
  String EMailBCC;
  String EMailSubject;
  String EMailBody;
  bool EMailOpenBeforeSend = true;

  void Assign(const TSMESendTo& source) { *this = source; }
};

// What a run counts of the values its file does not hold as they were, and
// the copies it kept: every run starts them afresh, and its closing text
// tells each (TRODirezaBaseComponent::RunNotes).
struct TSMERunCounts {
  // Columns past the last one the target format holds, left out of the file.
  Integer OmittedColumns = 0;
  // Characters the file's code page does not hold, written as "?".
  Integer ReplacedCharacters = 0;
  // Numbers their field could not hold whole: written with fewer decimals,
  // or as stars where the whole part did not fit.
  Integer CutNumbers = 0;
  // Texts and pictures longer than the file holds in a cell, written in
  // part (a worksheet or XLS label's byte limit, a PDF row past its page).
  Integer CutValues = 0;
  // Pictures left out: their bytes are not a bitmap the writer can read.
  Integer OmittedPictures = 0;
  // Binary values left out of a file whose cells hold text.
  Integer OmittedBlobs = 0;
  // Texts in a number column that the file holds as missing numbers.
  Integer NotNumbers = 0;
  // NaN and infinities a file has no number for, written as nulls.
  Integer NotFiniteNumbers = 0;
  // Texts wider than their cell on a page: the file holds them whole, the
  // page shows their beginning.
  Integer ClippedTexts = 0;
  // Date-times written to a field that holds dates only: their time of day
  // is not in the file.
  Integer DroppedTimes = 0;
  // Copies of old contents that earlier saves of the run's files left when
  // they were stopped, as the user is told of them, and beside each the
  // copy it names (empty when it names none).
  std::vector<String> KeptCopies;
  std::vector<String> KeptCopyFiles;
  // The files a run split into several (RowsPerFile) opened, in order. A run
  // that does not end well keeps every part but the last it opened.
  std::vector<String> SplitFiles;
  // The run failed before it wrote anything of the user's (a split's
  // finished parts count): every file and table is as it was, and the run
  // may be tried again with other settings. So are a refused file, a full
  // disk, a sheet's row limit and a failing source alike.
  bool NothingWritten = false;
};

// The state and result of a run, and the position writers read while they
// write.
struct TSMEStatistic : TSMERunCounts {
  Integer TotalCount = 0;
  Integer TotalErrors = 0;  // no run changes it
  Integer UpdateStep = 1;   // the progress display is refreshed every that many records
  TSMEResult Result = SME::erInProgress;
  Integer CurrentRow = 0;
  Integer CurrentCol = 0;
  TSMESection CurrentSection = SME::esHeader;
  Integer CurrentDataLevel = 0;  // 0 master, 1 detail
  Integer CurrentRowHeight = 0;
  TSMEDataLevel* CurrentDetailLevel = nullptr;

  void Assign(const TSMEStatistic& source) { *this = source; }
};

// Alternating row colours.
class TRODirezaStyle {
 public:
  TSMEStyle Style() const { return FStyle; }
  // A different style also sets both colours from the style's table.
  void SetStyle(TSMEStyle value);
  TColor OddColor = 0;
  TColor EvenColor = 0;

  void Assign(const TRODirezaStyle& source) { *this = source; }

 private:
  TSMEStyle FStyle = SME::esNormal;
};

struct TSMEPageSetup {
  TSMEMeasure Measure = SME::emPoint;
  bool UseDefault = true;
  float TopMargin = 0;
  float BottomMargin = 0;
  float LeftMargin = 0;
  float RightMargin = 0;
  Integer Zoom = 100;
  Integer FitToPagesWide = 1;
  Integer FitToPagesTall = 1;
  float TableWidth = 0;
  TSMEOrientation Orientation = SME::emDefault;

  void Assign(const TSMEPageSetup& source) { *this = source; }
};
