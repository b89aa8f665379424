#include "component/ksdatabase/DBFEventHelper.h"

#include <algorithm>
#include <cmath>

#include "component/ksdatabase/dbFunctions.h"
#include "component/ksdatabase/dbFunctionsReport.h"
#include "export/ExportColumns.h"
#include "export/writers/ExportToDBF.h"
#include "import/ImportColumns.h"
#include "import/ImportComponent.h"
#include "import/readers/DBF.h"
#include "import/readers/ImportFromCell.h"
#include "import/readers/ImportFromDBF.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/db/FieldDefs.h"
#include "platform/db/Fields.h"
#include "platform/rtl/Bcd.h"
#include "platform/rtl/DateTimeUtils.h"
#include "platform/rtl/Strings.h"

// The dBase exchange both ways. The import's names are opened here; the
// export's are qualified (SME::...).
using namespace SMI;

namespace {

// The widest numeric column dBase IV holds.
constexpr Integer kNumberWidth = 20;

// Decimals that keep about 15 significant digits of the largest value of a
// float field and still fit the column (sign, digits, point, decimals).
Integer FloatDecimals(TDataSet* dataset, TField* field) {
  double largest = 0;
  for (dataset->First(); !dataset->Eof(); dataset->Next())
    if (!field->IsNull() && std::isfinite(field->AsFloat())) largest = std::max(largest, std::fabs(field->AsFloat()));
  const Integer intDigits = largest < 1 ? 1 : static_cast<Integer>(std::floor(std::log10(largest))) + 1;
  return std::clamp<Integer>(15 - intDigits, 0, kNumberWidth - 2 - intDigits);
}

bool IsDecimalType(TFieldType type) { return type == ftFMTBcd || type == ftBCD; }

// A decimal column's digits and decimals: its precision and scale.
void DecimalShape(TField* field, Integer& precision, Integer& scale) {
  scale = std::max<Integer>(field->Size(), 0);
  precision = 0;
  if (const auto* fmt = dynamic_cast<const TFMTBCDField*>(field)) precision = fmt->Precision();
  if (const auto* bcd = dynamic_cast<const TBCDField*>(field)) precision = bcd->Precision();
  // A driver that reports no precision: as many digits as a currency holds.
  if (precision <= 0) precision = 19;
  precision = std::max(precision, scale + 1);
}

// The characters a decimal value takes in a column with `decimals`
// decimals: sign, whole digits (at least one), point and decimals.
Integer DecimalLength(const TBcd& value, Integer decimals) {
  const String text = BcdToStr(value, u'.');
  const bool negative = !text.empty() && text[0] == u'-';
  const size_t start = text.find_first_not_of(u"-0");
  const size_t point = text.find(u'.');
  Integer whole = 1;
  if (start != String::npos && text[start] != u'.')
    whole = static_cast<Integer>((point == String::npos ? text.size() : point) - start);
  return (negative ? 1 : 0) + whole + (decimals > 0 ? 1 + decimals : 0);
}

// The values of a column that a dBase file cannot give back as they are,
// counted by what becomes of them.
struct TDbfLosses {
  int TimesOfDay = 0;   // a date-time's time: a dBase date holds the day only
  int EarlyDates = 0;   // before 1001: the reader takes such a date for none
  int EmptyMemos = 0;   // '' (or blanks): no memo, which reads back as null
  int EmptyTexts = 0;   // '' (or blanks) in a character column: blanks, read back as null
  int Unheld = 0;       // texts with characters the file's code page lacks
  int Cut = 0;          // texts longer than their character column
};

// width: the characters the writer gives a character column.
TDbfLosses CountDbfLosses(TDataSet* dataset, TField* field, size_t width) {
  TDbfLosses losses;
  const TFieldType type = field->DataType();
  const bool dates = type == ftDate || type == ftDateTime || type == ftTimeStamp;
  const bool shortText = type == ftString || type == ftWideString || type == ftFixedChar || type == ftFixedWideChar;
  // A text column named BMP is written as a memo.
  const bool memo = type == ftMemo || type == ftWideMemo || type == ftFmtMemo || (shortText && field->FieldName() == u"BMP");
  const bool text = memo || shortText;
  if (!dates && !text) return losses;
  const int codePage = AnsiCodePage();
  for (dataset->First(); !dataset->Eof(); dataset->Next()) {
    if (field->IsNull()) continue;
    if (dates) {
      const TDateTime value = field->AsDateTime();
      if (type != ftDate && value != std::floor(value)) ++losses.TimesOfDay;
      Word year, month, day;
      DecodeDate(value, year, month, day);
      if (year <= 1000) ++losses.EarlyDates;
      continue;
    }
    const String value = field->AsString();
    if (Trim(value).empty()) ++(memo ? losses.EmptyMemos : losses.EmptyTexts);
    if (!memo && Utf16LengthAsAnsi(value) > width) ++losses.Cut;
    if (FirstCharNotInCodePage(value, codePage) != String::npos) ++losses.Unheld;
  }
  return losses;
}

// "Column X: 1 value ..." / "Column X: 3 values ..."
void ReportLoss(const TField* field, int count, StringView one, StringView many) {
  if (count > 0)
    AddExchangeReport(u"Column " + field->FieldName() + u": " + IntToStr(count) + String(count == 1 ? one : many));
}

}  // namespace

