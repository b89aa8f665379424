#include "import/MappingLines.h"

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
  return at < line.size() ? String(line.substr(at + 1)) : String();
}

String MappingDestinationTrimmed(StringView line) { return Trim(line.substr(0, std::min(line.find(u'='), line.size()))); }

}  // namespace SMI
