/*
 * Writes and reads the "Destination=Source" lines of a mapping list, and matches a key list
 * against destination names. MappingLine brackets a destination only when it holds "=" or starts
 * with "[", doubling each "]" inside. SplitLine is the one reader behind MappingDestination and
 * MappingSource: both take the same split, so the source always starts just after the
 * destination's own "=". KeyListNames works on an upper-cased copy of both sides, so matching
 * ignores letter case.
 */
#include "import/MappingLines.h"

#include <algorithm>

namespace SMI {

namespace {

// Where the destination's "=" stands, and the destination itself.
size_t SplitLine(StringView line, String* destination) {
  if (line.starts_with(u'[')) {
    String read;
    for (size_t i = 1; i < line.size(); ++i) {
      if (line[i] != u']') {
        read += line[i];
      } else if (i + 1 < line.size() && line[i + 1] == u']') {
        read += u']';
        ++i;
      } else if (i + 1 == line.size() || line[i + 1] == u'=') {
        if (destination != nullptr) *destination = std::move(read);
        return i + 1;
      } else {
        break;  // no bracketed destination: read as an older line
      }
    }
  }
  const size_t equals = line.find(u'=');
  const size_t end = equals == StringView::npos ? line.size() : equals;
  if (destination != nullptr) destination->assign(line.substr(0, end));
  return end;
}

}  // namespace

String MappingLine(StringView destination, StringView source) {
  String line;
  if (destination.find(u'=') != StringView::npos || destination.starts_with(u'[')) {
    line += u'[';
    for (char16_t c : destination) {
      line += c;
      if (c == u']') line += u']';
    }
    line += u']';
  } else {
    line.assign(destination);
  }
  line += u'=';
  line.append(source);
  return line;
}

String MappingDestination(StringView line) {
  String destination;
  SplitLine(line, &destination);
  return destination;
}

String MappingSource(StringView line) {
  const size_t at = SplitLine(line, nullptr);
  // SplitLine returns the "=" index, so the source skips that character. It is empty when the line
  // has no "=".
  return at < line.size() ? String(line.substr(at + 1)) : String();
}

// std::min turns a missing "=" (npos) into the whole line.
String MappingDestinationTrimmed(StringView line) { return Trim(line.substr(0, std::min(line.find(u'='), line.size()))); }

std::vector<TKeyName> KeyListNames(StringView keys, const std::vector<String>& destinations) {
  std::vector<String> names;
  names.reserve(destinations.size());
  for (const String& name : destinations) names.push_back(UpperCase(name));
  const auto named = [&](StringView wanted, bool trimmed) -> int {
    for (size_t i = 0; i < names.size(); ++i) {
      if (trimmed ? Trim(names[i]) == wanted : StringView(names[i]) == wanted) return static_cast<int>(i);
    }
    return -1;
  };
  const String upper = UpperCase(String(keys));
  // The key as written, where its capitals are as long.
  const StringView written = upper.size() == keys.size() ? keys : StringView(upper);
  std::vector<TKeyName> found;
  for (size_t at = 0; at <= upper.size();) {
    int destination = -1;
    size_t end = String::npos;
    // Tries every ";" boundary from at and keeps the last one whose run equals a destination,
    // which is the longest. With destinations "A;B" and "A", keys "a;b;c" give "a;b" with index 0,
    // then "c" with -1.
    for (size_t stop = upper.find(u';', at);; stop = upper.find(u';', stop + 1)) {
      const size_t partEnd = stop == String::npos ? upper.size() : stop;
      if (const int i = named(StringView(upper).substr(at, partEnd - at), false); i >= 0) {
        destination = i;
        end = partEnd;
      }
      if (stop == String::npos) break;
    }
    // Without an exact run, the key ends at the next ";". An exact match of the trimmed part is
    // preferred to a match against trimmed destination names.
    if (destination < 0) {
      end = std::min(upper.find(u';', at), upper.size());
      const String part = Trim(StringView(upper).substr(at, end - at));
      if (part.empty()) {
        at = end + 1;
        continue;
      }
      destination = named(part, false);
      if (destination < 0) destination = named(part, true);
    }
    // Written keeps the part's blanks, since only the comparison was trimmed.
    found.push_back({String(written.substr(at, end - at)), destination});
    at = end + 1;
  }
  return found;
}

}  // namespace SMI
