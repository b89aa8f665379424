/*
 * Rewrites statement text around ":name" parameters and "&name" macros, and cuts scripts into
 * statements or GO batches. Every pass uses SkipQuoted to step over a quoted text, a quoted or
 * bracketed name, or a comment in one jump, so nothing inside them is ever examined. Scan is the
 * shared walker. It finds each marker outside those spans and hands it to a callback that writes
 * the replacement: a "?" for a parameter, or a macro's value or its written form. SplitStatements
 * and SplitScriptBatches walk the text the same way but cut it instead of rewriting it.
 */
#include "platform/sql/NamedParams.h"

#include "platform/rtl/Strings.h"

namespace {

// Any character above 127 counts as a name start, so names in other scripts are accepted without a
// letter table. Digits are allowed only by IsParamNameChar, so a name never begins with one: ":1"
// is not a parameter.
bool IsParamNameStart(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_' || c > 127; }
bool IsParamNameChar(char16_t c) { return IsParamNameStart(c) || (c >= u'0' && c <= u'9'); }

// The end of the quoted text, name or comment starting at i; i itself when
// nothing of the kind starts there.
size_t SkipQuoted(StringView s, size_t i) {
  const char16_t c = s[i];
  // A bracketed name closes with "]" and a quote closes with itself. An unclosed one runs to the
  // end of the text, so a stray quote makes the rest of the statement opaque to every pass.
  if (c == u'\'' || c == u'"' || c == u'[') {
    const char16_t close = c == u'[' ? u']' : c;
    for (size_t j = i + 1; j < s.size(); ++j) {
      if (s[j] != close) continue;
      if (j + 1 < s.size() && s[j + 1] == close) {  // a doubled closing mark stands for itself
        ++j;
        continue;
      }
      return j + 1;
    }
    return s.size();
  }
  if (c == u'-' && i + 1 < s.size() && s[i + 1] == u'-') {
    // The line comment ends before its line break, so the caller still sees the break.
    // SplitScriptBatches needs that break to recognise the start of the next line.
    const size_t end = s.find(u'\n', i);
    return end == StringView::npos ? s.size() : end;
  }
  if (c == u'/' && i + 1 < s.size() && s[i + 1] == u'*') {
    int depth = 0;
    for (size_t j = i; j + 1 < s.size(); ++j) {
      if (s[j] == u'/' && s[j + 1] == u'*') {
        ++depth;
        ++j;
      } else if (s[j] == u'*' && s[j + 1] == u'/') {
        ++j;
        if (--depth == 0) return j + 1;
      }
    }
    return s.size();
  }
  return i;
}

// Walks the text, handing each "<mark>name" outside quotes and comments to
// found (the name and its span); everything else is copied to out.
template <class Found>
String Scan(StringView s, char16_t mark, Found found) {
  String out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const size_t skipped = SkipQuoted(s, i);
    if (skipped != i) {
      out.append(s.substr(i, skipped - i));
      i = skipped;
      continue;
    }
    // A doubled mark is copied as a pair, so "::" and "&&" never start a parameter or a macro, and
    // the second mark is not looked at on its own.
    if (s[i] == mark && i + 1 < s.size() && s[i + 1] == mark) {
      out.append(s.substr(i, 2));
      i += 2;
      continue;
    }
    // A parameter named by a quoted name (:"Unit Price"), for a column
    // whose name is not a plain one.
    if (mark == u':' && s[i] == mark && i + 1 < s.size() && s[i + 1] == u'"' &&
        (i == 0 || !IsParamNameChar(s[i - 1]))) {
      // Inside the quotes a doubled quote stands for one quote. The mark must not follow a name
      // character, the same rule that applies to bare names below.
      String name;
      size_t end = String::npos;
      for (size_t j = i + 2; j < s.size();) {
        if (s[j] != u'"') {
          name += s[j++];
        } else if (j + 1 < s.size() && s[j + 1] == u'"') {
          name += u'"';
          j += 2;
        } else {
          end = j + 1;
          break;
        }
      }
      // An unclosed one is left as text, as a quoted name is.
      if (end != String::npos && !name.empty()) {
        found(name, s.substr(i, end - i), out);
        i = end;
        continue;
      }
    }
    // The character before the mark must not be a name character, so "a:b" or "x&y" is left as
    // written. The name then runs for as long as name characters last.
    if (s[i] == mark && i + 1 < s.size() && IsParamNameStart(s[i + 1]) && (i == 0 || !IsParamNameChar(s[i - 1]))) {
      size_t end = i + 1;
      while (end < s.size() && IsParamNameChar(s[end])) ++end;
      const String name(s.substr(i + 1, end - i - 1));
      found(name, s.substr(i, end - i), out);
      i = end;
      continue;
    }
    out += s[i++];
  }
  return out;
}

}  // namespace

bool IsPlainParamName(StringView name) {
  if (name.empty() || !IsParamNameStart(name[0])) return false;
  for (char16_t c : name)
    if (!IsParamNameChar(c)) return false;
  return true;
}

// Produces the inverse of the quoted form Scan reads. Each double quote in the name is doubled, so
// the name Unit "A" gives :"Unit ""A""", and ParseNamedParams reads back Unit "A".
String ParamMarker(StringView name) {
  if (IsPlainParamName(name)) return u":" + String(name);
  String marker = u":\"";
  for (char16_t c : name) {
    if (c == u'"') marker += c;
    marker += c;
  }
  return marker + u"\"";
}

