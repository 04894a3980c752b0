// Object-like macros: "#define NAME replacement" and "#undef NAME".
//
// Macros work on tokens, right after a text is lexed and before anything
// else reads it: expandMacros drops each directive line from the tokens and
// puts a macro's replacement in place of every later use of its name, so
// the compiler never sees either. A directive is a "#" that starts its line
// followed by define or undef on the same line; the line ends the
// replacement (a line's end is a line feed between two tokens, outside a
// block comment). A replacement is rescanned for other macros, except the
// ones being replaced already, as C does, so "#define A B + 1" uses B's
// definition at A's use and "#define x x + 1" ends. Every token a use
// brings gets the use's offset, so that a note on it points at the name
// the script wrote.
//
// The table lasts for the process, as a variable does: a definition typed
// at the prompt stands for the lines after it, until "#undef" or a new
// definition (a warning when its text differs, as C compilers give one).
// A text's directives count once it has compiled (macrosCommit); a text
// that fails leaves the table as it was. Definitions are never removed:
// each directive is an event with a number (its stamp), a macro stands
// from the stamp that defined it to the one that ended it, and a
// function's definition kept from an earlier text (lexed again behind
// every later text) is expanded with the macros that stood where it was
// written, whatever happened since. Its own directives were counted then
// and are dropped without effect.
//
// A text without "#" and without a name any macro ever had is left as it
// is, so no program of the first design changes.
#include <stdio.h>
#include <string.h>

#include "frontend.h"

