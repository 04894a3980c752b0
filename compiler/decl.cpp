// Statement handlers for built-in calls used as statements, array
// declarations, C-style declarations with or without values, the settings statements
// (optlevel among them), regVar, align and the direct form of mul64shr.
//
// Each handler runs after its row's phrase matched, so the wildcard slots
// describe the statement, and leaves the position of the next statement in
// matchEnd. Settings change process-wide state at compile time and emit no
// code. An initialiser list becomes two calls made when the statement runs:
// allocArray for the declared size, then copyWords from a block filled now
// with the values of the list's tokens; copyWords stops at the array's size,
// so a longer list cannot write past it. A list value is one token (signed
// or not): an expression there is a syntax error, not several values.
#include <stdlib.h>
#include <string.h>

#include "compiler_internal.h"

namespace {

TokenCode slotToken(int slot) { return tokenCodes[wildStart[slot]]; }

// Points wildcard slot `slot` at the one token at position pos.
void oneTokenSlot(int slot, int pos) {
  wildStart[slot] = pos;
  wildEnd[slot] = pos + 1;
}

// Position of the first token `code` from `from` within the source and its
// framing ";", or -1.
int findInSource(int from, TokenCode code) {
  for (int i = from; i < sourceTokens + 2; i++)
    if (tokenCodes[i] == code) return i;
  return -1;
}

// Every initialiser block ever made, newest first, linked through the word
// in front of its values: a block outlives the token that names it.
Word* listBlocks;

// Room for m values (at least one word) behind the link.
Word* newListBlock(int m) {
  Word* block = (Word*)malloc((size_t)(m > 0 ? m + 1 : 2) * sizeof(Word));
  if (!block) aFatal("stmtArrayInit: out of memory");
  block[0] = (Word)listBlocks;
  listBlocks = block;
  return block + 1;
}

}  // namespace

void listBlocksRelease() {
  while (listBlocks) {
    Word* next = (Word*)listBlocks[0];
    free(listBlocks);
    listBlocks = next;
  }
}

namespace {

// The values of an initialiser list's items in [from, to) into out (when
// not null); returns their count. An item is a token's value, or "-" or
// "+" and the value of the token after it.
int listValues(int from, int to, Word* out) {
  int m = 0;
  for (int i = from; i < to; i++) {
    TokenCode t = tokenCodes[i];
    if (t == T_COMMA) continue;
    bool sign = (t == T_MINUS || t == T_PLUS) && i + 1 < to && tokenCodes[i + 1] != T_COMMA;
    Word v = tokenValue[tokenCodes[sign ? i + 1 : i]];
    if (out) out[m] = t == T_MINUS && sign ? (Word)(0 - (uintptr_t)v) : v;
    m++;
    i += sign;
  }
  return m;
}

}  // namespace

// Position of the first list item in [from, to) that is more than one
// token (with a sign in front or not) before its "," or the list's end,
// such as "1 + 1" or "~1"; -1 when every item is one value. Such an item's
// tokens would each be taken as a value of their own.
int listExpressionItem(int from, int to) {
  for (int i = from; i < to; i++) {
    if (tokenCodes[i] == T_COMMA) continue;
    int item = i;
    TokenCode t = tokenCodes[i];
    if ((t == T_MINUS || t == T_PLUS) && i + 1 < to && tokenCodes[i + 1] != T_COMMA) i++;
    if (i + 1 < to && tokenCodes[i + 1] != T_COMMA) return item;
  }
  return -1;
}

int stmtBuiltin(const StmtRow& row, int, Word* err) {
  compileCall(nullptr, (BuiltinId)row.builtin, err);
  return 1;
}

// aWait returns non-zero when the program is to end (its window was closed).
int stmtWait(const StmtRow& row, int pc, Word* err) {
  stmtBuiltin(row, pc, err);
  if (*err < 0) return 1;
  irEmit(OP_CMPRNZ, 0, 0);
  irEmit(OP_CTL, 0, SUB_JCC, exitLabel);
  return 1;
}

// The array's name must be a variable: "int 5[3];" once overwrote the
// constant 5 with the array's address.
int stmtArray(const StmtRow& row, int, Word* err) {
  Word name = slotToken(2);
  if (!isVariableName(name)) {
    diagExplain("'%s' cannot name an array: write int name[size];", tokenShown(name));
    failExplained(wildStart[2]);
    *err = -1;
    return 1;
  }
  if (isLocalArrayName(name)) {
    tokenCodes[sourceTokens + 6] = callDepthToken();  // the call's depth follows the size
    oneTokenSlot(1, sourceTokens + 6);
    compileCall(&name, BI_aFrameArray, err);
    return 1;
  }
  compileCall(&name, (BuiltinId)row.builtin, err);
  return 1;
}

