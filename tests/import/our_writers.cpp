/*
 * Fills a test dataset from CSV rows and drives one of the export writers over it to write a file,
 * reporting whether the run completed. The first CSV row names the fields and every other row
 * becomes one record. Each public function builds its own dataset and writer. Fill must come first
 * because it defines the fields and opens the dataset. Run then binds the dataset, applies the
 * shared writer settings and executes. The Paradox path repeats Run's steps inline and also sets
 * the table type before executing.
 */
#include "tests/import/our_writers.h"

#include "export/writers/ExportToBDE.h"
#include "export/writers/ExportToDBF.h"
#include "export/writers/ExportToHTML.h"
#include "export/writers/ExportToXML.h"
#include "platform/db/Fields.h"
#include "platform/rtl/Strings.h"
#include "tests/db/TestDataSet.h"


namespace {

// The rows in a dataset of wide-string fields (an empty value left null).
void Fill(TTestDataSet& ds, const TCsvRows& csv) {
  // Each header name becomes a wide-string field of size 60; the fields must be defined before
  // Open.
  for (const String& name : csv[0]) ds.FieldDefs().Add(name, ftWideString, 60);
  ds.Open();
  // Row 0 is the header, so records start at row 1.
  for (size_t r = 1; r < csv.size(); ++r) {
    ds.Append();
    for (size_t c = 0; c < csv[r].size(); ++c)
      if (!csv[r][c].empty()) ds.Fields().Fields(static_cast<int>(c))->SetAsString(csv[r][c]);
    ds.Post();
  }
  // Rewinds the dataset so the writer starts from the first record.
  ds.First();
}

bool Run(TRODirezaToCellFile& writer, TTestDataSet& ds, const std::filesystem::path& file) {
  writer.SetDataSet(&ds);
  writer.ColumnSource = SME::csDataSet;
  // Clears only the show-message bit so a run shows no message; the other options are kept.
  writer.Options &= static_cast<SME::TSMOptions>(~SME::OptionBit(SME::soShowMessage));
  writer.AnimatedStatus = false;
  writer.FileName = Utf8ToString(file.string());
  writer.Execute();
  // Success means only that Statistic.Result is erCompleted.
  return writer.Statistic.Result == SME::erCompleted;
}

SME::TCharacterSet CharacterSetOf(TOurCharset charset) {
  switch (charset) {
    case TOurCharset::Ansi: return SME::csANSI_WINDOWS;
    case TOurCharset::Utf8: return SME::csUTF8;
    case TOurCharset::Utf16: return SME::csUnicode;
    case TOurCharset::AsciiDos: return SME::csASCII_MSDOS;
  }
  // Reached only for a value outside the four enumerators.
  return SME::csUTF8;
}

}  // namespace

bool WriteHtmlWithOurWriter(const TCsvRows& csv, const std::filesystem::path& file, TOurCharset charset) {
  TTestDataSet ds;
  Fill(ds, csv);
  TRODirezaToHTML writer;
  writer.CharacterSet = CharacterSetOf(charset);
  return Run(writer, ds, file);
}

bool WriteXmlWithOurWriter(const TCsvRows& csv, const std::filesystem::path& file, int dialect,
                           TOurCharset charset) {
  TTestDataSet ds;
  Fill(ds, csv);
  TRODirezaToXML writer;
  // The dialect number is cast straight to the format type.
  writer.Format = static_cast<TSMEXMLFormat>(dialect);
  writer.CharacterSet = CharacterSetOf(charset);
  return Run(writer, ds, file);
}

bool WriteDbfWithOurWriter(const TCsvRows& csv, const std::filesystem::path& file) {
  TTestDataSet ds;
  Fill(ds, csv);
  TRODirezaToDBF writer;
  return Run(writer, ds, file);
}

bool WriteParadoxWithOurWriter(const TCsvRows& csv, const std::filesystem::path& file) {
  TTestDataSet ds;
  Fill(ds, csv);
  TRODirezaToBDE writer;
  writer.SetDataSet(&ds);
  writer.ColumnSource = SME::csDataSet;
  writer.Options &= static_cast<SME::TSMOptions>(~SME::OptionBit(SME::soShowMessage));
  writer.AnimatedStatus = false;
  // The table type is chosen before Execute, alongside the settings Run applies.
  writer.SetBDETableType(ttParadox);
  writer.FileName = Utf8ToString(file.string());
  writer.Execute();
  return writer.Statistic.Result == SME::erCompleted;
}