namespace {

enum : int64_t { NEVER = INT64_MAX };

struct Macro {
  TokenCode name;
  int32_t first, count;        // its replacement: pool tokens [first, first + count)
  int64_t defined, undefined;  // it stands at the stamps [defined, undefined)
};

GrowBuf macroBuf;  // Macro records, oldest first
GrowBuf poolBuf;   // TokenCodes of the replacements
GrowBuf namedBuf;  // one byte per token: some macro ever had this name
GrowBuf eventBuf;  // int32_t offsets of the directives of the text being lexed
GrowBuf inBuf;     // the lexed tokens and their offsets, copied to read from
GrowBuf stackBuf;  // Expansion records of the replacements being read
GrowBuf useBuf;    // int32_t pairs: where each use of a macro starts and ends
int64_t committed, stamp;
int32_t resetsSeen;

struct Expansion {
  int32_t macro, next;
};

template <typename T>
T* items(GrowBuf& g) {
  return (T*)g.data;
}
template <typename T>
int itemCount(const GrowBuf& g) {
  return g.data ? (int)(g.len / (Word)sizeof(T)) : 0;
}
template <typename T>
void push(GrowBuf& g, const T& v) {
  if (!g.data) GrowBuf_init(&g, 64 * (Word)sizeof(T));
  GrowBuf_reserve(&g, g.len + (Word)sizeof(T));
  memcpy(g.data + g.len, &v, sizeof(T));
  g.len += (Word)sizeof(T);
}

bool everNamed(TokenCode t) { return t >= 0 && t < namedBuf.len && namedBuf.data[t] != 0; }

void markNamed(TokenCode t) {
  Word old = namedBuf.data ? namedBuf.len : 0;
  if (t >= old) {
    if (!namedBuf.data) GrowBuf_init(&namedBuf, 1024);
    GrowBuf_reserve(&namedBuf, (Word)t + 1);
    memset(namedBuf.data + old, 0, (size_t)((Word)t + 1 - old));
    namedBuf.len = (Word)t + 1;
  }
  namedBuf.data[t] = 1;
}

// The macro named t that stands at stamp s, or -1.
int visibleAt(TokenCode t, int64_t s) {
  Macro* m = items<Macro>(macroBuf);
  for (int i = itemCount<Macro>(macroBuf) - 1; i >= 0; i--)
    if (m[i].name == t && m[i].defined <= s && s < m[i].undefined) return i;
  return -1;
}

// Back to the committed table: the directives of a text that did not
// compile are undone. After a reset of the token table, whose codes the
// table holds, nothing is kept.
void dropPending() {
  if (resetsSeen != tokenTableResets) {
    macroBuf.len = poolBuf.len = namedBuf.len = 0;
    committed = 0;
    resetsSeen = tokenTableResets;
  }
  Macro* m = items<Macro>(macroBuf);
  int count = itemCount<Macro>(macroBuf);
  while (count > 0 && m[count - 1].defined > committed) count--;
  if (macroBuf.data) macroBuf.len = (Word)count * (Word)sizeof(Macro);
  if (poolBuf.data)
    poolBuf.len =
        count > 0 ? (Word)(m[count - 1].first + m[count - 1].count) * sizeof(TokenCode) : 0;
  for (int i = 0; i < count; i++)
    if (m[i].undefined > committed) m[i].undefined = NEVER;
  stamp = committed;
  eventBuf.len = 0;
}

// The state of one text's pass: the tokens as lexed (in), where they go
// (out), and what a note needs.
struct Pass {
  const char* text;
  const TokenCode* in;
  const int32_t* at;
  int n;
  TokenCode* codes;
  int32_t* offsets;
  int out, cap;
  int64_t (*keptStamp)(int32_t offset);
};

bool isHash(TokenCode t) { return tokenText[t][0] == '#' && tokenText[t][1] == 0; }
bool isWord(TokenCode t, const char* w) { return strcmp(tokenText[t], w) == 0; }
bool isName(TokenCode t) {
  int c = (unsigned char)tokenText[t][0];
  return isIdentChar(c) && !(c >= '0' && c <= '9');
}

// Whether a line ends between the token at index i - 1 and the one at i.
bool lineBreakBefore(const Pass& p, int i) {
  if (i == 0) return true;
  const char* s = p.text + p.at[i - 1] + tokenLength[p.in[i - 1]];
  const char* e = p.text + p.at[i];
  for (; s < e; s++) {
    if (*s == '\n') return true;
    if (s[0] == '/' && s[1] == '*') {
      const char* close = strstr(s + 2, "*/");
      if (!close || close >= e) return false;
      s = close + 1;
    }
  }
  return false;
}

// The index after the last token of the line that index i is on.
int lineEnd(const Pass& p, int i) {
  int j = i + 1;
  while (j < p.n && !lineBreakBefore(p, j)) j++;
  return j;
}

// Whether the tokens at i start a directive this pass handles.
bool directiveAt(const Pass& p, int i) {
  return isHash(p.in[i]) && i + 1 < p.n && !lineBreakBefore(p, i + 1) &&
         (isWord(p.in[i + 1], "define") || isWord(p.in[i + 1], "undef"));
}

// The directive's message on standard output and its note at index at.
int failDirective(const Pass& p, int i, int at, const char* note) {
  char shown[160];
  int len = 0, end = lineEnd(p, i);
  for (int j = i; j < end && j < i + 4 && len < 100; j++)
    len += snprintf(shown + len, sizeof shown - (size_t)len, "%s%s", j > i ? " " : "",
                    tokenText[p.in[j]]);
  reportError("syntax error : %s\n", shown);
  diagExplain("%s", note);
  noteAt(p.text, p.at[at < p.n ? at : p.n - 1]);
  return -1;
}

bool sameReplacement(const Macro& m, const TokenCode* codes, int count) {
  return m.count == count &&
         memcmp(items<TokenCode>(poolBuf) + m.first, codes, (size_t)count * sizeof(TokenCode)) == 0;
}

// "#define NAME tokens" at i, up to end: a new macro from the next stamp on.
int defineAt(const Pass& p, int i, int end) {
  int at = i + 2;
  if (at >= end || !isName(p.in[at]))
    return failDirective(p, i, at < end ? at : i + 1,
                         "#define needs a name: #define NAME replacement");
  TokenCode name = p.in[at];
  if (at + 1 < end && tokenText[p.in[at + 1]][0] == '(' &&
      p.at[at + 1] == p.at[at] + tokenLength[name])
    return failDirective(p, i, at + 1,
                         "a macro with parameters is not supported: write a function, "
                         "int sq(int x) { return x * x; }");
  int64_t e = ++stamp;
  push(eventBuf, p.at[i]);
  int old = visibleAt(name, e - 1), count = end - (at + 1);
  if (old >= 0 && sameReplacement(items<Macro>(macroBuf)[old], p.in + at + 1, count)) return 0;
  if (old >= 0) {
    items<Macro>(macroBuf)[old].undefined = e;
    noteWith(p.text, p.at[at], "warning", "macro redefined: the new text replaces the earlier one");
  }
  Macro m = {name, itemCount<TokenCode>(poolBuf), count, e, NEVER};
  for (int j = at + 1; j < end; j++) push(poolBuf, p.in[j]);
  push(macroBuf, m);
  markNamed(name);
  return 0;
}

// "#undef NAME" at i, up to end: the macro ends at the next stamp.
int undefAt(const Pass& p, int i, int end) {
  int at = i + 2;
  if (at >= end || !isName(p.in[at]) || end != at + 1)
    return failDirective(p, i, at < end && isName(p.in[at]) ? at + 1 : at,
                         "#undef takes one name: #undef NAME");
  int64_t e = ++stamp;
  push(eventBuf, p.at[i]);
  int old = visibleAt(p.in[at], e - 1);
  if (old >= 0) items<Macro>(macroBuf)[old].undefined = e;
  return 0;
}

bool put(Pass& p, TokenCode t, int32_t offset) {
  if (p.out > p.cap) {
    reportError("source too long : more than %d tokens\n", p.cap);
    noteAt(p.text, offset);
    return false;
  }
  p.codes[p.out] = t;
  p.offsets[p.out++] = offset;
  return true;
}

bool expanding(int macro) {
  Expansion* s = items<Expansion>(stackBuf);
  for (int k = itemCount<Expansion>(stackBuf) - 1; k >= 0; k--)
    if (items<Macro>(macroBuf)[s[k].macro].name == items<Macro>(macroBuf)[macro].name) return true;
  return false;
}

// The replacement of macro `first`, its macros replaced in turn, at the
// offset of the use; false after the message.
bool expand(Pass& p, int first, int64_t s, int32_t offset) {
  stackBuf.len = 0;
  push(stackBuf, Expansion{first, 0});
  while (itemCount<Expansion>(stackBuf) > 0) {
    Expansion& top = items<Expansion>(stackBuf)[itemCount<Expansion>(stackBuf) - 1];
    const Macro& m = items<Macro>(macroBuf)[top.macro];
    if (top.next == m.count) {
      stackBuf.len -= (Word)sizeof(Expansion);
      continue;
    }
    TokenCode t = items<TokenCode>(poolBuf)[m.first + top.next++];
    int inner = everNamed(t) ? visibleAt(t, s) : -1;
    if (inner >= 0 && !expanding(inner))
      push(stackBuf, Expansion{inner, 0});
    else if (!put(p, t, offset))
      return false;
  }
  return true;
}

// One token at i or the directive it starts: the index after it, -1 after
// a message.
int passToken(Pass& p, int i) {
  TokenCode t = p.in[i];
  bool candidate = isHash(t) || everNamed(t);
  int64_t kept = candidate ? p.keptStamp(p.at[i]) : -1;
  if (isHash(t) && directiveAt(p, i)) {
    int end = lineEnd(p, i);
    if (kept >= 0) return end;  // counted when its text compiled
    if (!lineBreakBefore(p, i))
      return failDirective(p, i, i, "a directive starts its line: put it on a line of its own");
    int r = isWord(p.in[i + 1], "define") ? defineAt(p, i, end) : undefAt(p, i, end);
    return r < 0 ? -1 : end;
  }
  int64_t s = kept >= 0 ? kept : stamp;
  int macro = everNamed(t) ? visibleAt(t, s) : -1;
  if (macro >= 0) {
    push(useBuf, p.at[i]);
    push(useBuf, p.at[i] + tokenLength[t]);
    return expand(p, macro, s, p.at[i]) ? i + 1 : -1;
  }
  return put(p, t, p.at[i]) ? i + 1 : -1;
}

// Whether the text may hold a directive or a macro's use: without either it
// is left alone, and nothing is allocated for it (an "#include" line keeps
// the heap, and with it every listing, as it was).
bool needsPass(const TokenCode* codes, int n) {
  for (int i = 1; i <= n; i++) {
    if (everNamed(codes[i])) return true;
    if (isHash(codes[i]) && i < n &&
        (isWord(codes[i + 1], "define") || isWord(codes[i + 1], "undef")))
      return true;
  }
  return false;
}

}  // namespace

