/* A SQLite extension for the tests: LIKE with SQL Server's meaning. Besides
 * "%" and "_" a pattern may hold classes in brackets ("[_]", "[a-c]",
 * "[^0-9]"), so statements written for SQL Server find the same rows.
 * Letters compare without case, as under SQL Server's default collation
 * (ASCII letters only). Loaded by SQLite's ODBC driver with "LoadExt=". */
#include <sqlite3ext.h>
SQLITE_EXTENSION_INIT1

#include <stddef.h>

/* The code point at *p (UTF-8), advancing *p; 0 at the end. */
static unsigned next_char(const unsigned char** p, const unsigned char* end) {
  if (*p >= end) return 0;
  unsigned c = *(*p)++;
  int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
  if (more) c &= 0x3F >> more;
  while (more-- > 0 && *p < end && (**p & 0xC0) == 0x80) c = (c << 6) | (*(*p)++ & 0x3F);
  return c;
}

static unsigned fold(unsigned c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

enum { TOKEN_END, TOKEN_RUN, TOKEN_ONE, TOKEN_CHAR, TOKEN_CLASS };

struct token {
  int kind;
  unsigned c;                     /* TOKEN_CHAR */
  const unsigned char* set;       /* TOKEN_CLASS: the text between the brackets */
  const unsigned char* set_end;
  int negated;
};

/* The token at *p, advancing *p. An unclosed "[" is a plain character. */
static struct token next_token(const unsigned char** p, const unsigned char* end, unsigned escape) {
  struct token t = {TOKEN_END, 0, NULL, NULL, 0};
  if (*p >= end) return t;
  const unsigned char* start = *p;
  unsigned c = next_char(p, end);
  if (escape && c == escape && *p < end) {
    t.kind = TOKEN_CHAR;
    t.c = next_char(p, end);
  } else if (c == '%') {
    t.kind = TOKEN_RUN;
  } else if (c == '_') {
    t.kind = TOKEN_ONE;
  } else if (c == '[') {
    const unsigned char* q = *p;
    if (q < end && *q == '^') {
      t.negated = 1;
      ++q;
    }
    const unsigned char* set = q;
    if (q < end && *q == ']') ++q; /* a "]" first is a member */
    while (q < end && *q != ']') ++q;
    if (q < end) {
      t.kind = TOKEN_CLASS;
      t.set = set;
      t.set_end = q;
      *p = q + 1;
    } else {
      *p = start + 1;
      t.kind = TOKEN_CHAR;
      t.c = '[';
    }
  } else {
    t.kind = TOKEN_CHAR;
    t.c = c;
  }
  return t;
}

static int in_class(const struct token* t, unsigned c) {
  const unsigned char* p = t->set;
  int found = 0;
  while (p < t->set_end && !found) {
    unsigned low = next_char(&p, t->set_end);
    unsigned high = low;
    if (p < t->set_end && *p == '-' && p + 1 < t->set_end) {
      ++p;
      high = next_char(&p, t->set_end);
    }
    found = (fold(c) >= fold(low) && fold(c) <= fold(high)) || (c >= low && c <= high);
  }
  return found != t->negated;
}

/* Greedy matching with one point to come back to (the last "%"): every
 * other token takes exactly one character, so the last run can absorb what
 * earlier runs would. */
static int matches(const unsigned char* text, const unsigned char* text_end, const unsigned char* pattern,
                   const unsigned char* pattern_end, unsigned escape) {
  const unsigned char* back_pattern = NULL;
  const unsigned char* back_text = NULL;
  for (;;) {
    struct token t = next_token(&pattern, pattern_end, escape);
    if (t.kind == TOKEN_RUN) {
      back_pattern = pattern;
      back_text = text;
      continue;
    }
    if (t.kind == TOKEN_END && text >= text_end) return 1;
    const unsigned char* here = text;
    unsigned c = next_char(&text, text_end);
    int ok = here < text_end && ((t.kind == TOKEN_ONE) || (t.kind == TOKEN_CHAR && fold(c) == fold(t.c)) ||
                                 (t.kind == TOKEN_CLASS && in_class(&t, c)));
    if (ok) continue;
    if (!back_pattern || back_text >= text_end) return 0;
    next_char(&back_text, text_end);
    text = back_text;
    pattern = back_pattern;
  }
}

/* like(pattern, text [, escape]), as SQLite calls it for "text LIKE pattern". */
static void tsql_like(sqlite3_context* context, int argc, sqlite3_value** argv) {
  const unsigned char* pattern = sqlite3_value_text(argv[0]);
  const unsigned char* text = sqlite3_value_text(argv[1]);
  if (!pattern || !text) return; /* NULL */
  unsigned escape = 0;
  if (argc == 3) {
    const unsigned char* e = sqlite3_value_text(argv[2]);
    if (e) escape = next_char(&e, e + sqlite3_value_bytes(argv[2]));
  }
  sqlite3_result_int(context, matches(text, text + sqlite3_value_bytes(argv[1]), pattern,
                                      pattern + sqlite3_value_bytes(argv[0]), escape));
}

int sqlite3_extension_init(sqlite3* db, char** error, const sqlite3_api_routines* api) {
  (void)error;
  SQLITE_EXTENSION_INIT2(api);
  const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
  int rc = sqlite3_create_function(db, "like", 2, flags, NULL, tsql_like, NULL, NULL);
  if (rc == SQLITE_OK) rc = sqlite3_create_function(db, "like", 3, flags, NULL, tsql_like, NULL, NULL);
  return rc;
}
