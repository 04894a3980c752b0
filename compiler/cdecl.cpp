// C declarations as C programmers write them: the type words const, long
// (long int) and "enum Name" in front of a declarator, and the enum
// statement that lists constants.
//
// Every variable is a word, and long is one word too (64 bits in runner64,
// 32 in runner32, as C's long on these platforms), so these type words say
// nothing the compiler needs: right after lexing, normalizeTypeWords
// rewrites each run of them ("const int", "long", "const long int",
// "enum Color") that stands in front of a name into the one token "int"
// and drops the rest. Everything after that (statements, parameters, return
// types, for headers, a function's locals) sees the int declarations it
// always knew, so each form works wherever int does and compiles to the
// same code. A run holds one of the new words ("int const x;" too, which
// the first design rejected), so no text of the first design changes.
//
// A cast is C's prefix operator "(type)" in front of an operand where no
// operand ends before its "(" (after one, the parentheses hold a call's
// arguments). A cast to these words changes nothing, so it binds exactly
// as C's does once it is dropped: "(int)a + b" is "a + b", "(long)-1" is
// "-1"; normalizeTypeWords drops its tokens. A cast to any other C type
// ("(char)", "(unsigned)", "(int *)") would compute differently and is an
// error (checkCasts). A name in parentheses that is no type word stays an
// expression. The tokens as written are kept beside the rewritten ones for
// the syntax error message, which quotes the statement as the script wrote
// it.
//
// const is checked within the text that declares it: once the functions'
// locals have their own tokens, an assignment, a step or an element store
// of a name a const declaration (or an enum) declared, after that
// declaration, is an error. An enum's constants are variables that the
// statement assigns when it runs, in order, as "int A = 0, B = 5, C = B + 1;"
// would: a constant without a value is the one before it plus 1 (0 for the
// first), so a value may be any expression.
#include <stdio.h>
#include <string.h>

#include "compiler_internal.h"

