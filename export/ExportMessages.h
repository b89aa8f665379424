// The export's English texts: the numbered table that components answer
// from (and let OnGetLanguageString replace), and the texts other code uses
// by name.
#pragma once

#include "platform/rtl/Types.h"

// Text of a message number; the empty text for a number without one.
String ExportMessageText(Integer id);

// Numbers the run uses.
enum TExportMessageId : Integer {
  // Each number is the position of its text in the numbered table below, as the trailing comments
  // show: midPropertyError takes strPropertyError (0). Table texts the run does not ask for by
  // number, such as 5 to 7 and 10, have no name here.
  midPropertyError = 0,
  // Its text's %s stands in parentheses after the grid's kind, so the inserted text reads as an
  // aside.
  midGridNotSupported = 1,
  // Its text takes the file name for %s.
  midFileGenerated = 2,
  midExportError = 3,
  midExportCompleted = 4,
  // 8 follows 4 because the texts 5, 6 and 7 are not asked for by number.
  midExporting = 8,
  // The same number's text, strLoadError, reports a progress dialog that could not be made.
  midLoadError = 9,
  // The button numbers 11 and 12 take texts that hold a '&' marking the access-key letter, so a
  // caller showing them plainly gets the '&' too.
  midBtnOk = 11,
  midBtnCancel = 12,
  // Matches strExportCanceled at 16, the last number named here.
  midExportCanceled = 16,
};

