// What a run tells the user at its end besides how it ended: values its
// output does not hold as they were, rows it lost, copies of old contents
// it kept. The export and the import each build their closing text from
// one of these, and whether their window may close by itself, so that no
// note is written into a window that goes before it is read.
#pragma once

#include <vector>

#include "platform/rtl/Types.h"

class TRunNotes {
 public:
  // A note; an empty text is none.
  void Add(const String& note);
  // A counted English note, with the count first in its arguments and an
  // optional second number; nothing for a count of 0.
  void Count(Int64 count, StringView forms);
  void Count(Int64 count, StringView forms, Int64 second);

  bool Empty() const { return FNotes.empty(); }
  const std::vector<String>& Notes() const { return FNotes; }
  // The headline, then every note, each after the separator (the first
  // with none when the headline is empty).
  String Text(const String& headline, StringView separator) const;
  // Whether a window that shows the run may close without the user's OK:
  // only when it is asked to and the run has nothing to tell.
  bool MayCloseByItself(bool autoClose) const { return autoClose && FNotes.empty(); }

 private:
  std::vector<String> FNotes;
};