namespace {

bool isTypeWordText(TokenCode t) {
  static const char* const WORDS[] = {"int",    "long",     "const",  "enum",    "char",
                                      "short",  "unsigned", "signed", "float",   "double",
                                      "void",   "static",   "struct", "union",   "typedef",
                                      "extern", "register", "auto",   "volatile"};
  for (const char* w : WORDS)
    if (tokenIs(t, w)) return true;
  return false;
}

// isTypeWord's answers by token code (0 not asked yet, 1 no, 2 yes): a code
// keeps its text until the token table is reset, and the question comes
// several times for every token of every text.
uint8_t* typeWordKnown;
int32_t typeWordCap, typeWordResets = -1;

void growTypeWordKnown(TokenCode t) {
  int32_t cap = typeWordCap > 0 ? typeWordCap : 1024;
  while (cap <= t) cap *= 2;
  uint8_t* grown = (uint8_t*)aMalloc(cap);
  memset(grown, 0, (size_t)cap);
  if (typeWordKnown) {
    if (typeWordResets == tokenTableResets) memcpy(grown, typeWordKnown, (size_t)typeWordCap);
    aFree(typeWordKnown, typeWordCap);
  }
  typeWordKnown = grown, typeWordCap = cap, typeWordResets = tokenTableResets;
}

// Words that name or qualify C types: no run of type words follows one,
// and none is a declarator's name.
bool isTypeWord(TokenCode t) {
  if (typeWordResets != tokenTableResets && typeWordKnown)
    memset(typeWordKnown, 0, (size_t)typeWordCap), typeWordResets = tokenTableResets;
  if (t >= typeWordCap) growTypeWordKnown(t);
  if (!typeWordKnown[t]) typeWordKnown[t] = isTypeWordText(t) ? 2 : 1;
  return typeWordKnown[t] == 2;
}

bool isDeclaratorName(TokenCode t) { return isVariableName(t) && !isTypeWord(t); }

// The tokens as lexed, when normalizeTypeWords changed them: codes
// 1..writtenCount, and for each position of tokenCodes the position of its
// token there. The const runs of this text: the position of their "int" in
// tokenCodes and whether the declaration lists declarators up to its ";" (a
// statement or a for header) or has one (a parameter). Made at the first
// rewrite, so that a text without the type words allocates nothing.
struct Written {
  TokenCode codes[TOKEN_CODES_SIZE];
  int32_t pos[TOKEN_CODES_SIZE];
  int32_t constAt[TOKEN_CODES_SIZE];
  bool constList[TOKEN_CODES_SIZE];
};
Written* written;
int32_t writtenCount, constRuns;
bool rewritten;

// The end of the type words at i (the position after them): const (any
// number of times), long and int (once each), "enum Name" not followed by
// "{" (once, without long or int). *fresh tells whether one of them is not
// int, which a declaration of the first design never began with.
int typeWordsEnd(const TokenCode* codes, int i, int n, bool* isConst, bool* fresh) {
  bool c = false, l = false, in = false, e = false;
  int p = i;
  while (p <= n) {
    TokenCode t = codes[p];
    if (tokenIs(t, "const")) {
      c = true;
    } else if (tokenIs(t, "long") && !l && !e) {
      l = true;
    } else if (tokenIs(t, "int") && !in && !e) {
      in = true;
    } else if (tokenIs(t, "enum") && !e && !l && !in && p + 2 <= n &&
               isDeclaratorName(codes[p + 1]) && codes[p + 2] != T_LBRACE) {
      e = true;
      p++;
    } else {
      break;
    }
    p++;
  }
  *isConst = c;
  *fresh = c || l || e;
  return p;
}

// The end of the run of type words at i that declares a name, or i when
// none starts there: type words with at least one of the new words among
// them ("int const" too), and a declarator's name after them.
int typeRunEnd(const TokenCode* codes, int i, int n, bool* isConst) {
  bool fresh = false;
  int p = typeWordsEnd(codes, i, n, isConst, &fresh);
  bool follows = i > 1 && isTypeWord(codes[i - 1]);
  // "long long" stops at its second long, which names nothing: no type here
  if (!fresh || p > n || follows || !isDeclaratorName(codes[p])) return i;
  return p;
}

// Whether the token t ends an operand, so that a "(" after it opens a
// call's arguments ("f(int) - 1" passes a variable named int) rather than a
// cast. The statement words that an expression follows end none.
bool endsOperand(TokenCode t) {
  static const char* const STATEMENT_WORDS[] = {"print", "return", "case", "else", "do"};
  if (t == T_RPAREN || t == T_RBRACK) return true;
  if (!isOperandToken(t)) return false;
  for (const char* w : STATEMENT_WORDS)
    if (tokenIs(t, w)) return false;
  return true;
}

// Whether an operand starts at codes[p]: a name, a literal, "(" or a
// prefix operator. A step must itself be followed by a name or "(", so
// that "(x)++ + 1" and "(x)--;" step a variable in parentheses as before.
bool startsOperand(const TokenCode* codes, int p, int n) {
  if (p > n) return false;
  TokenCode t = codes[p];
  if (tokenIs(t, "++") || tokenIs(t, "--"))
    return p < n && (isOperandToken(codes[p + 1]) || codes[p + 1] == T_LPAREN);
  return isOperandToken(t) || t == T_LPAREN || t == T_MINUS || t == T_PLUS || tokenIs(t, "!") ||
         tokenIs(t, "~");
}

// The end of a cast at i whose "(" follows the token before (-1 for none)
// and the position after its ")": "(" type words ")" in front of an
// operand, where no operand ends before it. allWords takes every C type
// word and "*" as a cast's words (the casts that are errors), else only
// the words a declaration takes. i when no such cast starts there.
int castEnd(const TokenCode* codes, int i, int n, TokenCode before, bool allWords) {
  if (codes[i] != T_LPAREN || i + 2 > n || (before >= 0 && endsOperand(before))) return i;
  int p = i + 1;
  if (allWords) {
    while (p <= n && (isTypeWord(codes[p]) || (p > i + 1 && tokenIs(codes[p], "*")))) p++;
  } else {
    bool isConst = false, fresh = false;
    p = typeWordsEnd(codes, p, n, &isConst, &fresh);
  }
  if (p == i + 1 || p > n || codes[p] != T_RPAREN || !startsOperand(codes, p + 1, n)) return i;
  return p + 1;
}

// Whether the declaration whose type stands at i (before the rewrite)
// lists declarators: not a parameter, which follows "(" (not a for
// header's) or ",".
bool declaresList(const TokenCode* codes, int i) {
  if (i <= 1) return true;
  TokenCode before = codes[i - 1];
  if (before == T_COMMA) return false;
  return before != T_LPAREN || (i >= 3 && tokenIs(codes[i - 2], "for"));
}

// An assignment operator of any form ("=", "+=" ... ">>=") or a step.
bool assignsAfter(TokenCode t) {
  const char* s = tokenText[t];
  size_t n = strlen(s);
  if (tokenIs(t, "++") || tokenIs(t, "--") || tokenIs(t, "=")) return true;
  if (n < 2 || s[n - 1] != '=' || isIdentChar((unsigned char)s[0]) || s[0] == '"') return false;
  return !tokenIs(t, "==") && !tokenIs(t, "!=") && !tokenIs(t, "<=") && !tokenIs(t, ">=");
}

// Whether the name at q is assigned there: "x = ...", "x += ...", "x++",
// "++x", or an element of it ("x[i] = ...", "x[i][j]++").
bool assignedAt(int q) {
  if (q > 1 && (tokenIs(tokenCodes[q - 1], "++") || tokenIs(tokenCodes[q - 1], "--"))) return true;
  int p = q + 1;
  while (p <= sourceTokens && tokenCodes[p] == T_LBRACK) {  // every index: a[i][j] = ...
    for (int depth = 0; p <= sourceTokens; p++) {
      depth += (tokenCodes[p] == T_LBRACK) - (tokenCodes[p] == T_RBRACK);
      if (depth == 0) break;
    }
    p++;
  }
  return p <= sourceTokens + 1 && assignsAfter(tokenCodes[p]);
}

// The first assignment of the constant c in [from, to), -1 for none.
int assignmentOf(TokenCode c, int from, int to) {
  for (int q = from; q < to; q++)
    if (tokenCodes[q] == c && assignedAt(q)) return q;
  return -1;
}

// A parameter keeps its name in the header and is the function's local in
// the body: the first assignment of that local in the body after the
// parameter at d, -1 for none.
int parameterAssignment(int d) {
  int open = d, depth = 0, q = -1;
  while (open <= sourceTokens && tokenCodes[open] != T_LBRACE) open++;
  for (int p = open; p <= sourceTokens && q < 0; p++) {
    depth += (tokenCodes[p] == T_LBRACE) - (tokenCodes[p] == T_RBRACE);
    if (depth == 0) break;
    TokenCode t = tokenCodes[p];
    if (isFunctionLocal(t) && strcmp(tokenShown(t), tokenText[tokenCodes[d]]) == 0)
      q = assignmentOf(t, p, p + 1);
  }
  return q;
}

int failAssigned(int q) {
  const char* name = tokenShown(tokenCodes[q]);
  reportError("assignment of a constant : %s\n", name);
  diagExplain("'%s' is declared const (or in an enum): it keeps its value", name);
  return failAtPos(q);
}

// The declarators' names of the const declaration whose "int" is at i,
// into out; their count. A list ends at its ";" (or a for header's).
int constNames(int i, bool list, int32_t* out, int cap) {
  int count = 0, depth = 0;
  bool atName = true;
  for (int p = i + 1; p <= sourceTokens && count < cap; p++) {
    TokenCode t = tokenCodes[p];
    if (t == T_SEMI || (depth == 0 && t == T_RPAREN)) break;
    if (atName && depth == 0) out[count++] = p;
    if (!list) break;
    atName = false;
    depth += (t == T_LPAREN || t == T_LBRACK || t == T_LBRACE) -
             (t == T_RPAREN || t == T_RBRACK || t == T_RBRACE);
    if (t == T_COMMA && depth == 0) atName = true;
  }
  return count;
}

// The position of the "{" of an enum statement at pc ("enum {" or "enum
// Name {"), -1 when it is not that form.
int enumBrace(int pc) {
  if (!tokenIs(tokenCodes[pc], "enum")) return -1;
  if (tokenCodes[pc + 1] == T_LBRACE) return pc + 1;
  return isDeclaratorName(tokenCodes[pc + 1]) && tokenCodes[pc + 2] == T_LBRACE ? pc + 2 : -1;
}

// Position of the first "}" after the "{" at open within the source, -1.
int enumClose(int open) {
  for (int p = open + 1; p <= sourceTokens; p++)
    if (tokenCodes[p] == T_RBRACE)
      return p;
    else if (tokenCodes[p] == T_LBRACE || tokenCodes[p] == T_SEMI)
      return -1;
  return -1;
}

// Position of the first "," at bracket depth 0 in [from, end), else end.
int itemEnd(int from, int end) {
  int depth = 0;
  for (int i = from; i < end; i++) {
    TokenCode t = tokenCodes[i];
    depth += (t == T_LPAREN || t == T_LBRACK) - (t == T_RPAREN || t == T_RBRACK);
    if (t == T_COMMA && depth == 0) return i;
  }
  return end;
}

int failEnum(int pos, const char* note, Word* err) {
  diagExplain("%s", note);
  failExplained(pos);
  *err = -1;
  return 1;
}

// Whether the name at pos is one of the enum's constants before it.
bool namedBefore(int open, int pos) {
  for (int p = open + 1; p < pos; p = itemEnd(p, pos) + 1)
    if (tokenCodes[p] == tokenCodes[pos]) return true;
  return false;
}

// One constant [from, stop) of an enum: "Name" (prev + 1, or 0 for the
// first) or "Name = value"; false when the value fails.
bool compileEnumItem(int from, int stop, TokenCode prev) {
  TokenCode name = tokenCodes[from];
  if (stop == from + 1) {
    if (prev == 0)
      irEmit(OP_CPY, name, T_D0);
    else
      irEmit(OP_ADD, name, prev, T_D1);
    return true;
  }
  failNear(from + 2);  // a value that fails without a nearer cause: the note points at it
  Word v = compileSpan(from, stop);
  tmpFree(v);
  return v >= 0;
}

// What is wrong with the constant [p, stop) of an enum whose "{" is at
// open before it compiles, with the position it is at; null when nothing.
const char* enumItemFault(int open, int p, int stop, int* at) {
  *at = p;
  if (!isDeclaratorName(tokenCodes[p]))
    return "a name expected: each constant of an enum is a name";
  if (namedBefore(open, p)) return "this name is a constant of the enum already";
  *at = p + 1;
  if (stop > p + 1 && tokenCodes[p + 1] != T_ASSIGN) return "'=' or ',' expected after the name";
  *at = stop;
  if (stop == p + 2) return "a value expected after '='";
  return nullptr;
}

// Keeps the n tokens as lexed, before the first of them moves: the tokens
// before out are where they were.
void startRewrite(int n, int out) {
  if (!written) written = (Written*)aMalloc((Word)sizeof(Written));
  memcpy(written->codes + 1, tokenCodes + 1, (size_t)n * sizeof(TokenCode));
  writtenCount = n;
  for (int p = 1; p < out; p++) written->pos[p] = p;
  rewritten = true;
}

}  // namespace

