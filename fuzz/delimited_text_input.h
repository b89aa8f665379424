// The delimited-text import of the dataset exchange over arbitrary bytes:
// shared by the fuzz target and the corpus test. Returns a fault found
// ("" when none): every line is either appended or counted as skipped.
#pragma once

#include <string>
#include <string_view>

#include "component/ksdatabase/dbFunctions.h"
#include "component/ksdatabase/ksVirtualTable.h"
#include "platform/rtl/Exceptions.h"

inline std::string CheckDelimitedTextInput(std::string_view bytes) {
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
