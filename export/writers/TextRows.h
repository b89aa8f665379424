// The data rows of a delimited text export made straight from the dataset's
// records, without moving its cursor: a row is built as bytes while every
// text in it is ASCII (the common case, the same bytes in UTF-8 and every
// ANSI code page), else as UTF-16 and encoded the way the writer encodes any
// row. Blocks of rows are made on several threads and written in order.
#pragma once

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "export/writers/CellReader.h"

// Every occurrence of the qualifier doubled, and the qualifier around it all.
template <class Text, class View>
void AppendQualified(Text& out, View text, View qualifier) {
  out.append(qualifier);
  size_t from = 0;
  for (size_t at = text.find(qualifier); at != View::npos; at = text.find(qualifier, from)) {
    out.append(text.substr(from, at + qualifier.size() - from));
    out.append(qualifier);
    from = at + qualifier.size();
  }
  out.append(text.substr(from));
  out.append(qualifier);
}

// The texts that make a value need a qualifier where none is chosen (the
// separator, line breaks, the quote), asked of every value: a table of the
// ASCII characters where each text is one of them, as they nearly always
// are, else a search for each text.
class TRowBreakers {
 public:
  TRowBreakers() = default;
  TRowBreakers(const std::vector<String>& texts);
  // Whether a value made only of the alphabet's characters may hold one of
  // the texts (true for a text that is not a single ASCII character).
  bool MayBeIn(StringView alphabet) const;
  // Whether the value holds one of the texts.
  template <class View>
  bool In(View value) const {
    if (FTexts.empty()) return false;
    if (FTable) {
      size_t i = 0;
#if defined(__SSE2__)
      // Bytes go sixteen at a time against each of the few characters; the
      // last sixteen may overlap bytes already seen, and a value of 8 to 15
      // bytes is its first eight and its last eight.
      if constexpr (sizeof(typename View::value_type) == 1) {
        const size_t n = value.size();
        if (FChunked && n >= 8) {
          const char* at = reinterpret_cast<const char*>(value.data());
          if (n < 16)
            return Hit(_mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(at)),
                                          _mm_loadl_epi64(reinterpret_cast<const __m128i*>(at + n - 8))));
          for (; i + 16 <= n; i += 16)
            if (Hit(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + i)))) return true;
          return i < n && Hit(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + n - 16)));
        }
      }
#endif
      for (; i < value.size(); ++i) {
        const auto c = static_cast<std::make_unsigned_t<typename View::value_type>>(value[i]);
        if (c < 128 && FAscii[c]) return true;
      }
      return false;
    }
    for (const String& text : FTexts)
      if (Contains(value, text)) return true;
    return false;
  }

 private:
  template <class View>
  static bool Contains(View value, const String& text) {
    if (text.size() > value.size()) return false;
    for (size_t at = 0; at + text.size() <= value.size(); ++at) {
      size_t k = 0;
      while (k < text.size() && static_cast<char16_t>(static_cast<std::make_unsigned_t<typename View::value_type>>(
                                     value[at + k])) == text[k])
        ++k;
      if (k == text.size()) return true;
    }
    return false;
  }
#if defined(__SSE2__)
  bool Hit(__m128i chunk) const {
    __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, FChars[0]), _mm_cmpeq_epi8(chunk, FChars[1])),
                               _mm_or_si128(_mm_cmpeq_epi8(chunk, FChars[2]), _mm_cmpeq_epi8(chunk, FChars[3])));
    for (size_t k = 4; k < FCharCount; ++k) hit = _mm_or_si128(hit, _mm_cmpeq_epi8(chunk, FChars[k]));
    return _mm_movemask_epi8(hit) != 0;
  }
#endif
  std::vector<String> FTexts;
  bool FTable = false;
  bool FAscii[128] = {};
#if defined(__SSE2__)
  // Each character of the table in every byte, where they are few; the
  // first repeated up to four.
  __m128i FChars[8];
  size_t FCharCount = 0;
  bool FChunked = false;
#endif
};

// Bytes appended at a pointer into a buffer grown ahead of them, so that a
// short append is a compare and a copy. The buffer is kept when cleared.
class TByteSink {
 public:
  size_t size() const { return static_cast<size_t>(FPos - FBegin); }
  char* data() { return FBegin; }
  std::string_view View() const { return {FBegin, size()}; }
  void clear() { FPos = FBegin; }
  // Room for n more bytes, to be written at the pointer returned.
  char* Extend(size_t n) {
    if (static_cast<size_t>(FEnd - FPos) < n) Grow(n);
    char* at = FPos;
    FPos += n;
    return at;
  }
  // Shorter, or longer by bytes still to be written.
  void resize(size_t n) {
    if (n <= size())
      FPos = FBegin + n;
    else
      Extend(n - size());
  }
  void append(const char* bytes, size_t n) {
    if (n > 0) std::memcpy(Extend(n), bytes, n);
  }
  void append(std::string_view bytes) { append(bytes.data(), bytes.size()); }
  void push_back(char c) { *Extend(1) = c; }