bool TdbFunctions::ExportDatasetToDBF(TDataSet* dataset, const String& fileName) {
  SetExchangeReport(String());
  // The writer saves the table and its memo file each through a temporary
  // file beside it, renamed over the old one (a symbolic link's target)
  // only when the run ends well, memo first; a killed run leaves
  // temporaries that the next save beside them removes.
  TRODirezaToDBF writer;
  writer.FileName = fileName;
  writer.DBFVersion = SME::dBase4;
  writer.ColumnSource = SME::csDataSet;
  writer.SetDataSet(dataset);
  writer.Options &= static_cast<TSMOptions>(~OptionBit(SME::soShowMessage));
  writer.AnimatedStatus = false;
  writer.Columns.Clear();
  for (TField* field : dataset->Fields()) {
    TSMEColumn& column = writer.Columns.Add();
    column.FieldName = field->FieldName();
    column.Title.Caption = field->DisplayName();
    column.Alignment = field->Alignment();
    column.Width = field->Size();
    if (field->DataType() == ftFloat) {
      column.Width = kNumberWidth;
      column.Precision = FloatDecimals(dataset, field);
    } else if (IsDecimalType(field->DataType())) {
      // A decimal's width from its precision and scale (sign and point
      // included), capped at what dBase holds; a value wider than that is
      // counted and named, as the file shows it as stars.
      Integer precision, scale;
      DecimalShape(field, precision, scale);
      const Integer decimals = std::min(scale, kNumberWidth - 3);
      const Integer width = std::min(precision + 1 + (decimals > 0 ? 1 : 0), kNumberWidth);
      column.Width = width;
      column.Precision = decimals;
      int wide = 0;
      for (dataset->First(); !dataset->Eof(); dataset->Next())
        if (!field->IsNull() && DecimalLength(field->AsBCD(), decimals) > width) ++wide;
      if (wide > 0)
        AddExchangeReport(u"Column " + field->FieldName() + u": " + IntToStr(wide) +
                          (wide == 1 ? u" value does" : u" values do") + u" not fit N(" + IntToStr(width) + u"," +
                          IntToStr(decimals) + u") and " + (wide == 1 ? u"is" : u"are") + u" written as stars");
    }
    // The width the writer gives a character column.
    const Integer textWidth = std::min<Integer>(field->Size() == 0 ? 10 : field->Size(), 255);
    const TDbfLosses losses = CountDbfLosses(dataset, field, static_cast<size_t>(textWidth));
    ReportLoss(field, losses.TimesOfDay, u" value loses its time of day, which a dBase date does not hold",
               u" values lose their time of day, which a dBase date does not hold");
    ReportLoss(field, losses.EarlyDates, u" date before the year 1001 is read back as null",
               u" dates before the year 1001 are read back as null");
    ReportLoss(field, losses.EmptyMemos, u" empty memo is written as no memo and read back as null",
               u" empty memos are written as no memo and read back as null");
    ReportLoss(field, losses.EmptyTexts, u" empty text is written as blanks and read back as null",
               u" empty texts are written as blanks and read back as null");
    ReportLoss(field, losses.Unheld,
               u" value holds characters that the file's code page does not hold, written as \"?\"",
               u" values hold characters that the file's code page does not hold, written as \"?\"");
    const String widthText = IntToStr(Int64{textWidth});
    ReportLoss(field, losses.Cut, u" value is longer than the column's " + widthText + u" characters and is cut",
               u" values are longer than the column's " + widthText + u" characters and are cut");
    column.DataType = field->FieldName() == u"BMP" ? SME::ctMEMO : GetValueType(field->DataType(), field->Value(), false);
    column.ColumnKind = ckField;
  }
  try {
    writer.Execute();
  } catch (const std::exception&) {
    SetExchangeReport(ExceptionMessage(std::current_exception()));
    throw;
  }
  if (writer.Statistic.Result != SME::erCompleted) {
    SetExchangeReport(u"The export of '" + fileName + u"' did not complete");
    return false;
  }
  return FileExists(fileName);
}

