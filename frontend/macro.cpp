// Macros: "#define NAME replacement", "#define NAME(a, b) replacement" and
// "#undef NAME".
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
// A macro whose name is followed at once by "(" in its definition takes
// parameters. A use is its name followed by "(" (the name alone stays a
// name): the arguments, split at commas outside parentheses, may come from
// the text or from replacements read already, and go on over lines. Each
// argument is expanded on its own, put in place of its parameter, and the
// result read again with what follows. What a token is never replaced by
// again is its hide set, as C keeps it: the names of the macros that made
// it, which is what ends "#define M ID(M)" and still expands
// "MAX(MAX(a, b), c)". Hide sets are interned sets, alive for one use.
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
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "frontend.h"

namespace {

enum : int64_t { NEVER = INT64_MAX };
// How many tokens a use may hold while it expands, for each token a text
// may have (tooLong).
enum : int { HELD_TOKENS_PER_TOKEN = 64 };

struct Macro {
  TokenCode name;
  int32_t first, count;        // its replacement: pool tokens [first, first + count)
  int32_t params;              // -1 object-like, else its parameters' names before first
  int64_t defined, undefined;  // it stands at the stamps [defined, undefined)
};

GrowBuf macroBuf;  // Macro records, oldest first
GrowBuf poolBuf;   // TokenCodes of the replacements
GrowBuf namedBuf;  // one byte per token: some macro ever had this name
GrowBuf eventBuf;  // int32_t offsets of the directives of the text being lexed
GrowBuf inBuf;     // the lexed tokens and their offsets, copied to read from
GrowBuf pendBuf;   // Tok: the tokens a use brings still to read, the next one last
GrowBuf workBuf;   // Tok: a use's arguments as written and as expanded, its result
GrowBuf bndBuf;    // int32_t: where each argument starts and ends in workBuf
GrowBuf hsBuf;     // HideSet records; record 0 is the empty set
GrowBuf hsNames;   // TokenCode: the names of every hide set, each set sorted
GrowBuf useBuf;    // int32_t pairs: where each use of a macro starts and ends
int64_t committed, stamp;
int32_t resetsSeen;

// A token a use brings and the names of the macros that made it, which it
// is never replaced by again (its hide set, as C keeps one).
struct Tok {
  TokenCode code;
  int32_t hs;
};
struct HideSet {
  int32_t first, count;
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

// Whether macro m has the parameters and replacement of the tokens
// codes[0, params + count), parameters first.
bool sameDefinition(const Macro& m, const TokenCode* codes, int params, int count) {
  return m.count == count && m.params == params &&
         memcmp(items<TokenCode>(poolBuf) + m.first - (params > 0 ? params : 0), codes,
                (size_t)((params > 0 ? params : 0) + count) * sizeof(TokenCode)) == 0;
}

// The parameter list of "#define NAME(a, b) ..." whose "(" is at index at:
// the index after its ")" and the count in *params, -1 after the message.
int parametersAt(const Pass& p, int i, int at, int end, int* params) {
  const char* form =
      "a macro's parameters are names between commas: #define MAX(a, b) ((a) > (b) ? (a) : (b))";
  *params = 0;
  int j = at + 1;
  if (j < end && p.in[j] == T_RPAREN) return j + 1;
  for (;; j++) {
    if (j >= end || !isName(p.in[j])) return failDirective(p, i, j < end ? j : at, form);
    for (int k = at + 1; k < j; k += 2)
      if (p.in[k] == p.in[j])
        return failDirective(p, i, j, "a parameter named twice: give each parameter its own name");
    (*params)++;
    if (++j < end && p.in[j] == T_RPAREN) return j + 1;
    if (j >= end || p.in[j] != T_COMMA) return failDirective(p, i, j < end ? j : at, form);
  }
}

// The index of a "#" or "##" in the replacement [from, end) of a macro
// with parameters, or -1: C pastes and quotes with them, which this
// language does not.
int hashIn(const Pass& p, int from, int end) {
  for (int j = from; j < end; j++)
    if (isHash(p.in[j])) return j;
  return -1;
}

// The macro named at index at with params parameters (names from at + 2
// on, every second token) and the replacement [body, end): it stands from
// the next stamp on, unless the same definition stands already.
int storeMacro(const Pass& p, int i, int at, int params, int body, int end) {
  int64_t e = ++stamp;
  push(eventBuf, p.at[i]);
  int count = end - body, n = 0;
  TokenCode* codes = (TokenCode*)malloc((size_t)(end - at) * sizeof(TokenCode));
  for (int j = at + 2; params > 0 && j < body; j += 2) codes[n++] = p.in[j];
  for (int j = body; j < end; j++) codes[n++] = p.in[j];
  int old = visibleAt(p.in[at], e - 1);
  bool same = old >= 0 && sameDefinition(items<Macro>(macroBuf)[old], codes, params, count);
  if (old >= 0 && !same) {
    items<Macro>(macroBuf)[old].undefined = e;
    noteWith(p.text, p.at[at], "warning", "macro redefined: the new text replaces the earlier one");
  }
  if (!same) {
    for (int j = 0; j < n; j++) push(poolBuf, codes[j]);
    push(macroBuf, Macro{p.in[at], itemCount<TokenCode>(poolBuf) - count, count, params, e, NEVER});
    markNamed(p.in[at]);
  }
  free(codes);
  return 0;
}

// "#define NAME tokens" or "#define NAME(params) tokens" at i, up to end:
// a new macro from the next stamp on.
int defineAt(const Pass& p, int i, int end) {
  int at = i + 2;
  if (at >= end || !isName(p.in[at]))
    return failDirective(p, i, at < end ? at : i + 1,
                         "#define needs a name: #define NAME replacement");
  TokenCode name = p.in[at];
  int params = -1, body = at + 1;
  if (at + 1 < end && p.in[at + 1] == T_LPAREN && p.at[at + 1] == p.at[at] + tokenLength[name]) {
    body = parametersAt(p, i, at + 1, end, &params);
    if (body < 0) return -1;
    int hash = hashIn(p, body, end);
    if (hash >= 0)
      return failDirective(
          p, i, hash, "# and ## are not supported in a macro: write the tokens out, or a function");
  }
  return storeMacro(p, i, at, params, body, end);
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

// ---- Hide sets: interned sorted sets of names, alive for one use --------

void hsReset() {
  hsBuf.len = hsNames.len = 0;
  push(hsBuf, HideSet{0, 0});
}

const TokenCode* hsItems(int32_t h) {
  return items<TokenCode>(hsNames) + items<HideSet>(hsBuf)[h].first;
}
int hsCount(int32_t h) { return items<HideSet>(hsBuf)[h].count; }

bool hsHas(int32_t h, TokenCode name) {
  for (int k = 0; k < hsCount(h); k++)
    if (hsItems(h)[k] == name) return true;
  return false;
}

// The set whose names were just written at the end of hsNames from index
// first: an earlier equal set (and the names taken back) or a new one.
int32_t hsIntern(int32_t first) {
  int count = itemCount<TokenCode>(hsNames) - first;
  const TokenCode* made = items<TokenCode>(hsNames) + first;
  for (int h = 0; h < itemCount<HideSet>(hsBuf); h++)
    if (hsCount(h) == count && memcmp(hsItems(h), made, (size_t)count * sizeof(TokenCode)) == 0) {
      hsNames.len = (Word)first * (Word)sizeof(TokenCode);
      return h;
    }
  push(hsBuf, HideSet{first, count});
  return itemCount<HideSet>(hsBuf) - 1;
}

// The union (both) or the intersection of sets a and b.
int32_t hsMerge(int32_t a, int32_t b, bool both) {
  if (a == b) return a;
  if (both && (a == 0 || b == 0)) return a + b;
  int32_t first = itemCount<TokenCode>(hsNames);
  int i = 0, j = 0, na = hsCount(a), nb = hsCount(b);
  while (i < na || j < nb) {
    TokenCode x = i < na ? hsItems(a)[i] : INT32_MAX, y = j < nb ? hsItems(b)[j] : INT32_MAX;
    if (x == y || both) push(hsNames, x < y ? x : y);
    i += x <= y;
    j += y <= x;
  }
  return hsIntern(first);
}

int32_t hsWith(int32_t h, TokenCode name) {
  int32_t first = itemCount<TokenCode>(hsNames);
  push(hsNames, name);
  return hsMerge(h, hsIntern(first), true);
}

// ---- Expansion --------------------------------------------------------------

// Reading the tokens of one use: those pushed on pendBuf above base, then,
// at the top level (input), the text's own after index i, which a use's
// arguments may go on into. Tokens the scan gives are written at the use's
// offset (the top level) or after workBuf's end (an argument expanded).
struct Scan {
  Pass* p;
  int base;
  bool input;
  int i, lastIn;
  int64_t s;
  int32_t offset;
};

int pendCount() { return itemCount<Tok>(pendBuf); }
Tok popPend() {
  pendBuf.len -= (Word)sizeof(Tok);
  return items<Tok>(pendBuf)[pendCount()];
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

// Whether the tokens a use holds while it expands are past what any text
// may become: a use nested in its own argument doubles at each level
// (SQ(SQ(SQ(...)))), and every level of nesting holds a copy of its
// arguments, so a deep one fails with the message before memory does.
bool tooLong(const Scan& sc) {
  if (itemCount<Tok>(workBuf) + pendCount() <= HELD_TOKENS_PER_TOKEN * sc.p->cap) return false;
  reportError("source too long : more than %d tokens\n", sc.p->cap);
  noteAt(sc.p->text, sc.offset);
  return true;
}

bool emit(Scan& sc, Tok t) {
  if (sc.input) return put(*sc.p, t.code, sc.offset);
  push(workBuf, t);
  return !tooLong(sc);
}

// The next token of the use, false at its end. A directive is no part of
// an argument: it fails with its message, *failed set.
bool nextTok(Scan& sc, Tok* t, bool* failed) {
  if (pendCount() > sc.base) {
    *t = popPend();
    return true;
  }
  Pass& p = *sc.p;
  if (!sc.input || sc.i >= p.n) return false;
  if (directiveAt(p, sc.i) && lineBreakBefore(p, sc.i)) {
    failDirective(p, sc.i, sc.i,
                  "a directive inside a macro's arguments: close the use with ')' first");
    *failed = true;
    return false;
  }
  *t = Tok{p.in[sc.i], 0};
  sc.lastIn = sc.i++;
  return true;
}

bool nextIsParen(const Scan& sc) {
  if (pendCount() > sc.base) return items<Tok>(pendBuf)[pendCount() - 1].code == T_LPAREN;
  return sc.input && sc.i < sc.p->n && sc.p->in[sc.i] == T_LPAREN;
}

// The note of a use's message, at the use.
void useFailed(const Scan& sc, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void useFailed(const Scan& sc, const char* fmt, ...) {
  char note[200];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(note, sizeof note, fmt, ap);
  va_end(ap);
  diagExplain("%s", note);
  noteAt(sc.p->text, sc.offset);
}

// The arguments of macro m's use after its "(": each one's tokens on
// workBuf, their bounds on bndBuf; the hide set of the ")" in *close, the
// count, or -1 after the message.
int collectArgs(Scan& sc, const Macro& m, int32_t* close) {
  int depth = 0, args = 0;
  push(bndBuf, itemCount<Tok>(workBuf));
  for (;;) {
    Tok t;
    bool failed = false;
    if (!nextTok(sc, &t, &failed)) {
      if (failed) return -1;
      reportError("syntax error : %s (\n", tokenText[m.name]);
      useFailed(sc, "the use of %s is not closed: its arguments end with ')'", tokenText[m.name]);
      return -1;
    }
    if (depth == 0 && (t.code == T_COMMA || t.code == T_RPAREN)) {
      push(bndBuf, itemCount<Tok>(workBuf));
      args++;
      if (t.code == T_RPAREN) {
        *close = t.hs;
        return args;
      }
      push(bndBuf, itemCount<Tok>(workBuf));
      continue;
    }
    depth += (t.code == T_LPAREN) - (t.code == T_RPAREN);
    push(workBuf, t);
  }
}

bool scanAll(Scan& sc);

// Argument k (bounds at bndBuf[b + 2k]) expanded on its own, as C does
// before it takes a parameter's place: its bounds pushed on bndBuf.
bool expandArg(Scan& sc, int b, int k) {
  int from = items<int32_t>(bndBuf)[b + 2 * k], to = items<int32_t>(bndBuf)[b + 2 * k + 1];
  Scan inner = {sc.p, pendCount(), false, 0, 0, sc.s, sc.offset};
  for (int j = to - 1; j >= from; j--) push(pendBuf, items<Tok>(workBuf)[j]);
  push(bndBuf, itemCount<Tok>(workBuf));
  if (tooLong(sc) || !scanAll(inner)) return false;
  push(bndBuf, itemCount<Tok>(workBuf));
  return true;
}

// Macro m's replacement with each parameter's argument in its place, the
// names of hs added to every token, pushed to be read next.
void substitute(const Macro& m, int32_t hs, int b, int params) {
  const TokenCode* pool = items<TokenCode>(poolBuf);
  int first = itemCount<Tok>(workBuf);
  for (int j = m.first; j < m.first + m.count; j++) {
    int k = 0;
    while (k < params && pool[m.first - params + k] != pool[j]) k++;
    if (k == params) {
      push(workBuf, Tok{pool[j], hs});
      continue;
    }
    int from = items<int32_t>(bndBuf)[b + 2 * params + 2 * k],
        to = items<int32_t>(bndBuf)[b + 2 * params + 2 * k + 1];
    for (int a = from; a < to; a++) {
      Tok t = items<Tok>(workBuf)[a];
      push(workBuf, Tok{t.code, hsMerge(t.hs, hs, true)});
    }
  }
  for (int j = itemCount<Tok>(workBuf) - 1; j >= first; j--) push(pendBuf, items<Tok>(workBuf)[j]);
}

// The use of macro m (with parameters) whose name t is read and whose "("
// comes next: replaced by its expansion, to be read next.
bool expandCall(Scan& sc, int macro, Tok t) {
  Tok paren;
  bool failed = false;
  nextTok(sc, &paren, &failed);
  int w = itemCount<Tok>(workBuf), b = itemCount<int32_t>(bndBuf);
  int32_t close = 0;
  int args = collectArgs(sc, items<Macro>(macroBuf)[macro], &close);
  if (args < 0) return false;
  const Macro m = items<Macro>(macroBuf)[macro];
  if (m.params == 0 && args == 1 && items<int32_t>(bndBuf)[b] == items<int32_t>(bndBuf)[b + 1])
    args = 0;
  if (args != m.params) {
    reportError("wrong number of arguments : %s takes %d\n", tokenText[m.name], m.params);
    useFailed(sc, "this use of the macro %s gives %d", tokenText[m.name], args);
    return false;
  }
  for (int k = 0; k < args; k++)
    if (!expandArg(sc, b, k)) return false;
  substitute(m, hsWith(hsMerge(t.hs, close, false), m.name), b, m.params);
  workBuf.len = (Word)w * (Word)sizeof(Tok);
  bndBuf.len = (Word)b * (Word)sizeof(int32_t);
  return !tooLong(sc);
}

// One token read: a macro's name is replaced (unless its hide set holds
// it, or it takes parameters and no "(" follows), anything else given.
bool step(Scan& sc, Tok t) {
  int macro = everNamed(t.code) && !hsHas(t.hs, t.code) ? visibleAt(t.code, sc.s) : -1;
  if (macro < 0) return emit(sc, t);
  const Macro& m = items<Macro>(macroBuf)[macro];
  if (m.params >= 0) return nextIsParen(sc) ? expandCall(sc, macro, t) : emit(sc, t);
  int32_t hs = hsWith(t.hs, m.name);
  for (int j = m.first + m.count - 1; j >= m.first; j--)
    push(pendBuf, Tok{items<TokenCode>(poolBuf)[j], hs});
  return !tooLong(sc);
}

// Every token of the scan's pushed part read and given.
bool scanAll(Scan& sc) {
  while (pendCount() > sc.base)
    if (!step(sc, popPend())) return false;
  return true;
}

// The use of a macro at input index i: the index after its last token, -1
// after a message.
int expandUse(Pass& p, int i, int64_t s) {
  hsReset();
  pendBuf.len = workBuf.len = bndBuf.len = 0;
  Scan sc = {&p, 0, true, i + 1, i, s, p.at[i]};
  push(pendBuf, Tok{p.in[i], 0});
  if (!scanAll(sc)) return -1;
  push(useBuf, p.at[i]);
  push(useBuf, p.at[sc.lastIn] + tokenLength[p.in[sc.lastIn]]);
  return sc.i;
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
  if (macro >= 0 &&
      (items<Macro>(macroBuf)[macro].params < 0 || (i + 1 < p.n && p.in[i + 1] == T_LPAREN)))
    return expandUse(p, i, s);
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

// Only a definition can make a text expand: a text whose '#'s are all
// #include lines (or lie in strings) compiles where it always has, so its
// allocations and code bytes stay as they were.
bool macrosMayExpand(const char* text) {
  if (macroBuf.len > 0) return true;
  for (const char* h = strchr(text, '#'); h; h = strchr(h + 1, '#')) {
    const char* w = h + 1;
    while (*w == ' ' || *w == '\t') w++;
    if (strncmp(w, "define", 6) == 0) return true;
  }
  return false;
}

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
