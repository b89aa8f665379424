/*
 * Grows Bytes from the source in kBlock pieces as a parse asks for an index, and searches it,
 * pulling further blocks until a match or the end; Drain reads the rest away.
 */
#include "import/readers/PullBuffer.h"

#include <cstring>

bool TPullBuffer::Pull(size_t index) {
  while (index >= Bytes.size()) {
    if (FEnded) return false;
    if (BeforePull) BeforePull(Bytes.size());
    const size_t old = Bytes.size();
    Bytes.resize(old + kBlock);
    const size_t got = FSource(Bytes.data() + old, kBlock);
    Bytes.resize(old + got);
    if (got == 0) FEnded = true;
  }
  return true;
}

size_t TPullBuffer::Find(char c, size_t from) {
  while (true) {
    if (from < Bytes.size()) {
      const void* hit = std::memchr(Bytes.data() + from, c, Bytes.size() - from);
      if (hit != nullptr) return static_cast<size_t>(static_cast<const char*>(hit) - Bytes.data());
      from = Bytes.size();
    }
    if (!Has(from)) return std::string::npos;
  }
}

size_t TPullBuffer::Find(std::string_view text, size_t from) {
  while (true) {
    const size_t at = Bytes.find(text, from);
    if (at != std::string::npos) return at;
    const size_t size = Bytes.size();
    if (!Has(size)) return std::string::npos;
    // The next search starts text.size() - 1 bytes before the old end, so a match straddling the
    // block just pulled is still found; e.g. size 100 and a 4-byte text restart at 97.
    from = size >= text.size() ? size - text.size() + 1 : 0;
  }
}

void TPullBuffer::Drain() {
  char rest[4096];
  while (!FEnded && FSource(rest, sizeof rest) > 0) {
  }
  FEnded = true;
}