int normalizeTypeWords(int n, int32_t* offsets) {
  TokenCode* codes = tokenCodes;
  rewritten = false;
  constRuns = 0;
  int out = 1;
  TokenCode intToken = -1;
  for (int i = 1; i <= n;) {
    bool isConst = false;  // the tokens from out on are moved, and read where they were
    const TokenCode* from = rewritten ? written->codes : codes;
    int cast = castEnd(from, i, n, out > 1 ? codes[out - 1] : -1, false);
    int end = cast > i ? cast : typeRunEnd(from, i, n, &isConst);
    if (end == i) {
      if (rewritten) written->pos[out] = i;
      codes[out] = codes[i], offsets[out++] = offsets[i++];
      continue;
    }
    if (!rewritten) startRewrite(n, out);
    if (cast > i) {  // a cast to the word changes nothing: its tokens go
      i = end;
      continue;
    }
    if (intToken < 0) intToken = internToken("int", 3);
    if (isConst) {
      written->constAt[constRuns] = out;
      written->constList[constRuns++] = declaresList(written->codes, i);
    }
    written->pos[out] = i;
    codes[out] = intToken, offsets[out++] = offsets[i];
    i = end;
  }
  return out - 1;
}

TokenCode writtenToken(int pos, int k) {
  if (!rewritten) return tokenCodes[pos + k];
  int at = pos <= sourceTokens ? written->pos[pos] : writtenCount + (pos - sourceTokens);
  at += k;
  return at <= writtenCount ? written->codes[at] : tokenCodes[sourceTokens + (at - writtenCount)];
}