// "int a[size] = { v, ... };": the list's values are taken now, at compile
// time, into a block that lives as long as the process.
int stmtArrayInit(const StmtRow& row, int pc, Word* err) {
  int close = compileArrayWithList(row, pc, err);
  if (close < 0) return 1;
  matchEnd = close + 2;  // past "}" and the ";" after it
  return continueDeclList(close + 1, err);
}

int compileArrayWithList(const StmtRow& row, int pc, Word* err) {
  int namePos = wildStart[2];
  int listStart = matchEnd;
  stmtArray(row, pc, err);
  int close = findInSource(listStart, T_RBRACE);
  if (*err < 0 || close < 0 || listExpressionItem(listStart, close) >= 0) {
    *err = -1;
    return -1;
  }
  int m = listValues(listStart, close, nullptr);
  Word* block = newListBlock(m);
  listValues(listStart, close, block);
  int n = sourceTokens;
  tokenCodes[n + 6] = hexConst((Word)block);
  tokenCodes[n + 7] = hexConst(m);
  oneTokenSlot(0, namePos);
  oneTokenSlot(1, n + 6);
  oneTokenSlot(2, n + 7);
  compileCall(nullptr, BI_copyWords, err);
  return *err < 0 ? -1 : close;
}

// After the "}" of "int a[n] = { ... }": a list that goes on with an array
// ("..., b[m];") compiles the rest as the list it is. Any other rest is
// left to run as the statement it always was ("..., b = 5;" as "b = 5;").
int continueDeclList(int comma, Word* err) {
  if (*err < 0 || tokenCodes[comma] != T_COMMA) return 1;
  int end = findInSource(comma, T_SEMI);
  if (end < 0 || !declListHasArray(comma + 1, end)) return 1;
  compileDeclList(comma + 1, end, err);
  matchEnd = end;
  return 1;
}

// "#": the lexer has already dropped the rest of an include line.
int stmtSkipToken(const StmtRow&, int, Word*) { return 1; }

namespace {

// Position of the first "," at bracket depth 0 in [from, end), else end.
int declaratorEnd(int from, int end) {
  int depth = 0;
  for (int i = from; i < end; i++) {
    TokenCode t = tokenCodes[i];
    if (t == T_LPAREN || t == T_LBRACK) depth++;
    if (t == T_RPAREN || t == T_RBRACK) depth--;
    if (t == T_COMMA && depth == 0) return i;
  }
  return end;
}

}  // namespace

// One declarator "name" (nothing to do) or "name = value", compiled as the
// assignment it reads as; -1 for any other form, an empty one included.
int compileDeclarator(int from, int end) {
  if (from >= end || !isVariableName(tokenCodes[from])) return -1;
  if (end == from + 1) return 0;
  if (tokenCodes[from + 1] != T_ASSIGN) return -1;
  wildStart[0] = from;
  wildEnd[0] = end;
  Word v = compileWild(0);
  tmpFree(v);
  return v < 0 ? -1 : 0;
}

namespace {

// True when [from, end) holds an "=", in whatever form.
bool declGivesValues(int from, int end) {
  for (int i = from; i < end; i++)
    if (tokenCodes[i] == T_ASSIGN) return true;
  return false;
}

// The declarators in [from, end), in order; -1 at the first that fails.
int compileDeclarators(int from, int end) {
  for (int i = from;; i++) {
    int stop = declaratorEnd(i, end);
    if (compileDeclarator(i, stop) < 0) return -1;
    if (stop == end) return 0;
    i = stop;
  }
}

}  // namespace

// "int x = 1, y, z = x + 1;" (and "AWindow w = ...;"): the values are
// assigned when the statement runs, in order. A declaration without values
// ("int x;", "AWindow w;") compiles to nothing, whatever its form; with
// values, every declarator must be a name with or without one. The ";"
// after it compiles as an empty statement.
int stmtDecl(const StmtRow&, int pc, Word* err) {
  if (definitionAt(pc)) {  // a function inside a block: the note says where one goes
    *err = -1;
    return 1;
  }
  if (rowsDeclarationAt(pc)) return stmtRows(pc, err);
  int end = findInSource(pc, T_SEMI);
  if (declListHasArray(pc + 1, end)) {
    compileDeclList(pc + 1, end, err);
    matchEnd = end;
    return 1;
  }
  matchEnd = end;
  if (declGivesValues(pc + 1, end) && compileDeclarators(pc + 1, end) < 0) *err = -1;
  return 1;
}

