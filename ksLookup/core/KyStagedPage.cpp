/*
 * Stages rows by appending one cell record per value to FCells, with text, byte and decimal
 * payloads appended to side buffers that the cell points into by offset and length. EndRow records
 * the cell count so far, so row r spans cells FRowEnds[r-1] (0 for the first row) up to
 * FRowEnds[r]. Replay walks those spans in order and calls the sink's Put method that matches each
 * cell's kind.
 */
#include "ksLookup/core/KyStagedPage.h"

#include <algorithm>
#include <cstring>

void TKyStagedPage::Clear() {
  FCells.clear();
  FRowEnds.clear();
  FText.clear();
  FBytes.clear();
  FDecimals.clear();
}

void TKyStagedPage::PutNull(size_t column) { FCells.push_back({column, TKind::Null, 0, 0, 0}); }

void TKyStagedPage::PutInteger(size_t column, Int64 value) {
  FCells.push_back({column, TKind::Integer, value, 0, 0});
}

// The double is copied bit for bit into the integer slot with memcpy, which avoids aliasing casts;
// Replay copies it back the same way.
void TKyStagedPage::PutDouble(size_t column, TKind kind, double value) {
  Int64 bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  FCells.push_back({column, kind, bits, 0, 0});
}

void TKyStagedPage::PutReal(size_t column, double value) { PutDouble(column, TKind::Real, value); }

void TKyStagedPage::PutDateTime(size_t column, TDateTime value) { PutDouble(column, TKind::DateTime, value); }

void TKyStagedPage::PutDecimal(size_t column, const TBcd& value) {
  // For a decimal, Offset is an index into FDecimals. It is taken before the push, so it names the
  // entry added next; Replay ignores the Length of 1.
  FCells.push_back({column, TKind::Decimal, 0, FDecimals.size(), 1});
  FDecimals.push_back(value);
}

void TKyStagedPage::PutText(size_t column, StringView value) {
  // Offset is FText's size before the append, so the cell names the chars just added: with 5 chars
  // already staged, a 3-char text gets Offset 5 and Length 3.
  FCells.push_back({column, TKind::Text, 0, FText.size(), value.size()});
  FText.insert(FText.end(), value.begin(), value.end());
}

// Staging always accepts the narrow form; whether the final sink takes it is settled at Replay.
bool TKyStagedPage::PutAscii(size_t column, std::string_view value) {
  PutRun(column, TKind::Ascii, value.data(), value.size());
  return true;
}

void TKyStagedPage::PutBytes(size_t column, const Byte* data, size_t count) {
  PutRun(column, TKind::Bytes, reinterpret_cast<const char*>(data), count);
}

void TKyStagedPage::PutRun(size_t column, TKind kind, const char* data, size_t count) {
  FCells.push_back({column, kind, 0, FBytes.size(), count});
  FBytes.insert(FBytes.end(), data, data + count);
}

void TKyStagedPage::Replay(TOdbcRowSink& sink, size_t first, size_t count) const {
  // A first row past the staged rows hands nothing on, and last is clipped: first 8 and count 10
  // on 12 rows replays rows 8 through 11.
  if (first >= RowCount()) return;
  const size_t last = std::min(RowCount(), first + count);
  // An ASCII text the sink does not take as it is goes to it widened,
  // through one buffer for the whole page.
  String widened;
  for (size_t r = first; r < last; ++r) {
    sink.BeginRow();
    // Row r's cells start where row r-1's ended.
    for (size_t c = r == 0 ? 0 : FRowEnds[r - 1]; c < FRowEnds[r]; ++c) {
      const TCell& cell = FCells[c];
      double real = 0;
      // This is decoded for every cell but only read by Real and DateTime.
      std::memcpy(&real, &cell.Value, sizeof real);
      switch (cell.Kind) {
        case TKind::Null: sink.PutNull(cell.Column); break;
        case TKind::Integer: sink.PutInteger(cell.Column, cell.Value); break;
        case TKind::Real: sink.PutReal(cell.Column, real); break;
        case TKind::DateTime: sink.PutDateTime(cell.Column, real); break;
        case TKind::Decimal: sink.PutDecimal(cell.Column, FDecimals[cell.Offset]); break;
        case TKind::Text: sink.PutText(cell.Column, StringView(FText.data() + cell.Offset, cell.Length)); break;
        case TKind::Ascii: {
          const std::string_view ascii(FBytes.data() + cell.Offset, cell.Length);
          // If the sink declines, each char is widened to one UTF-16 unit, and the String buffer
          // is reused across cells.
          if (sink.PutAscii(cell.Column, ascii)) break;
          widened.assign(ascii.begin(), ascii.end());
          sink.PutText(cell.Column, widened);
          break;
        }
        case TKind::Bytes:
          sink.PutBytes(cell.Column, reinterpret_cast<const Byte*>(FBytes.data() + cell.Offset), cell.Length);
          break;
      }
    }
    sink.EndRow();
  }
}