int checkConstAssignments() {
  int to = ownSourceTokens() + 1;
  int32_t names[64];
  for (int r = 0; r < constRuns; r++) {
    bool list = written->constList[r];
    int count = constNames(written->constAt[r], list, names, 64);
    for (int j = 0; j < count; j++) {
      int d = names[j];
      int q = list ? assignmentOf(tokenCodes[d], d + 1, to) : parameterAssignment(d);
      if (q >= 0) return failAssigned(q);
    }
  }
  for (int pc = 1; pc < to; pc++) {
    int open = enumBrace(pc), close = open < 0 ? -1 : enumClose(open);
    for (int p = open + 1; close > 0 && p < close; p = itemEnd(p, close) + 1) {
      int q = assignmentOf(tokenCodes[p], close, to);
      if (q >= 0) return failAssigned(q);
    }
  }
  return 0;
}

// A cast to a type other than the word ("(char)c", "(unsigned)x",
// "(int *)p") would compute what the script does not: the first one in the
// text is a syntax error whose note names the word as the only type. The
// casts to the word itself are gone since normalizeTypeWords.
int checkCasts() {
  int to = ownSourceTokens() + 1;
  for (int pc = 1; pc < to; pc++) {
    int end = castEnd(tokenCodes, pc, to - 1, pc > 1 ? tokenCodes[pc - 1] : -1, true);
    if (end == pc) continue;
    char type[120] = "";
    for (int p = pc + 1; p < end - 1 && strlen(type) < 80; p++)
      snprintf(type + strlen(type), sizeof type - strlen(type), "%s%s", p > pc + 1 ? " " : "",
               tokenShown(tokenCodes[p]));
    reportError("cast to another type : (%s)\n", type);
    diagExplain(
        "the word is the only type: (int) and (long) change nothing, and there is no "
        "char, short, unsigned, float, double or pointer type to cast to");
    return failAtPos(pc);
  }
  return 0;
}

