// The buffering the XML pull parsers share: bytes pulled from a source
// block by block into one string as a parse asks for them. The parse drops
// what lies behind it (Bytes.erase) so a large part is held a block or two
// at a time.
#pragma once

#include <functional>
#include <string>
#include <string_view>

class TPullBuffer {
 public:
  // Fills up to count bytes; 0 at the end.
  using TSource = std::function<size_t(char* buffer, size_t count)>;
  static constexpr size_t kBlock = 1 << 16;

  std::string Bytes;
  // Called before each pull with the bytes held: raises where the parse
  // would hold more than it may (a token past its bound).
  std::function<void(size_t held)> BeforePull;

  // Reads from the source from now on (none: Bytes is all there is).
  void Open(TSource source) {
    FSource = std::move(source);
    FEnded = !FSource;
  }
  // Lets the source go: Bytes is all there is.
  void Close() {
    FSource = nullptr;
    FEnded = true;
  }
  bool HasSource() const { return static_cast<bool>(FSource); }
  bool Ended() const { return FEnded; }
  // Whether index lies in Bytes, pulling more as needed; false at the end.
  bool Has(size_t index) { return index < Bytes.size() || Pull(index); }
  // The first index from `from` that holds c, or npos at the end.
  size_t Find(char c, size_t from);
  // The first index from `from` where text begins, or npos at the end.
  size_t Find(std::string_view text, size_t from);
  // Reads what the source still holds and drops it, so that the source's
  // own end checks run.
  void Drain();

 private:
  bool Pull(size_t index);

  TSource FSource;
  bool FEnded = true;
};