namespace {

// The table's field of that name; nullptr when the source is no dBase table.
const TDBFField* TableField(TComponent* import, const String& name) {
  const auto* cells = dynamic_cast<const TRADerevuFromCell*>(import);
  const auto* table = cells != nullptr ? dynamic_cast<const TDBF*>(cells->WorkBook()) : nullptr;
  if (table == nullptr) return nullptr;
  for (const TDBFField& field : table->Fields())
    if (SameText(field.FieldName, name)) return &field;
  return nullptr;
}

}  // namespace

void TDBFEventHelper::DoCreateStructure(TComponent* sender, TSMIColumns& columns) {
  if (FDataSet->FieldDefs().Count() == 0) {
    if (FDataSet->Active()) FDataSet->Close();
    for (int i = 0; i < columns.Count(); ++i) {
      const TSMIColumn& column = columns[i];
      const Integer size = column.Size == 0 ? 30 : column.Size;
      const String name = column.FieldName.empty() ? u"Field" + IntToStr(i) : column.FieldName;
      TFieldDefs& defs = FDataSet->FieldDefs();
      // A dBase number is a decimal written out: a decimal field of its
      // width and decimals holds every digit, where a double keeps fifteen.
      if (const TDBFField* field = TableField(sender, column.FieldName);
          field != nullptr && (field->FieldType == 'N' || field->FieldType == 'F') && field->Length > 0) {
        const Integer precision = std::min<Integer>(field->Length, MaxFMTBcdDigits);
        defs.Add(name, ftFMTBcd, std::min<Integer>({field->Decimals, precision, MaxFMTBcdScale}))
            ->SetPrecision(precision);
        continue;
      }
      switch (column.DataType) {
        case itString: defs.Add(name, ftWideString, size); break;
        case itInteger: defs.Add(name, ftInteger); break;
        case itFloat: defs.Add(name, ftFloat); break;
        case itDateTime: defs.Add(name, ftDateTime); break;
        case itDate: defs.Add(name, ftDate); break;
        case itTime: defs.Add(name, ftTime); break;
        case itBoolean: defs.Add(name, ftBoolean); break;
        // Memo and binary columns keep their whole contents.
        case itMEMO: defs.Add(name, ftWideMemo); break;
        case itBLOB:
        case itGraphic: defs.Add(name, ftBlob); break;
        default: defs.Add(name, ftWideString, size); break;
      }
    }
  }
  FDataSet->Open();
  auto* import = dynamic_cast<TRADerevuBaseComponent*>(sender);
  if (import == nullptr) return;
  import->Mappings().Clear();
  import->Columns2Mapping();
}

bool TdbFunctions::ImportDatasetFromDBF(TDataSet* dataset, const String& fileName) {
  SetExchangeReport(String());
  TDBFEventHelper helper(dataset);
  TRADerevuFromDBF source;
  source.SetOptions(0);  // failures are raised to the caller, not shown
  source.SetAnimatedStatus(false);
  source.SetRowFirst(1);
  source.SetSourceFileName(fileName);
  source.SetDataSet(dataset);
  source.OnCreateStructure = [&helper](TComponent* sender, TSMIColumns& columns) {
    helper.DoCreateStructure(sender, columns);
  };
  // A row the dataset refuses is left out and the run goes on; which rows
  // and why is told, the first few in the import's own words (the row, the
  // column, the field and the value).
  constexpr int kNamedRows = 10;
  int refused = 0;
  source.OnErrorEvent = [&](TComponent*, const Exception& error, bool& abort) {
    abort = false;
    if (++refused <= kNamedRows) AddExchangeReport(source.RowErrorReason(error));
  };
  bool whole = false;
  try {
    whole = source.Execute();
  } catch (const std::exception&) {
    AddExchangeReport(ExceptionMessage(std::current_exception()));
    throw;
  }
  if (refused > kNamedRows) AddExchangeReport(IntToStr(refused - kNamedRows) + u" more rows left out");
  return whole && refused == 0;
}
