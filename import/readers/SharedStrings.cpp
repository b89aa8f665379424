/*
 * Keeps a table of strings in two flat arrays. FBytes holds the characters back to back: one byte
 * each when every unit is below 0x100, two otherwise. In FStarts, entry i is string i's start and
 * entry i + 1 its end, with kWide set on the start of a two-byte string. Add, AppendToLast and
 * RemoveLast keep this layout at the table's end, and TextInto and Contains read a string back
 * from its pair of offsets. TBulkArray grows both arrays by copying into a larger heap or huge
 * buffer.
 */
#include "import/readers/SharedStrings.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string_view>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"

namespace {

// From this size on an array moves to a huge buffer: below it the few small
// pages it touches cost less than one huge page.
constexpr size_t kHugeFrom = size_t{256} << 10;

}  // namespace

template <class T>
void TSharedStrings::TBulkArray<T>::Reserve(size_t capacity) {
  // Only grows. The contents are copied before the moves below release the old buffer, since FData
  // still points into it.
  if (capacity <= FCapacity) return;
  // Keeps capacity * sizeof(T) from overflowing, with a factor of two to spare.
  if (capacity > std::numeric_limits<size_t>::max() / (2 * sizeof(T))) throw EOutOfMemory(RtlMessages::SOutOfMemory);
  std::unique_ptr<T[]> heap;
  THugeBuffer huge;
  T* data;
  if (capacity * sizeof(T) >= kHugeFrom) {
    huge = AllocHugeBuffer(capacity * sizeof(T));
    data = static_cast<T*>(huge.get());
  } else {
    // Left uninitialised; the memcpy fills only the first FSize elements.
    heap = std::make_unique_for_overwrite<T[]>(capacity);
    data = heap.get();
  }
  if (FSize != 0) std::memcpy(data, FData, FSize * sizeof(T));
  FHeap = std::move(heap);
  FHuge = std::move(huge);
  FData = data;
  FCapacity = capacity;
}

void TSharedStrings::clear() {
  FBytes.Clear();
  FStarts.Clear();
}

void TSharedStrings::Reserve(size_t count, size_t bytes) {
  // One offset more than strings, since each string's end is the next one's start.
  FStarts.Reserve(count + 1);
  FBytes.Reserve(bytes);
}

String TSharedStrings::Text(size_t index) const {
  String text;
  TextInto(index, text);
  return text;
}

bool TSharedStrings::TextInto(size_t index, String& text) const {
  const uint32_t* starts = FStarts.Data();
  const uint32_t start = starts[index] & kOffset;
  const size_t bytes = (starts[index + 1] & kOffset) - start;
  const Byte* stored = FBytes.Data() + start;
  if ((starts[index] & kWide) == 0) {
    // Widened in place: assigning from byte iterators would build a
    // temporary text first.
    text.resize(bytes);
    char16_t* out = text.data();
    // The ASCII run that starts most texts is widened many bytes a step.
    size_t i = AsciiToUnits(std::string_view(reinterpret_cast<const char*>(stored), bytes), out);
    for (; i < bytes; ++i) out[i] = stored[i];
    // Tells whether the text holds a line break; e.g. "ab\nc" gives true.
    return bytes != 0 && std::memchr(stored, '\n', bytes) != nullptr;
  }
  text.resize(bytes / sizeof(char16_t));
  if (bytes != 0) std::memcpy(text.data(), stored, bytes);
  return text.find(u'\n') != String::npos;
}

bool TSharedStrings::Contains(size_t index, char16_t c) const {
  const uint32_t* starts = FStarts.Data();
  const uint32_t start = starts[index] & kOffset;
  const size_t bytes = (starts[index + 1] & kOffset) - start;
  const Byte* text = FBytes.Data() + start;
  // A narrow string holds no unit of 0x100 or above, so such a c is never found in it.
  if ((starts[index] & kWide) == 0) return c < 0x100 && bytes != 0 && std::memchr(text, c, bytes) != nullptr;
  for (size_t i = 0; i + 1 < bytes; i += sizeof(char16_t)) {
    char16_t unit;
    std::memcpy(&unit, text + i, sizeof unit);
    if (unit == c) return true;
  }
  return false;
}

Byte* TSharedStrings::AppendBytes(size_t bytes, bool wide) {
  // The offsets are 31-bit: a table never holds 2 GiB of text.
  if (bytes > kOffset - FBytes.Size()) throw EOutOfMemory(RtlMessages::SOutOfMemory);
  // The first string also writes the table's opening offset 0.
  if (FStarts.Size() == 0) *FStarts.Extend(1) = 0;
  // The flag goes on the entry that becomes this string's start, which was the previous end.
  if (wide) FStarts.Data()[FStarts.Size() - 1] |= kWide;
  Byte* text = FBytes.Extend(bytes);
  *FStarts.Extend(1) = static_cast<uint32_t>(FBytes.Size());
  return text;
}

Byte* TSharedStrings::AppendNarrow(size_t chars) { return AppendBytes(chars, false); }

namespace {

bool IsNarrow(StringView text) {
  return std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x100; });
}

}  // namespace

void TSharedStrings::Add(StringView text) {
  if (IsNarrow(text)) {
    Byte* to = AppendNarrow(text.size());
    // E.g. "café" takes 4 bytes, while a single unit such as U+20AC makes the whole string wide.
    for (const char16_t c : text) *to++ = static_cast<Byte>(c);
  } else {
    Byte* to = AppendBytes(text.size() * sizeof(char16_t), true);
    std::memcpy(to, text.data(), text.size() * sizeof(char16_t));
  }
}

void TSharedStrings::RemoveLast() {
  if (empty()) return;
  uint32_t* starts = FStarts.Data();
  const size_t last = size() - 1;
  FBytes.Shrink((starts[last + 1] & kOffset) - (starts[last] & kOffset));
  // The removed string's start becomes the table's end again, so its wide flag is cleared.
  starts[last] &= kOffset;
  FStarts.Shrink(1);
}

void TSharedStrings::AppendToLast(StringView text) {
  if (empty()) {
    Add(text);
    return;
  }
  const size_t last = size() - 1;
  const bool wide = (FStarts.Data()[last] & kWide) != 0;
  if (!wide && !IsNarrow(text)) {
    // The run needs two bytes a character: the string is made anew so.
    const String joined = Text(last) + String(text);
    RemoveLast();
    Add(joined);
    return;
  }
  const size_t bytes = wide ? text.size() * sizeof(char16_t) : text.size();
  if (bytes > kOffset - FBytes.Size()) throw EOutOfMemory(RtlMessages::SOutOfMemory);
  Byte* to = FBytes.Extend(bytes);
  if (wide) {
    if (bytes != 0) std::memcpy(to, text.data(), bytes);
  } else {
    for (const char16_t c : text) *to++ = static_cast<Byte>(c);
  }
  // Only the end offset moves; the start entry keeps its flag.
  FStarts.Data()[FStarts.Size() - 1] = static_cast<uint32_t>(FBytes.Size());
}