// The named texts live in the export's namespace: the import names several
// of its own texts alike (strTrue, strField, ...).
namespace SME {

// The numbered table's texts by name, in the table's order.
inline constexpr char16_t strPropertyError[] = u"Property %s is not specified.";  // 0
// The %s in parentheses receives what is at fault about the assigned grid.
inline constexpr char16_t strInvalidDBGrid[] = u"Assigned DBGrid (%s) is not a supported type";  // 1
inline constexpr char16_t strExportFinished[] = u"The %s file was successfully generated.";  // 2
inline constexpr char16_t strExportError[] = u"Error in data export.";  // 3
inline constexpr char16_t strExportCompleted[] = u"Data export was successfully completed.";  // 4
// Takes the file name that could not be created for %s.
inline constexpr char16_t strCreateFileError[] = u"Could not create the %s file.";  // 5
inline constexpr char16_t strDataExportedBy[] = u"Data exported by RODireza generator";  // 6
// A yes-or-no question: %s takes the existing file's name.
inline constexpr char16_t strFileExists[] = u"File %s already exists. Do you want to replace it?";  // 7
inline constexpr char16_t strExporting[] = u"Exporting...";  // 8
inline constexpr char16_t strLoadError[] = u"Can't create a process dialog";  // 9
// Texts 10 and 17 to 25 are the setup and wizard captions and the hints shown on its steps.
inline constexpr char16_t strSetupCaption[] = u"Data Export Setup";  // 10
inline constexpr char16_t strBtnOk[] = u"&OK";  // 11
inline constexpr char16_t strBtnCancel[] = u"&Cancel";  // 12
inline constexpr char16_t strBtnBack[] = u"< &Back";  // 13
inline constexpr char16_t strBtnNext[] = u"&Next >";  // 14
inline constexpr char16_t strBtnExecute[] = u"&Execute";  // 15
inline constexpr char16_t strExportCanceled[] = u"Data export was canceled by user.";  // 16
inline constexpr char16_t strWizardCaption[] = u"Export Wizard";  // 17
// Two %d: first the current step, then the number of steps.
inline constexpr char16_t strWizardStep[] = u"Step %d of %d";  // 18
inline constexpr char16_t strWizardAbort[] = u"Wizard is incomplete. If you quit the Wizard now, the new export will not be created. Abort wizard?";  // 19
inline constexpr char16_t strWizardFormatHint[] = u"This wizard allows you to specify details of how to export your data. Which export format would you like?";  // 20
inline constexpr char16_t strWizardOptionsHint[] = u"Specify custom options for data exporting";  // 21
inline constexpr char16_t strWizardDelimiterHint[] = u"Select the appropriate delimiter to separate your fields.";  // 22
inline constexpr char16_t strWizardColumnsHint[] = u"You can define custom properties for the exported columns.";  // 23
inline constexpr char16_t strWizardHeaderFooterHint[] = u"You can add a custom header and/or footer.";  // 24
inline constexpr char16_t strWizardFinishHint[] = u"That's all of the information the wizard needs to export your data.";  // 25
inline constexpr char16_t strHeader[] = u"Header";  // 26
inline constexpr char16_t strFooter[] = u"Footer";  // 27
// The texts whose names begin with Sgb carry a blank on each side, which a caller gets as part of
// the text.
inline constexpr char16_t SgbTableType[] = u" Table type ";  // 28
// Texts 29 to 51 name the export formats and targets; most end with the file pattern in
// parentheses.
inline constexpr char16_t strParadoxFile[] = u"Paradox file (*.db)";  // 29
inline constexpr char16_t strDBaseFile[] = u"DBase file (*.dbf)";  // 30
inline constexpr char16_t strTextFile[] = u"Text file (*.txt)";  // 31
inline constexpr char16_t strHTMLFile[] = u"HTML file (*.htm)";  // 32
inline constexpr char16_t strXLSFile[] = u"Excel spreadsheet (*.xls)";  // 33
inline constexpr char16_t strExcelFile[] = u"Excel file (*.xls)";  // 34
inline constexpr char16_t strWordFile[] = u"Word file (*.doc)";  // 35
inline constexpr char16_t strSYLKFile[] = u"SYLK (Symbolic Link) (*.slk)";  // 36
inline constexpr char16_t strDIFFile[] = u"DIF (Data Interchange Format) (*.dif)";  // 37
inline constexpr char16_t strLotusFile[] = u"Lotus 1-2-3 file (*.wk1)";  // 38
inline constexpr char16_t strQuattroFile[] = u"QuattroPro file (*.wq1)";  // 39
inline constexpr char16_t strSQLFile[] = u"SQL script file (*.sql)";  // 40
inline constexpr char16_t strXMLFile[] = u"XML file (*.xml)";  // 41
// One entry lists two patterns, separated by a comma inside the parentheses.
inline constexpr char16_t strAccessFile[] = u"MS Access database (*.mdb, *.accdb)";  // 42
inline constexpr char16_t strClipboard[] = u"MS Windows clipboard";  // 43
inline constexpr char16_t strRTFFile[] = u"Rich Text format (*.rtf)";  // 44
inline constexpr char16_t strSPSSFile[] = u"SPSS format (*.sav)";  // 45
inline constexpr char16_t strPDFFile[] = u"Adobe Acrobat Document (*.pdf)";  // 46
inline constexpr char16_t strLDIFFile[] = u"LDAP DataInterchangeFormat (*.ldif)";  // 47
inline constexpr char16_t strADOConnection[] = u"ADO connection";  // 48
inline constexpr char16_t strOpenOfficeFile[] = u"Open Office Writer";  // 49
inline constexpr char16_t strExcel2007File[] = u"MS Excel 2007 (*.xlsx)";  // 50
inline constexpr char16_t strJSONFile[] = u"JavaScript Object Notation (*.json)";  // 51
// The numbering jumps from 51 to 61; the trailing comments keep the table's numbers past the gap.
inline constexpr char16_t strFileOrigin[] = u"File Origin:";  // 61
inline constexpr char16_t strSelectedRecords[] = u"Selected records only";  // 62
inline constexpr char16_t strIncludeTitles[] = u"Include column titles";  // 63
inline constexpr char16_t strTitlesOnFirstRow[] = u"Put field titles on the first row";  // 64
inline constexpr char16_t strBlankIfZero[] = u"Blank if zero";  // 65
inline constexpr char16_t strActionAfterExport[] = u"Action after exporting";  // 66
inline constexpr char16_t strActionNone[] = u"None";  // 67
// 67 to 69 are the choices under the caption at 66, in that order.
inline constexpr char16_t strActionOpenView[] = u"open for file view";  // 68
inline constexpr char16_t strActionEMail[] = u"e-mail with file attachment";  // 69
inline constexpr char16_t SgbFieldDelimiter[] = u" Field delimiter ";  // 70
// 71 to 75 are the delimiter choices; the last one ends with a colon, where the user types a
// symbol of their own.
inline constexpr char16_t strDelimiterTab[] = u"Tab";  // 71
inline constexpr char16_t strDelimiterSemicolon[] = u"Semicolon";  // 72
inline constexpr char16_t strDelimiterComma[] = u"Comma";  // 73
inline constexpr char16_t strDelimiterSpace[] = u"Space";  // 74
inline constexpr char16_t strDelimiterOther[] = u"Other symbol:";  // 75
inline constexpr char16_t strFixedLength[] = u"Fixed column length";  // 76
// The '&' before a letter marks its access key, as in the button texts.
inline constexpr char16_t strDelimited[] = u"&Delimited - Characters such as commas or tabs separate each field";  // 77
inline constexpr char16_t strFixedWidth[] = u"Fixed &Width - Fields are aligned in columns with spaces between each field";  // 78
inline constexpr char16_t strExportToFile[] = u"Export to a File:";  // 79
inline constexpr char16_t strExportTo[] = u"Export to";  // 80
// Description and pattern are separated by '|', the form a file dialog filter takes, so it can be
// passed as the filter.
inline constexpr char16_t strAllFilesFilter[] = u"All files (*.*)|*.*";  // 81
inline constexpr char16_t strTableName[] = u"Table name:";  // 82
inline constexpr char16_t SgbTitle[] = u" Title ";  // 83
inline constexpr char16_t SgbData[] = u" Data ";  // 84
inline constexpr char16_t STitleCaption[] = u"Caption:";  // 85
inline constexpr char16_t SAlignment[] = u"Alignment:";  // 86
inline constexpr char16_t strBackground[] = u"Background:";  // 87
inline constexpr char16_t strFont[] = u"Font:";  // 88
inline constexpr char16_t SWidth[] = u"Width:";  // 89
inline constexpr char16_t SWidthChars[] = u"characters";  // 90
// 91 to 93 are the alignment choices under the caption at 86.
inline constexpr char16_t SAlignLeft[] = u"left";  // 91
inline constexpr char16_t SAlignRight[] = u"right";  // 92
inline constexpr char16_t SAlignCenter[] = u"center";  // 93
inline constexpr char16_t strSpecifications[] = u"Specifications...";  // 94
inline constexpr char16_t strRecordSeparator[] = u"Record separator:";  // 95
inline constexpr char16_t strTextQualifier[] = u"Text qualifier:";  // 96
// The qualifier choice meaning no quoting at all.
inline constexpr char16_t strQualifierNone[] = u"none";  // 97
inline constexpr char16_t strRowsPerFile[] = u"Records per each file";  // 98
inline constexpr char16_t strLayoutHint[] = u"You can select desired layout of exported data";  // 99
inline constexpr char16_t SgbLayout[] = u" Layout ";  // 100
inline constexpr char16_t strLayoutColumnar[] = u"columnar";  // 101
// 101 to 103 are the layout choices under the group caption at 100.
inline constexpr char16_t strLayoutReversed[] = u"reversed columnar";  // 102
inline constexpr char16_t strLayoutTabular[] = u"tabular form";  // 103
inline constexpr char16_t strColorStyle[] = u"Color Style:";  // 104
inline constexpr char16_t strSelectAll[] = u"Select &All";  // 105
inline constexpr char16_t strUnselectAll[] = u"&Unselect All";  // 106
inline constexpr char16_t strRevertSelection[] = u"&Revert selection";  // 107
inline constexpr char16_t strBlankRowAfterCaptions[] = u"add a blank row after field names";  // 108
inline constexpr char16_t strPreview[] = u"Preview";  // 109
inline constexpr char16_t SgbDataFormats[] = u" Dates, Times and Numbers ";  // 110
inline constexpr char16_t strDateOrder[] = u"Date &Order:";  // 111
// 112 to 117 are all six orders of month (M), day (D) and year (Y) for the date order at 111.
inline constexpr char16_t strDateOrderMDY[] = u"MDY";  // 112
inline constexpr char16_t strDateOrderDMY[] = u"DMY";  // 113
inline constexpr char16_t strDateOrderYMD[] = u"YMD";  // 114
inline constexpr char16_t strDateOrderYDM[] = u"YDM";  // 115
inline constexpr char16_t strDateOrderDYM[] = u"DYM";  // 116
inline constexpr char16_t strDateOrderMYD[] = u"MYD";  // 117
inline constexpr char16_t strDateSeparator[] = u"Date De&limiter:";  // 118
inline constexpr char16_t strTimeSeparator[] = u"Time Deli&miter:";  // 119
inline constexpr char16_t strFourDigitYear[] = u"Four Digit &Years";  // 120
inline constexpr char16_t strLeadingZeros[] = u"Leading &Zeros in Dates";  // 121
inline constexpr char16_t strDecimalSeparator[] = u"Decimal Sym&bol:";  // 122
inline constexpr char16_t strThousandSeparator[] = u"&Thousand Separator:";  // 123
inline constexpr char16_t strCurrencyString[] = u"&Currency Symbol:";  // 124
// Caption for the texts written for true and false values.
inline constexpr char16_t strLogicalValues[] = u"Logical values:";  // 125
inline constexpr char16_t strDataFormatsHint[] = u"You can define any custom data formats.";  // 126
inline constexpr char16_t strMergeFile[] = u"Merge existing file";  // 127
inline constexpr char16_t strPageFileFormat[] = u"File Format";  // 128
inline constexpr char16_t strPageDataOrigin[] = u"Data Origin";  // 129
inline constexpr char16_t strPageTextSettings[] = u"Text Settings";  // 130
inline constexpr char16_t strPageDataFormats[] = u"Data Formats";  // 131
inline constexpr char16_t strPageColumns[] = u"Columns";  // 132
inline constexpr char16_t strPageHeaderFooter[] = u"Header and Footer";  // 133
inline constexpr char16_t strPageLayout[] = u"Layout";  // 134
inline constexpr char16_t strPageFileName[] = u"File Name";  // 135
// 136 to 138 are alternatives: data with colors and fonts, data only, or the values' original
// types.
inline constexpr char16_t strColorsFonts[] = u"export data and colors/fonts";  // 136
inline constexpr char16_t strDataOnly[] = u"export data only";  // 137
inline constexpr char16_t strRawValues[] = u"export the original value types";  // 138
inline constexpr char16_t strKeyGenerator[] = u"Sheet/generator name:";  // 139
inline constexpr char16_t SgbOrientation[] = u" Orientation ";  // 140
// 141 to 143 are the orientation choices for the group at 140.
inline constexpr char16_t strOrientationDefault[] = u"Default";  // 141
inline constexpr char16_t strOrientationPortrait[] = u"Portrait";  // 142
inline constexpr char16_t strOrientationLandscape[] = u"Landscape";  // 143
inline constexpr char16_t SgbMargins[] = u" Default &Margins ";  // 144
// 145 to 148 label the four margins of the group at 144.
inline constexpr char16_t strMarginLeft[] = u"Left";  // 145
inline constexpr char16_t strMarginTop[] = u"Top";  // 146
inline constexpr char16_t strMarginRight[] = u"Right";  // 147
inline constexpr char16_t strMarginBottom[] = u"Bottom";  // 148
inline constexpr char16_t strPageSetup[] = u"Page Setup";  // 149
inline constexpr char16_t strPageSetupHint[] = u"Customize settings for page";  // 150
inline constexpr char16_t strInsertSysVar[] = u"Insert system variable";  // 151
// 152 to 156 are the variables offered by the command at 151.
inline constexpr char16_t strSysVarRowNo[] = u"row number";  // 152
inline constexpr char16_t strSysVarColNo[] = u"column number";  // 153
inline constexpr char16_t strSysVarCount[] = u"total row count";  // 154
inline constexpr char16_t strSysVarErrCount[] = u"error number";  // 155
inline constexpr char16_t strSysVarGenerator[] = u"sheet name (generator)";  // 156
inline constexpr char16_t strAutoFitColumns[] = u"Autofit column widths";  // 157
inline constexpr char16_t strPageSQL[] = u"SQL Settings";  // 158
inline constexpr char16_t strSQLHint[] = u"Define custom settings for SQL script.";  // 159
inline constexpr char16_t strFilterName[] = u"Filter name:";  // 160
inline constexpr char16_t strAddCreateTable[] = u"include CREATE TABLE statement";  // 161
// 161 and 162 are options of the SQL page whose caption and hint are 158 and 159.
inline constexpr char16_t strMultiRowInsert[] = u"generate MULTIROW inserts";  // 162
inline constexpr char16_t strFieldNameCharCase[] = u"Charset for field names:";  // 163
inline constexpr char16_t SgbSQL[] = u" SQL ";  // 164
inline constexpr char16_t strCommitTerm[] = u"Commit:";  // 165
inline constexpr char16_t strSQLQuote[] = u"Quote:";  // 166
inline constexpr char16_t strSQLTerm[] = u"SQL Term:";  // 167
// The '(n)' is literal text, not a placeholder; the count is entered beside it.
inline constexpr char16_t strBatchRecCount[] = u"include COMMIT statement every (n) records:";  // 168
// 169 to 172 are the case choices for the field name setting at 163.
inline constexpr char16_t strCaseNormal[] = u"Normal";  // 169
inline constexpr char16_t strCaseUpper[] = u"Upper case";  // 170
inline constexpr char16_t strCaseLower[] = u"Lower case";  // 171
inline constexpr char16_t strCaseProper[] = u"Proper";  // 172

// Outside the numbered table; the text ends with an opening parenthesis and holds no closing one.
inline constexpr char16_t strMailError[] = u"Error sending mail (";
// Notes the closing message of a run adds, each with its English forms
// for one and for more ("one|other").
inline constexpr char16_t strCharactersReplaced[] =
    u"%d character that the file's code page does not hold was written as \"?\".|"
    u"%d characters that the file's code page does not hold were written as \"?\".";
// Same two-form layout as the text before: the singular form comes before '|', the plural after
// it, and %d is the count in each.
inline constexpr char16_t strCharactersReplacedEbcdic[] =
    u"%d character that the program's EBCDIC table does not hold was written as \"?\" or \".\".|"
    u"%d characters that the program's EBCDIC table does not hold were written as \"?\" or \".\".";
// The plural form is worded for every count above one, so a caller must pick the form by the
// count, not by the text.
inline constexpr char16_t strNumbersCut[] =
    u"%d number did not fit its field: it was written with fewer decimals or digits, or as \"*\" where "
    u"its whole part did not fit.|"
    u"%d numbers did not fit their field: they were written with fewer decimals or digits, or as \"*\" where "
    u"their whole part did not fit.";
// Unlike the file case above, these numbers reached a database column that kept them rounded.
inline constexpr char16_t strNumbersRounded[] =
    u"%d number did not fit its column: the database keeps it rounded.|"
    u"%d numbers did not fit their column: the database keeps them rounded.";
// Each form has one %d; the text names the three things that force double quotes.
inline constexpr char16_t strValuesQuoted[] =
    u"%d value held the separator, a line break or a quote: it was written in double quotes.|"
    u"%d values held the separator, a line break or a quote: they were written in double quotes.";
inline constexpr char16_t strLineBreaksAsBlanks[] =
    u"%d value held a line break, which would have cut its record in two: each break was written as a blank.|"
    u"%d values held line breaks, which would have cut their records in two: each break was written as a blank.";
// Covers both texts and pictures, so one count serves both kinds of cut value.
inline constexpr char16_t strValuesCut[] =
    u"%d text or picture was longer than the file holds in a cell: only its beginning was written.|"
    u"%d texts or pictures were longer than the file holds in a cell: only their beginning was written.";
// Shown where a cell clips its text on the page, not where the value itself was shortened.
inline constexpr char16_t strTextsClipped[] =
    u"%d text was wider than its cell: only its beginning shows on the page.|"
    u"%d texts were wider than their cell: only their beginning shows on the page.";
// The count is of date-times whose time of day was dropped because the field holds dates only.
inline constexpr char16_t strTimesDropped[] =
    u"%d date-time was written without its time of day: the field holds dates only.|"
    u"%d date-times were written without their time of day: the field holds dates only.";
// States that only bitmap pictures can be written, and counts the pictures left out.
inline constexpr char16_t strPicturesOmitted[] =
    u"%d picture was left out: only bitmap (BMP) pictures can be written.|"
    u"%d pictures were left out: only bitmap (BMP) pictures can be written.";
// A singular and plural pair kept as two texts, not split by '|'; %s takes one cell or a list of
// cells.
inline constexpr char16_t strPictureOmittedAt[] = u"The picture left out was in cell %s.";
inline constexpr char16_t strPicturesOmittedAt[] = u"The pictures left out were in cells %s.";
// Counts binary values dropped because the file's cells hold only text.
inline constexpr char16_t strBlobsOmitted[] =
    u"%d binary value was left out: a cell of this file holds text, not bytes.|"
    u"%d binary values were left out: a cell of this file holds text, not bytes.";
// The file keeps these values as missing, not as zero.
inline constexpr char16_t strNotNumbersMissing[] =
    u"%d value in a number column was not a number: the file holds it as missing.|"
    u"%d values in number columns were not numbers: the file holds them as missing.";
// Counts NaN and infinite values, which were written as nulls.
inline constexpr char16_t strNumbersNotFinite[] =
    u"%d number was NaN or infinite, which the file has no number for: it was written as a null.|"
    u"%d numbers were NaN or infinite, which the file has no number for: they were written as nulls.";
// Two %d in each form: first how many columns were left out, then how many columns the file holds.
inline constexpr char16_t strColumnsOmitted[] =
    u"%d column was left out: the file holds only %d columns.|"
    u"%d columns were left out: the file holds only %d columns.";
// Texts outside the numbered table.
inline constexpr char16_t strRowsMovedDuringRun[] =
    u"The rows being exported were moved or changed while the export ran (%s); no file was written, as it "
    u"would not hold the rows as they are.";
// A yes-or-no question with no placeholder.
inline constexpr char16_t strExportStart[] = u"Do you want to start the export process?";
// %s takes the existing file's name.
inline constexpr char16_t strFileOverwrite[] = u"%s file exists. To overwrite this file?";
// The editor's question when a run would replace more than the typed file
// (the parts of a split, a page's pictures, a table's memo file): %d files,
// then their names one a line.
inline constexpr char16_t strFilesExist[] =
    u"The export would replace %d files that already exist:\n%s\nDo you want to replace them?";
// Holds only a count, with no list of names.
inline constexpr char16_t strMoreFiles[] = u"and %d more";
// The closing note of a run split into several files: how many, and their names.
inline constexpr char16_t strSplitFilesWritten[] = u"The records went into %d files: %s.";
// A split run that stopped early keeps the parts it finished.
inline constexpr char16_t strSplitFilesKept[] = u"Before the run stopped, the records went into %d files, which are kept: %s.";
// 577 to 583 are the captions and prompt of the specification list and its four buttons.
inline constexpr char16_t strESpecCaption[] = u"Export specification";
inline constexpr char16_t strESpecPrompt[] = u"List of available specifications:";
inline constexpr char16_t strELoad[] = u"Load";
inline constexpr char16_t strESave[] = u"Save";
inline constexpr char16_t strEDelete[] = u"Delete";
inline constexpr char16_t strEClose[] = u"Close";
inline constexpr char16_t strEDeleteSpecPrompt[] = u"Delete import specification %s?";
// The import names texts alike, which is why these sit in the SME namespace.
inline constexpr char16_t strTrue[] = u"True";
inline constexpr char16_t strFalse[] = u"False";
inline constexpr char16_t strField[] = u"Field";
inline constexpr char16_t strTextFieldName[] = u"Text";
// 588 to 592 are category captions grouping the formats.
inline constexpr char16_t strWMEW_Documents[] = u"Documents";
inline constexpr char16_t strWMEW_Databases[] = u"Databases";
inline constexpr char16_t strWMEW_Spreadsheets[] = u"Spreadsheets/Workbooks";
inline constexpr char16_t strWMEW_Web[] = u"WEB publishing";
inline constexpr char16_t strWMEW_Other[] = u"Other";
// %d takes the row limit.
inline constexpr char16_t strSheetRowCountLimit[] = u"MS Excel spreadsheet can not contain more than %d rows";
// %s takes the rejected file name.
inline constexpr char16_t strFileNameNotValid[] = u"File name %s is not valid.";
// An appended file must stay in one encoding and keep its shape.
inline constexpr char16_t strMergeEncoding[] =
    u"Rows cannot be added to %s: it is written in %s, which this export does not write.";
// Three %s: the file, the element that holds its records, then the element this export writes; the
// angle brackets are in the text, so bare names go in.
inline constexpr char16_t strMergeOtherRoot[] =
    u"Rows cannot be added to %s: its records element is <%s>, where this export writes <%s>.";
// A table target that writes only new tables, asked to merge: the file.
inline constexpr char16_t strMergeNotWritten[] =
    u"This export writes a new table and cannot merge rows into %s: clear the option \"Merge existing file\" "
    u"(soMergeData) to write the table anew.";
// %s takes the file; the text states the end-tag rule an appended file must meet.
inline constexpr char16_t strMergeNoEndTag[] =
    u"Rows cannot be added to %s: it does not end with the end tag of an element that holds the records.";
// The closing text of a run into a database table: the table, then the
// data source without its secrets.
// Rows into a table whose columns are not all named as the exported ones:
// the table, then each exported column with the table's column it filled.
inline constexpr char16_t strColumnsByPlace[] =
    u"Not every exported column is a column of the table %s, so the columns were filled in their order: %s.";
// Two %s: the exported column, then the table column it filled; the results are joined into the
// list that strColumnsByPlace takes as its second %s.
inline constexpr char16_t strColumnFilled[] = u"%s into %s";
// Two %s: the table, then the data source with its secrets removed.
inline constexpr char16_t strTableExported[] = u"The rows were exported to the table %s of %s.";

}  // namespace SME
