#include "import/readers/PartCharset.h"

#include <algorithm>
#include <memory>

#include "import/ImportExceptions.h"
#include "import/ImportMessages.h"
#include "platform/rtl/ByteReader.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/TextEncoding.h"
#include "platform/rtl/XmlReader.h"

namespace {

// Enough of the part to hold its byte-order mark and its declaration.
constexpr size_t kHead = 1024;
constexpr size_t kPiece = 64 * 1024;
constexpr size_t kHeldWithoutTag = 16 * kPiece;

enum class TForm { Utf8, Utf16LE, Utf16BE, CodePage };

struct TPartReader {
  TPartSource Source;
  std::string Part;
  bool Started = false;
  bool Ended = false;
  TForm Form = TForm::Utf8;
  int CodePage = 0;
  // Bytes read and not yet converted (a character cut between two pieces),
  // and converted bytes not yet handed on.
  std::string Raw, Out;
  size_t OutAt = 0;

  // Reads up to count more bytes into Raw; false at the end.
  bool Pull(size_t count) {
    const size_t had = Raw.size();
    Raw.resize(had + count);
    const size_t got = Source(Raw.data() + had, count);
    Raw.resize(had + got);
    return got > 0;
  }

  void Start() {
    Started = true;
    while (Raw.size() < kHead && Pull(kHead - Raw.size())) {
    }
    size_t markLength = 0;
    const TByteOrderMark mark = DetectByteOrderMark(Raw.data(), Raw.size(), &markLength);
    if (mark == TByteOrderMark::Utf16LE || (mark == TByteOrderMark::None && Raw.size() >= 2 && Raw[0] != 0 && Raw[1] == 0))
      Form = TForm::Utf16LE;
    else if (mark == TByteOrderMark::Utf16BE ||
             (mark == TByteOrderMark::None && Raw.size() >= 2 && Raw[0] == 0 && Raw[1] != 0))
      Form = TForm::Utf16BE;
    if (Form != TForm::Utf8) {
      Raw.erase(0, markLength);
      return;
    }
    if (mark != TByteOrderMark::None) return;
    const std::string declared = StringToUtf8(XmlDeclaredEncoding(String(Raw.begin(), Raw.end())));
    if (declared.empty()) return;
    const int page = CodePageOfEncodingName(std::string_view(declared));
    if (page == CP_UTF8) return;
    // UTF-16 named over 8-bit bytes: the bytes decide, as they read.
    const String upper = UpperCase(Utf8ToString(declared));
    if (upper == u"UTF-16" || upper == u"UTF-16LE" || upper == u"UTF-16BE") return;
    if (page == 0) throw ESMIFileFormatException(Format(strEPartCharset, {Utf8ToString(Part), Utf8ToString(declared)}));
    Form = TForm::CodePage;
    CodePage = page;
  }

  // Converts the next piece into Out; false at the end.
  bool Convert() {
    Out.clear();
    OutAt = 0;
    while (Out.empty()) {
      if (!Ended && !Pull(kPiece)) Ended = true;
      if (Raw.empty()) return false;
      size_t whole = Raw.size();
      if (Form == TForm::Utf16LE || Form == TForm::Utf16BE) {
        // Whole units, and a unit that starts a pair waits for its mate.
        if (!Ended) {
          whole &= ~size_t{1};
          if (whole >= 2) {
            const auto high = static_cast<unsigned char>(Raw[Form == TForm::Utf16LE ? whole - 1 : whole - 2]);
            if (high >= 0xD8 && high <= 0xDB) whole -= 2;
          }
        }
        Out = StringToUtf8(Utf16Text(std::string_view(Raw).substr(0, whole),
                                     Form == TForm::Utf16LE ? TByteOrderMark::Utf16LE : TByteOrderMark::Utf16BE));
      } else {
        // A code page's character of two bytes never has ">" as its second:
        // a piece cut after one holds whole characters.
        if (!Ended) {
          const size_t close = Raw.rfind('>');
          whole = close == std::string::npos ? 0 : close + 1;
          // A long run without one (a text of megabytes) is cut after a
          // byte below "@", which no two-byte character has as its second,
          // so that no more than a bounded piece is held; a run without
          // such a byte is one value, held up to the bound of one.
          if (whole == 0 && Raw.size() >= kHeldWithoutTag) {
            const auto below = std::find_if(Raw.rbegin(), Raw.rend(),
                                            [](char c) { return static_cast<unsigned char>(c) < 0x40; });
            if (below != Raw.rend()) whole = static_cast<size_t>(Raw.rend() - below);
            else if (Raw.size() > kMaxValueBytes)
              throw ESMIFileFormatException(Format(strEPartTooLarge, {Utf8ToString(Part), Int64{kMaxValueBytes >> 20}}));
          }
        }
        Out = StringToUtf8(CodePageToString(std::string_view(Raw).substr(0, whole), CodePage));
      }
      Raw.erase(0, whole);
      if (Ended && Out.empty() && Raw.empty()) return false;
    }
    return true;
  }

  size_t Fill(char* buffer, size_t count) {
    if (!Started) Start();
    if (Form == TForm::Utf8) {
      // As they come; the head read to look at the part goes first.
      if (Raw.empty()) return Source(buffer, count);
      const size_t n = std::min(count, Raw.size());
      std::copy_n(Raw.data(), n, buffer);
      Raw.erase(0, n);
      return n;
    }
    if (OutAt == Out.size() && !Convert()) return 0;
    const size_t n = std::min(count, Out.size() - OutAt);
    std::copy_n(Out.data() + OutAt, n, buffer);
    OutAt += n;
    return n;
  }
};

}  // namespace

TPartSource Utf8PartSource(TPartSource source, const std::string& part) {
  auto reader = std::make_shared<TPartReader>();
  reader->Source = std::move(source);
  reader->Part = part;
  return [reader](char* buffer, size_t count) { return reader->Fill(buffer, count); };
}
