// SQL LIKE patterns as the check combo reads them: "%" any run of
// characters, "_" one character, "[...]" one character of a class (ranges
// "a-z", "^" first for the complement). Every other character stands for
// itself. Matching ignores letter case.
//
// A pattern is compiled once into a list of steps and matched by walking
// the set of reachable steps along the text, so a match costs the text's
// length times the pattern's steps at most, whatever the pattern: there is
// no backtracking ("%%%%%%%%x" against a long key is as quick as "x").
#pragma once

#include <vector>

#include "platform/rtl/Types.h"

// True when the text holds any of "%", "_", "[", "]".
bool HasLikeWildcards(StringView text);

class TksLikePattern {
 public:
  TksLikePattern() = default;
  // With prefix, the pattern also matches every text that starts with a
  // match (as if "%" followed it).
  explicit TksLikePattern(StringView pattern, bool prefix = false);

  // A "[" without its "]" makes a pattern that cannot be read; it matches
  // every text, so a half-typed class never hides the list.
  bool Valid() const { return FValid; }
  // Whether the whole text matches. The text must be in lower case
  // (AnsiLowerCase), as the pattern is kept.
  bool MatchesLowered(StringView loweredText) const;
  bool Matches(StringView text) const;

 private:
  struct Range {
    WideChar First, Last;
  };
  struct Step {
    enum Kind : Byte { Literal, AnyOne, Class } FKind = Literal;
    WideChar FChar = 0;
    bool FNegated = false;
    std::vector<Range> FRanges;
    bool Accepts(WideChar c) const;
  };
  bool FValid = true;
  std::vector<Step> FSteps;
  // FLoops[k]: any run of characters may be taken after the first k steps.
  std::vector<bool> FLoops;
};