// "int" and a name: "for (int = 0; ...)" assigns a variable named int, as
// it always did.
bool isForDeclaration(int from, int end) {
  return from + 1 < end && tokenIs(tokenCodes[from], "int") && isVariableName(tokenCodes[from + 1]);
}

// Whether every declarator after the "int" at `from` is a name, alone or
// followed by "=" and something, and one at least has a value: the form a
// for header may declare, whether its values compile or not.
bool forDeclarationForm(int from, int end) {
  if (!declGivesValues(from + 1, end)) return false;
  for (int i = from + 1;; i++) {
    int stop = declaratorEnd(i, end);
    bool name = i < stop && isVariableName(tokenCodes[i]);
    if (!name || (stop > i + 1 && (tokenCodes[i + 1] != T_ASSIGN || stop == i + 2))) return false;
    if (stop == end) return true;
    i = stop;
  }
}

// "for (int i = 0, j = n; ...)": the declarators of [from, end), the "int"
// at from, as the statement "int i = 0, j = n;" compiles them; a header
// that gives no value declares nothing and is an error. -1 on failure.
int compileForDeclaration(int from, int end) {
  if (!declGivesValues(from + 1, end)) return -1;
  return compileDeclarators(from + 1, end);
}

namespace {

// A setting's value: the whole word of a number, or of a variable's cell at
// compile time. Every setting tells apart only small values (0 to 3, not
// 0, 2 or more), so a word beyond the 32-bit range is held at -INT32_MAX
// or INT32_MAX and keeps its meaning: runner64 once read 4294967297 as 1.
// Neither end has 0 in its low 8 bits, which the native back end reads of
// optmode, so no such value turns a setting off.
int32_t settingValue(TokenCode t) {
  int64_t v = (int64_t)tokenValue[t];
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return -INT32_MAX;
  return (int32_t)v;
}

}  // namespace

int stmtSetting(const StmtRow& row, int, Word*) {
  int32_t v = settingValue(slotToken(0));
  if (row.id == PH_CODEDUMP) codedump = v;
  if (row.id == PH_CODEMODE) codemode = v;
  if (row.id == PH_OPTMODE) optmode = v;
  return 1;
}

// "optlevel N;" with a number or a name for N. Its row's pattern is two
// single-token wildcards, so that lexing it interns no word of its own: the
// token codes, and with them the listings, of programs without the statement
// stay as they were. Any other two-token statement, "optlevel++;" included,
// is not this one (0: the next rows try it).
int stmtOptLevel(const StmtRow&, int, Word*) {
  TokenCode v = slotToken(1);
  if (strcmp(tokenText[slotToken(0)], "optlevel") != 0) return 0;
  if (!isOperandToken(v)) return 0;
  optlevel = settingValue(v);
  return 1;
}

// "regVar(first, v, ...);": fills slots from `first` on; "0" clears a slot,
// numbers beyond slot 7 are counted and dropped. Nothing changes when the
// ")" is missing.
int stmtRegVar(const StmtRow&, int, Word* err) {
  int close = findInSource(matchEnd, T_RPAREN);
  if (close < 0) {
    *err = -1;
    return 1;
  }
  int j = slotToken(0) - T_D0;
  for (int i = matchEnd; i < close; i++) {
    TokenCode t = tokenCodes[i];
    if (t == T_COMMA) continue;
    if (j >= 0 && j < 8) regVarSlots[j] = t == T_D0 ? 0 : t;
    j++;
  }
  matchEnd = close + 2;  // past ")" and the ";" after it
  return 1;
}

// A ";" in one of the four places is no operand (token 0 stands for "none"
// in the intermediate code), and a target that is no variable cannot take
// the result: the row does not apply, and the expression statement reports
// the text.
int stmtMul64Shr(const StmtRow&, int, Word*) {
  for (int slot = 0; slot < 4; slot++)
    if (slotToken(slot) == T_SEMI) return 0;
  if (!isVariableName(slotToken(3))) return 0;
  irEmit(OP_M64SHR, slotToken(3), slotToken(0), slotToken(1), slotToken(2));
  return 1;
}

int stmtNothing(const StmtRow&, int, Word*) { return 1; }