int expandMacros(const char* text, TokenCode* codes, int32_t* offsets, int n, int cap,
                 int64_t (*keptStamp)(int32_t offset)) {
  dropPending();
  useBuf.len = 0;
  if (!needsPass(codes, n)) return n;
  Word bytes = (Word)n * (Word)(sizeof(TokenCode) + sizeof(int32_t)) + 16;
  if (!inBuf.data) GrowBuf_init(&inBuf, bytes);
  GrowBuf_reserve(&inBuf, bytes);
  TokenCode* in = (TokenCode*)inBuf.data;
  int32_t* at = (int32_t*)(in + n);
  memcpy(in, codes + 1, (size_t)n * sizeof(TokenCode));
  memcpy(at, offsets + 1, (size_t)n * sizeof(int32_t));
  Pass p = {text, in, at, n, codes, offsets, 1, cap, keptStamp};
  for (int i = 0; i < n;) {
    i = passToken(p, i);
    if (i < 0) return -1;
  }
  return p.out - 1;
}

void macrosCommit() {
  committed = stamp;
  eventBuf.len = 0;
}

int64_t macroStampAt(int32_t offset) {
  int64_t s = committed;
  for (int k = 0; k < itemCount<int32_t>(eventBuf); k++) s += items<int32_t>(eventBuf)[k] < offset;
  return s;
}

bool macrosMayExpand(const char* text) { return macroBuf.len > 0 || strchr(text, '#') != nullptr; }

int32_t macroUseEnd(int32_t offset) {
  const int32_t* use = items<int32_t>(useBuf);
  int lo = 0, hi = itemCount<int32_t>(useBuf) / 2;  // the uses in the order of their offsets
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    if (use[2 * mid] < offset)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo < itemCount<int32_t>(useBuf) / 2 && use[2 * lo] == offset ? use[2 * lo + 1] : -1;
}
