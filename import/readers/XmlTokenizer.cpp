#include "import/readers/XmlTokenizer.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "import/ImportExceptions.h"
#include "import/ImportMessages.h"
#include "import/readers/ReadAhead.h"
#include "import/readers/SMXMLEngine.h"
#include "platform/rtl/Strings.h"

namespace {

constexpr size_t kBlock = TPullBuffer::kBlock;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

template <typename F>
void TXmlTokenizer::EachAttribute(std::string_view a, F&& f) {
  size_t i = 0;
  while (i < a.size()) {
    while (i < a.size() && IsBlank(a[i])) ++i;
    const size_t nameStart = i;
    while (i < a.size() && !IsBlank(a[i]) && a[i] != '=') ++i;
    const std::string_view found = a.substr(nameStart, i - nameStart);
    while (i < a.size() && IsBlank(a[i])) ++i;
    if (i >= a.size() || a[i] != '=') {
      if (i == nameStart) ++i;
      continue;
    }
    ++i;
    while (i < a.size() && IsBlank(a[i])) ++i;
    if (i >= a.size()) return;
    size_t start = i, end;
    if (a[i] == '"' || a[i] == '\'') {
      start = i + 1;
      end = a.find(a[i], start);
      if (end == std::string_view::npos) end = a.size();
      i = end + 1;
    } else {
      while (i < a.size() && !IsBlank(a[i])) ++i;
      end = i;
    }
    f(found, a.substr(start, end - start));
  }
}

// The reading thread runs a tokenizer of its own over the source and hands
// its tokens over in batches: the bytes of their names, texts and
// attributes copied out, so a batch stays valid while the caller reads it.
class TXmlTokenizer::TAhead {
 public:
  explicit TAhead(TSource source)
      : FInner(std::move(source)), FBatches([this](TBatch& batch) { return Fill(batch); }) {}

  // The next token into the caller's fields.
  TToken Next(TXmlTokenizer& to) {
    while (FCurrent == nullptr || FIndex == FCurrent->Tokens.size()) {
      FCurrent = FBatches.Next();
      FIndex = 0;
      if (FCurrent == nullptr) return tkEnd;
    }
    const TRecord& r = FCurrent->Tokens[FIndex++];
    const std::string_view bytes(FCurrent->Bytes);
    to.FName = bytes.substr(r.NameAt, r.NameSize);
    const std::string_view rest = bytes.substr(r.RestAt, r.RestSize);
    if (r.Kind == tkText) {
      to.FText = rest;
    } else {
      to.FAttributes = rest;
      to.FSplit = FCurrent->Attributes.data() + r.AttributesAt;
      to.FSplitCount = r.AttributesCount;
      to.FSplitBase = bytes.data();
    }
    to.FSelfClosing = r.SelfClosing;
    to.FConsumed = r.Position;
    to.FPos = 0;
    return r.Kind;
  }

 private:
  struct TRecord {
    TToken Kind;
    bool SelfClosing;
    Cardinal NameAt, NameSize, RestAt, RestSize;
    Cardinal AttributesAt, AttributesCount;
    UInt64 Position;
  };
  struct TBatch {
    std::string Bytes;
    std::vector<TRecord> Tokens;
    std::vector<TSplitAttribute> Attributes;
    void Clear() {
      Bytes.clear();
      Tokens.clear();
      Attributes.clear();
    }
  };
  static constexpr size_t kBatchTokens = 1 << 14;
  static constexpr size_t kBatchBytes = 1 << 19;