TNamedParamText ParseNamedParams(StringView sql) {
  TNamedParamText result;
  // Each marker becomes one "?" and its name is pushed at the same step, so Names[k] belongs to
  // the k-th "?" of Text.
  result.Text = Scan(sql, u':', [&](const String& name, StringView, String& out) {
    result.Names.push_back(name);
    out += u'?';
  });
  return result;
}

std::vector<String> MacroNames(StringView sql) {
  std::vector<String> names;
  // Scan's output is thrown away here. The callback writes the marker back only because Scan
  // expects output. Duplicates are found by a linear search, which keeps the order of first use.
  Scan(sql, u'&', [&](const String& name, StringView written, String& out) {
    bool known = false;
    for (const String& n : names) known = known || n == name;
    if (!known) names.push_back(name);
    out.append(written);
  });
  return names;
}

String ExpandMacros(StringView sql, const std::function<std::optional<String>(const String&)>& lookup) {
  return Scan(sql, u'&', [&](const String& name, StringView written, String& out) {
    const std::optional<String> value = lookup(name);
    // A name the lookup answers with nullopt keeps its "&name" as written. A value that is an
    // empty string removes the marker.
    out.append(value ? StringView(*value) : written);
  });
}

std::vector<String> SplitStatements(StringView sql) {
  std::vector<String> statements;
  size_t start = 0;
  // start moves one past the ";" so the separator belongs to neither statement. Each piece is
  // trimmed before the emptiness test, so ";;" or a trailing ";" adds nothing.
  auto take = [&](size_t end) {
    String statement = Trim(sql.substr(start, end - start));
    if (!statement.empty()) statements.push_back(std::move(statement));
    start = end + 1;
  };
  // Semicolons inside quotes and comments are passed over by SkipQuoted, so a literal such as
  // 'a;b' never causes a cut.
  for (size_t i = 0; i < sql.size();) {
    const size_t skipped = SkipQuoted(sql, i);
    if (skipped != i) {
      i = skipped;
    } else {
      if (sql[i] == u';') take(i);
      ++i;
    }
  }
  take(sql.size());
  return statements;
}

namespace {

bool IsLineBlank(char16_t c) { return c == u' ' || c == u'\t'; }

// Whether the line from `from` is a GO line: its end (after the line break)
// in `next` and its count of runs in `repeat`.
bool IsGoLine(StringView s, size_t from, size_t& next, Integer& repeat) {
  size_t i = from;
  while (i < s.size() && IsLineBlank(s[i])) ++i;
  if (i + 2 > s.size() || (s[i] != u'G' && s[i] != u'g') || (s[i + 1] != u'O' && s[i + 1] != u'o')) return false;
  i += 2;
  const size_t afterGo = i;
  while (i < s.size() && IsLineBlank(s[i])) ++i;
  repeat = 1;
  if (i < s.size() && s[i] >= u'0' && s[i] <= u'9') {
    if (i == afterGo) return false;  // GO7 is a name
    Int64 count = 0;
    while (i < s.size() && s[i] >= u'0' && s[i] <= u'9') {
      count = count * 10 + (s[i] - u'0');
      // A count over 1000000000 makes the line not a GO line, so the count never overflows. A
      // count below 1 is refused too, so "GO 0" stays text.
      if (count > 1000000000) return false;
      ++i;
    }
    if (count < 1) return false;
    repeat = static_cast<Integer>(count);
    while (i < s.size() && IsLineBlank(s[i])) ++i;
  }
  // "GO;" and a GO followed by a line comment end the batch as well.
  if (i < s.size() && s[i] == u';') {
    ++i;
    while (i < s.size() && IsLineBlank(s[i])) ++i;
  }
  if (i + 1 < s.size() && s[i] == u'-' && s[i + 1] == u'-')
    while (i < s.size() && s[i] != u'\r' && s[i] != u'\n') ++i;
  if (i < s.size() && s[i] == u'\r') ++i;
  // A CRLF ending is accepted. Anything else left on the line, other than the end of the text,
  // rejects it, so "GO TO x" is text. next lands past the "\n", or at the end when GO is on the
  // last line.
  if (i < s.size() && s[i] != u'\n') return false;
  next = i < s.size() ? i + 1 : i;
  return true;
}

}  // namespace

std::vector<TScriptBatch> SplitScriptBatches(StringView sql) {
  std::vector<TScriptBatch> batches;
  size_t start = 0;
  bool cut = false;
  auto take = [&](size_t end, Integer repeat) {
    const StringView text = sql.substr(start, end - start);
    if (!Trim(text).empty()) batches.push_back({String(text), repeat});
  };
  for (size_t i = 0; i < sql.size();) {
    // A GO line is tried only at the very start of the text or right after a "\n".
    if (i == 0 || sql[i - 1] == u'\n') {
      size_t next;
      Integer repeat;
      if (IsGoLine(sql, i, next, repeat)) {
        // The text before the GO takes the GO's repeat count. The GO line itself belongs to no
        // batch.
        take(i, repeat);
        cut = true;
        start = i = next;
        continue;
      }
    }
    const size_t skipped = SkipQuoted(sql, i);
    i = skipped != i ? skipped : i + 1;
  }
  // With no GO line, the text comes back untouched as one batch, even when it is blank. After a
  // cut, the tail past the last GO is a batch run once, and it is dropped when blank.
  if (!cut) return {{String(sql), 1}};
  take(sql.size(), 1);
  return batches;
}