 private:
  void Grow(size_t n);
  std::unique_ptr<char[]> FBuffer;
  char* FBegin = nullptr;
  char* FPos = nullptr;
  char* FEnd = nullptr;
};

// What the writer decided for the rows of its run.
struct TTextRowLayout {
  // The texts as written (in the file's character set), and whether a
  // separator and a qualifier are written at all.
  String Separator, Qualifier, RecordSeparator;
  bool HasSeparator = false;
  // The separator setting a number's text is searched for.
  String SeparatorSetting;
  // Without a qualifier: the qualifier a value that would break its row is
  // put in (qIfNeeded), and what makes a value need it.
  String NeededQualifier;
  TRowBreakers Breakers;
  // A separator follows every cell but the last of this many.
  Integer ColumnCount = 0;
  // The bytes of a row that is not all ASCII (the writer's own encoding).
  std::function<void(StringView row, std::string& bytes)> Encode;
  // UTF-16 output: an ASCII row's bytes are widened.
  bool Wide = false;
};

struct TTextRowColumn {
  TField* Field = nullptr;
  TCellReader::TReadKind Kind = TCellReader::rkNone;
  // Qualified never, always, when the text holds the separator (numbers),
  // or, where no qualifier is chosen, when it holds one of the layout's
  // Breakers (in its NeededQualifier).
  enum TQuote : Byte { qNever, qAlways, qIfSeparator, qIfNeeded } Quote = qNever;
};

// Makes rows; one per thread.
class TTextRowMaker {
 public:
  TTextRowMaker(const TTextRowLayout& layout, const std::vector<TTextRowColumn>& columns, TDataSet& dataSet);
  ~TTextRowMaker();
  // Appends the bytes of the record's row, its record separator included.
  void AppendRow(const void* record, TByteSink& out);
  // The values qualified because they needed it (qIfNeeded) since the last
  // call.
  Integer TakeNeededQualifiers() { return std::exchange(FNeededQualifiers, 0); }

 private:
  // The row as bytes; false (out as it was) at the first text beyond ASCII.
  bool AppendAsciiRow(const void* record, TByteSink& out);
  // The cell's text as ASCII bytes; false when it is not all ASCII.
  bool AppendAsciiCell(size_t column, const void* record, TByteSink& out);
  void AppendWideCell(size_t column, const void* record, String& out);
  void ViewCell(const TTextRowColumn& column, const void* record, TDataSet::TFieldDataView& view);
  // Raises the error of a column whose value cannot be read.
  [[noreturn, gnu::noinline]] void CannotRead(const TTextRowColumn& column);
  // The memo's bytes into FMemo.
  void ReadMemo(const TTextRowColumn& column, const void* record);

  const TTextRowLayout& FLayout;
  const std::vector<TTextRowColumn>& FColumns;
  TDataSet& FDataSet;
  bool FAsciiMarkup;  // separator, qualifier and record separator all ASCII
  std::string FSeparator, FQualifier, FRecordSeparator, FSeparatorSetting, FNeededQualifier;
  Integer FNeededQualifiers = 0;
  TCellReader FReader;
  TCellValue FCell;
  String FWide, FWideCell;
  std::string FCellBytes, FEncoded, FMemo;
  String FWideMemo;
  // The text of recent values by their stored bytes, per column of dates
  // or booleans: such a column repeats far fewer texts than it has rows.
  class TValueTexts;
  std::vector<std::unique_ptr<TValueTexts>> FValueTexts;
  // The cell's text from the column's table, made by the formatter when
  // the value is not there; false when the text is not all ASCII.
  bool AppendValueText(size_t column, const TDataSet::TFieldDataView& view, TByteSink& out);
};

// Makes the rows of the records on up to `threads` threads (1: on this one)
// and hands them to `write` in order, a block of rows at a time, with the
// number of rows and the characters the encoding replaced; `write` returns
// false to stop. An error on any thread stops the run and is raised here.
// `quoted` counts the values qualified because they needed it.
struct TTextRowCounts {
  Integer Rows = 0;
  Integer Replaced = 0;
  Integer Quoted = 0;
};
void MakeTextRows(const std::vector<const void*>& records, unsigned threads,
                  const std::function<std::unique_ptr<TTextRowMaker>()>& makeMaker,
                  const std::function<bool(std::string_view bytes, const TTextRowCounts& counts)>& write);

// The processors this process may run on, at most 8.
unsigned TextRowThreads();