  // On the reading thread: the next tokens; false at the source's end.
  bool Fill(TBatch& batch) {
    while (batch.Tokens.size() < kBatchTokens && batch.Bytes.size() < kBatchBytes) {
      const TToken kind = FInner.Next();
      if (kind == tkEnd) {
        FInner.Drain();
        return false;
      }
      TRecord r{kind, FInner.FSelfClosing, 0, 0, 0, 0, 0, 0, FInner.Position()};
      const std::string_view rest = kind == tkText ? FInner.FText : FInner.FAttributes;
      r.NameAt = static_cast<Cardinal>(batch.Bytes.size());
      r.NameSize = static_cast<Cardinal>(FInner.FName.size());
      batch.Bytes.append(FInner.FName);
      r.RestAt = static_cast<Cardinal>(batch.Bytes.size());
      r.RestSize = static_cast<Cardinal>(rest.size());
      batch.Bytes.append(rest);
      r.AttributesAt = static_cast<Cardinal>(batch.Attributes.size());
      if (kind != tkText) {
        // Offsets into the copy just made of the attribute text.
        EachAttribute(rest, [&](std::string_view name, std::string_view value) {
          batch.Attributes.push_back({static_cast<Cardinal>(r.RestAt + (name.data() - rest.data())),
                                      static_cast<Cardinal>(name.size()),
                                      static_cast<Cardinal>(r.RestAt + (value.data() - rest.data())),
                                      static_cast<Cardinal>(value.size())});
        });
      }
      r.AttributesCount = static_cast<Cardinal>(batch.Attributes.size() - r.AttributesAt);
      batch.Tokens.push_back(r);
    }
    return true;
  }

