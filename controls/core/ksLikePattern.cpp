/*
 * Compiles a LIKE pattern into steps that each read one character (literal, any-one or class),
 * with a loop flag on every boundary between steps. Matching then tracks the set of boundaries
 * that the text read so far can reach. The pattern and the text are both lowered with
 * AnsiLowerCase, so class members and ranges compare lowered characters.
 */
#include "controls/core/ksLikePattern.h"

#include <algorithm>

#include "platform/rtl/Locale.h"

// A lone "]" counts here, although the compiled pattern reads it as a literal.
bool HasLikeWildcards(StringView text) { return text.find_first_of(u"%_[]") != StringView::npos; }

bool TksLikePattern::Step::Accepts(WideChar c) const {
  switch (FKind) {
    case Literal:
      return c == FChar;
    case AnyOne:
      return true;
    case Class: {
      const bool inClass =
          std::any_of(FRanges.begin(), FRanges.end(), [c](const Range& r) { return r.First <= c && c <= r.Last; });
      return inClass != FNegated;
    }
  }
  return false;
}

TksLikePattern::TksLikePattern(StringView pattern, bool prefix) {
  const String lowered = AnsiLowerCase(pattern);
  // FLoops holds one flag per step boundary, one more than the number of steps. This first flag is
  // the boundary before the first step.
  FLoops.push_back(false);
  for (size_t i = 0; i < lowered.size(); ++i) {
    const WideChar c = lowered[i];
    if (c == u'%') {
      // A run of "%" only sets the same flag again, so "%%%x" compiles to what "%x" does.
      FLoops.back() = true;
      continue;
    }
    Step step;
    if (c == u'_') {
      step.FKind = Step::AnyOne;
    } else if (c == u'[') {
      // The class ends at the first "]" after "[". For example, "[a]]" is the class {a} followed
      // by a literal "]".
      const size_t close = lowered.find(u']', i + 1);
      if (close == String::npos) {
        FValid = false;
        return;
      }
      step.FKind = Step::Class;
      size_t j = i + 1;
      if (j < close && lowered[j] == u'^') {
        step.FNegated = true;
        ++j;
      }
      for (; j < close; ++j) {
        // A range needs a member on each side of "-" inside the brackets, so "[a-]" gives the two
        // members "a" and "-".
        if (j + 2 < close && lowered[j + 1] == u'-') {
          // Bounds are ordered here, so "[z-a]" reads as "[a-z]".
          step.FRanges.push_back({std::min(lowered[j], lowered[j + 2]), std::max(lowered[j], lowered[j + 2])});
          j += 2;
        } else {
          step.FRanges.push_back({lowered[j], lowered[j]});
        }
      }
      i = close;
    } else {
      step.FChar = c;
    }
    FSteps.push_back(std::move(step));
    FLoops.push_back(false);
  }
  // With prefix, the final boundary loops, so text after a match is absorbed.
  if (prefix) FLoops.back() = true;
}

bool TksLikePattern::MatchesLowered(StringView text) const {
  if (!FValid) return true;
  const size_t count = FSteps.size();
  // reached[k]: the text read so far can end after the first k steps.
  std::vector<char> reached(count + 1, 0), next(count + 1, 0);
  reached[0] = 1;
  for (WideChar c : text) {
    std::fill(next.begin(), next.end(), 0);
    bool any = false;
    for (size_t k = 0; k <= count; ++k) {
      if (!reached[k]) continue;
      // A looping boundary stays reachable after taking c.
      if (FLoops[k]) next[k] = any = true;
      if (k < count && FSteps[k].Accepts(c)) next[k + 1] = any = true;
    }
    // Once no boundary is reachable, no later character can restore one.
    if (!any) return false;
    reached.swap(next);
  }
  // The match holds only when the text can end exactly at the last boundary. For an empty text
  // that is boundary 0, so "" matches "" and "%" but not "_".
  return reached[count] != 0;
}

bool TksLikePattern::Matches(StringView text) const { return MatchesLowered(AnsiLowerCase(text)); }
