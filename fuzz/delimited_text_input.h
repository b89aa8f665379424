// The delimited-text import of the dataset exchange over arbitrary bytes:
// shared by the fuzz target and the corpus test. Returns a fault found
// ("" when none): every line is either appended or counted as skipped.
#pragma once

#include <string>
#include <string_view>

#include "component/ksdatabase/dbFunctions.h"
#include "component/ksdatabase/ksVirtualTable.h"
#include "platform/rtl/Exceptions.h"

// The same bytes imported into a table whose rows go straight into its
// store and into one that appends and posts each (an AfterPost handler
// watches it): both must take the same lines, for the same reasons, and
// hold the same rows.
inline std::string CheckDelimitedRoadsAgree(std::string_view bytes) {
  TksVirtualTable direct, posted;
  for (TksVirtualTable* table : {&direct, &posted}) {
    table->AddField(u"ID", ftInteger);
    table->AddField(u"S", ftSmallint);
    table->AddField(u"NAME", ftWideString, 20);
    table->AddField(u"A", ftString, 8);
    table->AddField(u"AMOUNT", ftFloat);
    table->AddField(u"C", ftCurrency);
    table->AddField(u"D", ftDate);
    table->AddField(u"B", ftBoolean);
    table->AddField(u"M", ftMemo);
    table->AddField(u"BL", ftBlob);
    table->Open();
  }
  posted.AfterPost = [](TDataSet*) {};
  const TTextImportResult a = ImportDelimitedBytes(&direct, bytes, u';');
  const TTextImportResult b = ImportDelimitedBytes(&posted, bytes, u';');
  if (a.Appended != b.Appended || a.SkippedLines != b.SkippedLines || a.FirstSkipReason != b.FirstSkipReason) {
    const auto told = [](const TTextImportResult& r) {
      std::string lines;
      for (const int line : r.SkippedLines) lines += " " + std::to_string(line);
      return std::to_string(r.Appended) + " appended, skipped:" + lines + " (" + StringToUtf8(r.FirstSkipReason) + ")";
    };
    return "the two roads took other lines: straight into the store " + told(a) + "; posted " + told(b);
  }
  if (direct.RecordCount() != a.Appended) return "the appended count differs from the rows in the table";
  posted.First();
  for (direct.First(); !direct.Eof(); direct.Next(), posted.Next())
    if (TdbFunctions::DatasetRowToText(&direct, u';') != TdbFunctions::DatasetRowToText(&posted, u';'))
      return "the two roads hold other rows";
  return "";
}

inline std::string CheckDelimitedTextInput(std::string_view bytes) {
  if (std::string fault = CheckDelimitedRoadsAgree(bytes); !fault.empty()) return fault;
  TksVirtualTable table;
  table.AddField(u"ID", ftInteger);
  table.AddField(u"NAME", ftWideString, 20);
  table.AddField(u"AMOUNT", ftFloat);
  table.AddField(u"D", ftDateTime);
  table.AddField(u"M", ftWideMemo);
  table.AddField(u"B", ftBlob);
  table.Open();
  const TTextImportResult result = ImportDelimitedBytes(&table, bytes, u';');
  if (table.RecordCount() != result.Appended) return "the appended count differs from the rows in the table";
  if (table.ControlsDisabled()) return "controls left disabled";
  for (size_t i = 1; i < result.SkippedLines.size(); ++i)
    if (result.SkippedLines[i] <= result.SkippedLines[i - 1]) return "skipped lines out of order";
  return "";
}