  TXmlTokenizer FInner;  // used on the reading thread only
  TReadAhead<TBatch> FBatches;
  // The caller's batch and its next token.
  const TBatch* FCurrent = nullptr;
  size_t FIndex = 0;
};

TXmlTokenizer::TXmlTokenizer(TSource source) : TXmlTokenizer(std::move(source), false) {}

TXmlTokenizer::TXmlTokenizer(TSource source, bool ahead) {
  if (ahead) {
    FAhead = std::make_unique<TAhead>(std::move(source));
    return;
  }
  FIn.Open(std::move(source));
  // The buffer holds the token being read and less than a block before
  // it: a token past the bound is refused, not read into memory whole.
  FIn.BeforePull = [this](size_t held) { CheckTextSize(held - std::min(held, FPos)); };
}

TXmlTokenizer::~TXmlTokenizer() = default;

void TXmlTokenizer::Drain() {
  if (FAhead) {
    while (Next() != tkEnd) {
    }
    return;
  }
  FPos = FIn.Bytes.size();
  FIn.Drain();
}

void CheckTextSize(size_t bytes) {
  if (bytes > kMaxTokenBytes)
    throw ESMIFileFormatException(Format(strEXmlTokenTooLarge, {Int64{kMaxTokenBytes >> 20}}));
}

TXmlTokenizer::TToken TXmlTokenizer::Next() {
  if (FAhead) {
    FName = FText = FAttributes = {};
    FSplit = nullptr;
    FSplitCount = 0;
    return FAhead->Next(*this);
  }
  // What earlier tokens used is dropped once it is large, so the buffer
  // holds a block or two however long the part is.
  if (FPos >= kBlock) {
    FIn.Bytes.erase(0, FPos);
    FConsumed += FPos;
    FPos = 0;
  }
  FName = FText = FAttributes = {};
  FSelfClosing = false;
  while (FIn.Has(FPos)) {
    if (FIn.Bytes[FPos] != '<') {
      const size_t lt = FIn.Find('<', FPos);
      const size_t end = lt == std::string::npos ? FIn.Bytes.size() : lt;
      FText = std::string_view(FIn.Bytes).substr(FPos, end - FPos);
      FPos = end;
      return tkText;
    }
    // Markup that is no element.
    if (FIn.Has(FPos + 1) && (FIn.Bytes[FPos + 1] == '!' || FIn.Bytes[FPos + 1] == '?')) {
      FIn.Has(FPos + 8);
      if (FIn.Bytes.compare(FPos, 9, "<![CDATA[") == 0) {
        const size_t close = FIn.Find("]]>", FPos + 9);
        const size_t end = close == std::string::npos ? FIn.Bytes.size() : close;
        FText = std::string_view(FIn.Bytes).substr(FPos + 9, end - FPos - 9);
        FPos = close == std::string::npos ? FIn.Bytes.size() : close + 3;
        return tkText;
      }
      const bool comment = FIn.Bytes.compare(FPos, 4, "<!--") == 0;
      const size_t close = comment ? FIn.Find("-->", FPos + 4) : FIn.Find('>', FPos + 1);
      if (close == std::string::npos) break;
      FPos = close + (comment ? 3 : 1);
      continue;
    }
    // A tag: it ends at the first '>' outside quotes; the whole tag is
    // brought into the buffer before it is looked at.
    size_t close = FIn.Find('>', FPos + 1);
    // From quote to quote: a quoted value may hold a '>', and the tag then
    // ends at the first '>' after its closing quote.
    for (size_t q = FPos + 1; close != std::string::npos;) {
      const char* from = FIn.Bytes.data() + q;
      const size_t span = close - q;
      const void* twice = std::memchr(from, '"', span);
      const void* once = std::memchr(from, '\'', span);
      const char* open = static_cast<const char*>(twice == nullptr || (once != nullptr && once < twice) ? once : twice);
      if (open == nullptr) break;
      const size_t end = FIn.Find(*open, static_cast<size_t>(open - FIn.Bytes.data()) + 1);
      if (end == std::string::npos) {
        close = end;
        break;
      }
      q = end + 1;
      if (q > close) close = FIn.Find('>', q);
    }
    if (close == std::string::npos) break;  // a tag cut off by the end
    const bool endTag = FIn.Bytes[FPos + 1] == '/';
    const size_t nameStart = FPos + (endTag ? 2 : 1);
    size_t nameEnd = nameStart;
    while (nameEnd < close && !IsBlank(FIn.Bytes[nameEnd]) && FIn.Bytes[nameEnd] != '/') ++nameEnd;
    const std::string_view all(FIn.Bytes);
    FName = all.substr(nameStart, nameEnd - nameStart);
    size_t attrEnd = close;
    if (!endTag && attrEnd > nameEnd && FIn.Bytes[attrEnd - 1] == '/') {
      FSelfClosing = true;
      --attrEnd;
    }
    FAttributes = endTag ? std::string_view() : all.substr(nameEnd, attrEnd - nameEnd);
    FPos = close + 1;
    if (FName.empty()) continue;
    return endTag ? tkEndTag : tkStartTag;
  }
  FPos = FIn.Bytes.size();
  FName = FText = FAttributes = {};
  return tkEnd;
}

void TXmlTokenizer::Attributes(const std::string_view* names, std::string_view* values, size_t count) const {
  auto take = [names, values, count](std::string_view name, std::string_view value) {
    for (size_t k = 0; k < count; ++k)
      if (name == names[k]) values[k] = value;
  };
  if (FSplit == nullptr) {
    EachAttribute(FAttributes, take);
    return;
  }
  for (size_t i = 0; i < FSplitCount; ++i) {
    const TSplitAttribute& a = FSplit[i];
    take(std::string_view(FSplitBase + a.NameAt, a.NameSize), std::string_view(FSplitBase + a.ValueAt, a.ValueSize));
  }
}

void TXmlTokenizer::VisitAttributes(const std::function<void(std::string_view, std::string_view)>& f) const {
  if (FSplit == nullptr) {
    EachAttribute(FAttributes, f);
    return;
  }
  for (size_t i = 0; i < FSplitCount; ++i) {
    const TSplitAttribute& a = FSplit[i];
    f(std::string_view(FSplitBase + a.NameAt, a.NameSize), std::string_view(FSplitBase + a.ValueAt, a.ValueSize));
  }
}

bool TXmlTokenizer::Attribute(std::string_view name, std::string_view& value) const {
  // A value that is found points into the tag, so a missing one is told
  // apart from an empty one by its data.
  std::string_view found;
  Attributes(&name, &found, 1);
  if (found.data() == nullptr) return false;
  value = found;
  return true;
}

String XmlTextToString(std::string_view raw) {
  // Most cell texts are plain ASCII: widened as they are.
  const bool ascii = std::all_of(raw.begin(), raw.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  String text = ascii ? String(raw.begin(), raw.end()) : Utf8ToString(raw);
  if (text.find(u'&') != String::npos) DecodeXmlEntities(text);
  return text;
}
