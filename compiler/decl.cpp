// Statement handlers for built-in calls used as statements, array
// declarations, skipped C-style declarations, the settings statements
// (optlevel among them), regVar, align and the direct form of mul64shr.
//
// Each handler runs after its row's phrase matched, so the wildcard slots
// describe the statement, and leaves the position of the next statement in
// matchEnd. Settings change process-wide state at compile time and emit no
// code. An initialiser list becomes two calls made when the statement runs:
// allocArray for the declared size, then copyWords from a block filled now
// with the values of the list's tokens; copyWords stops at the array's size,
// so a longer list cannot write past it.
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

int stmtArray(const StmtRow& row, int, Word* err) {
  Word name = slotToken(2);
  compileCall(&name, (BuiltinId)row.builtin, err);
  return 1;
}

// "int a[size] = { v, ... };": the list's values are taken now, at compile
// time, into a block that lives as long as the process.
int stmtArrayInit(const StmtRow& row, int pc, Word* err) {
  int namePos = wildStart[2];
  int listStart = matchEnd;
  stmtArray(row, pc, err);
  int close = findInSource(listStart, T_RBRACE);
  if (*err < 0 || close < 0) {
    *err = -1;
    return 1;
  }
  int m = 0;
  for (int i = listStart; i < close; i++) m += tokenCodes[i] != T_COMMA;
  Word* block = newListBlock(m);
  for (int i = listStart, k = 0; i < close; i++)
    if (tokenCodes[i] != T_COMMA) block[k++] = tokenValue[tokenCodes[i]];
  int n = sourceTokens;
  tokenCodes[n + 6] = hexConst((Word)block);
  tokenCodes[n + 7] = hexConst(m);
  oneTokenSlot(0, namePos);
  oneTokenSlot(1, n + 6);
  oneTokenSlot(2, n + 7);
  compileCall(nullptr, BI_copyWords, err);
  matchEnd = close + 2;  // past "}" and the ";" after it
  return 1;
}

// "#": the lexer has already dropped the rest of an include line.
int stmtSkipToken(const StmtRow&, int, Word*) { return 1; }

// "int x = 5;", "AWindow w;": no code, up to the next ";".
int stmtSkipDecl(const StmtRow&, int pc, Word*) {
  matchEnd = findInSource(pc, T_SEMI);
  return 1;
}

// The value of a number, or of a variable's cell at compile time.
int stmtSetting(const StmtRow& row, int, Word*) {
  int32_t v = (int32_t)tokenValue[slotToken(0)];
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
  if (!isLiteralToken(v) && !isIdentChar((unsigned char)tokenText[v][0])) return 0;
  optlevel = (int32_t)tokenValue[v];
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
// in the intermediate code): the row does not apply, and the expression
// statement reports the text.
int stmtMul64Shr(const StmtRow&, int, Word*) {
  for (int slot = 0; slot < 4; slot++)
    if (slotToken(slot) == T_SEMI) return 0;
  irEmit(OP_M64SHR, slotToken(3), slotToken(0), slotToken(1), slotToken(2));
  return 1;
}

int stmtNothing(const StmtRow&, int, Word*) { return 1; }
