// One fuzz input: the bytes are an XML rowset document loaded into a
// virtual table. A clear error (Exception) is a correct outcome; anything
// else escapes and counts as a fault. A document that loads gives the same
// table whether its rows go straight into the store or through the
// dataset's Append and Post (as they do when a row event watches them). A
// document that loads is written as XML and read and written twice more:
// the last two documents must be the same bytes (a loaded table writes what
// it holds). The fuzz target and the corpus replay test share this path.
#pragma once

#include <string>
#include <string_view>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "table/VirtualTable.h"

inline std::string SavedAsXml(TVirtualTable& table) {
  TMemoryStream out;
  table.SaveToXML(out);
  return std::string(out.Bytes().begin(), out.Bytes().end());
}

// The document written by a table that loaded text.
inline std::string Reloaded(const std::string& text) {
  TMemoryStream input;
  input.WriteBuffer(text.data(), static_cast<Int64>(text.size()));
  TVirtualTable table;
  table.LoadFromStream(input, true, true);
  return SavedAsXml(table);
}

// What a loaded table holds: written as XML with its count of records, or
// why it cannot be written.
inline std::string Held(TVirtualTable& table) {
  try {
    return SavedAsXml(table) + " records=" + std::to_string(table.RecordCount());
  } catch (const Exception& e) {
    return "not written: " + StringToUtf8(e.Message());
  }
}

// What loading the bytes gives when a row event watches the table, so that
// its rows go through the dataset: what the table holds, or the refusal.
inline std::string LoadedRowByRow(std::string_view data) {
  TMemoryStream input;
  input.WriteBuffer(data.data(), static_cast<Int64>(data.size()));
  TVirtualTable table;
  table.AfterPost = [](TDataSet*) {};
  try {
    table.LoadFromStream(input, true, true);
  } catch (const Exception& e) {
    return "refused: " + StringToUtf8(e.Message());
  }
  return Held(table);
}

// "" when the input is handled soundly, else what went wrong.
inline std::string CheckXmlRowsetInput(std::string_view data) {
  TMemoryStream input;
  input.WriteBuffer(data.data(), static_cast<Int64>(data.size()));
  TVirtualTable table;
  try {
    table.LoadFromStream(input, true, true);
  } catch (const Exception&) {
    // Refusals come from the dataset's road alone (a row it must refuse
    // is handed to it), so a refused document is not read again.
    return "";
  }
  if (Held(table) != LoadedRowByRow(data))
    return "the rows read otherwise straight into the store than through the dataset";
  try {
    TMemoryStream vtd;  // the editor saves what it opened as VTD
    table.SaveToStream(vtd, true, true);
  } catch (const Exception&) {
  }
  std::string first;
  try {
    first = SavedAsXml(table);
  } catch (const Exception&) {
    return "";  // values a document may hold but the writer refuses
  }
  // Some types are written as a wider one ("extended" as "float"), so the
  // first round may change the schema; after it the document must settle.
  const std::string second = Reloaded(first);
  return Reloaded(second) == second ? "" : "a loaded table saves differently the second time";
}
