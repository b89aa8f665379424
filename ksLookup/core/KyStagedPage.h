// A page of a result's rows as the open (its first rows) or the fetch
// thread (each page after them) reads them from the cursor:
// each value kept by its kind in flat runs (numbers in the cell, texts and
// bytes in one buffer each, decimals in their own list), with no value
// object per value. The main thread hands its rows on to the table's row
// sink; clearing keeps the storage, so a page reused for the next one
// allocates nothing once it has grown.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/odbc/Odbc.h"

class TKyStagedPage final : public TOdbcRowSink {
 public:
  // Forgets the rows, keeping the storage.
  void Clear();
  // The rows staged whole (a row the reader left unfinished, as a failing
  // fetch may, is not one of them).
  size_t RowCount() const { return FRowEnds.size(); }
  // Hands rows [first, first + count) to sink, value by value in the order
  // they came.
  void Replay(TOdbcRowSink& sink, size_t first, size_t count) const;

  // A row left unfinished before this one is dropped.
  void BeginRow() override { FCells.resize(FRowEnds.empty() ? 0 : FRowEnds.back()); }
  void PutNull(size_t column) override;
  void PutInteger(size_t column, Int64 value) override;
  void PutReal(size_t column, double value) override;
  void PutDateTime(size_t column, TDateTime value) override;
  void PutDecimal(size_t column, const TBcd& value) override;
  void PutText(size_t column, StringView value) override;
  bool PutAscii(size_t column, std::string_view value) override;
  void PutBytes(size_t column, const Byte* data, size_t count) override;
  void EndRow() override { FRowEnds.push_back(FCells.size()); }

 private:
  enum class TKind : std::uint8_t { Null, Integer, Real, DateTime, Decimal, Text, Ascii, Bytes };
  struct TCell {
    size_t Column = 0;
    TKind Kind = TKind::Null;
    // Integer: the value; Real and DateTime: the double's bits.
    Int64 Value = 0;
    // Text: in FText; Ascii and Bytes: in FBytes; Decimal: index in FDecimals.
    size_t Offset = 0;
    size_t Length = 0;
  };
  void PutRun(size_t column, TKind kind, const char* data, size_t count);
  void PutDouble(size_t column, TKind kind, double value);

  std::vector<TCell> FCells;
  std::vector<size_t> FRowEnds;  // per row: the end of its cells
  std::vector<char16_t> FText;
  std::vector<char> FBytes;
  std::vector<TBcd> FDecimals;
};