int enumConstants(int pc, int32_t* out, int cap) {
  int open = enumBrace(pc), close = open < 0 ? -1 : enumClose(open), count = 0;
  for (int p = open + 1; close > 0 && p < close && count < cap; p = itemEnd(p, close) + 1)
    if (isDeclaratorName(tokenCodes[p])) out[count++] = p;
  return count;
}

// "enum { A, B = 5, C };" or "enum Name { ... };": the constants are
// assigned in order when the statement runs; a "," may end the list. A
// statement that uses a variable named enum ("enum = 1;") is not this one.
int stmtEnum(const StmtRow&, int pc, Word* err) {
  if (tokenCodes[pc + 1] != T_LBRACE && !isDeclaratorName(tokenCodes[pc + 1])) return 0;
  int open = enumBrace(pc);
  if (open < 0)
    return failEnum(pc + 1, "an enum lists its constants in braces: enum Name { A, B = 5, C };",
                    err);
  int close = enumClose(open);
  if (close < 0) return failEnum(open, "'}' expected at the end of the enum's constants", err);
  if (close == open + 1) return failEnum(close, "an enum lists at least one constant", err);
  TokenCode prev = 0;
  for (int p = open + 1; p < close;) {
    int stop = itemEnd(p, close), at = p;
    const char* fault = enumItemFault(open, p, stop, &at);
    if (fault) return failEnum(at, fault, err);
    if (!compileEnumItem(p, stop, prev)) {
      *err = -1;
      return 1;
    }
    prev = tokenCodes[p];
    p = stop + 1;
    if (stop + 1 == close) break;  // a "," after the last constant
  }
  if (tokenCodes[close + 1] != T_SEMI)
    return failEnum(close + 1,
                    "';' expected after the enum: declare its variables in a statement of their "
                    "own (int x = A;)",
                    err);
  matchEnd = close + 2;
  return 1;
}
