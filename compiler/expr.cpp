// Expression compiler: a precedence climber over the token window
// [scanPos, scanEnd) that appends IR records and yields the token holding
// the value (a variable or constant when no code is needed, else a
// temporary), 0 for an empty span and -1 for failure.
//
// An infix operator of level k is taken while the limit is above k and its
// right operand is compiled with limit k, so every level is left
// associative; "=" and the array store take their right side with limit 15,
// which makes them right associative. Special operand forms (grouping and
// the built-in calls usable as values) are recognised by phrase patterns.
//
// Failure stops the expression at once: no record is emitted with a failed
// operand, and compileWild puts the scan window and the matcher's wildcard
// slots back whether the span compiled or not, so every caller can simply
// give up its statement. Temporaries are released as soon as their value is
// consumed (Void records), which keeps ten enough for ordinary expressions.
#include <string.h>

#include "compiler_internal.h"

int32_t scanPos, scanEnd;
TokenCode exitLabel;

namespace {

enum { LIMIT_ALL = 99, LIMIT_ASSIGN = 15, LIMIT_PREFIX = 2 };

// Operator token -> opcode and level; level 0 marks a token that is no infix
// operator.
struct InfixRow {
  TokenCode token;
  IrOp op;
  int level;
};
// clang-format off
constexpr InfixRow INFIX[] = {
    {T_EQ, OP_CMPEQ, 7},    {T_NE, OP_CMPNE, 7},   {T_LT, OP_CMPLT, 6},
    {T_GE, OP_CMPGE, 6},    {T_LE, OP_CMPLE, 6},   {T_GT, OP_CMPGT, 6},
    {T_PLUS, OP_ADD, 4},    {T_MINUS, OP_SUB, 4},  {T_STAR, OP_MUL, 3},
    {T_SLASH, OP_DIV, 3},   {T_PERCENT, OP_MOD, 3}, {T_AMP, OP_AND, 8},
    {T_SHR, OP_SHR, 5},
};
// clang-format on
static_assert(sizeof INFIX / sizeof INFIX[0] == 13, "thirteen infix operators");

const InfixRow* infixRow(TokenCode t) {
  for (const InfixRow& r : INFIX)
    if (r.token == t) return &r;
  return nullptr;
}

// Built-in calls that may stand as operands: the call rows of the phrase
// table, in the order they are tried.
struct CallRow {
  PhraseId id;
  const char* pattern;
  BuiltinId builtin;
};
#define CALL_ROW(id, number, pattern, guard, handler, builtin) {id, pattern, builtin},
const CallRow OPERAND_CALLS[] = {CALL_PHRASES(CALL_ROW)};
#undef CALL_ROW

struct SavedScan {
  int32_t pos, end, match;
  int32_t start[WILD_SLOTS], stop[WILD_SLOTS];
};

void saveScan(SavedScan* s) {
  s->pos = scanPos;
  s->end = scanEnd;
  s->match = matchEnd;
  for (int i = 0; i < WILD_SLOTS; i++) {
    s->start[i] = wildStart[i];
    s->stop[i] = wildEnd[i];
  }
}

void restoreScan(const SavedScan* s) {
  scanPos = s->pos;
  scanEnd = s->end;
  matchEnd = s->match;
  for (int i = 0; i < WILD_SLOTS; i++) {
    wildStart[i] = s->start[i];
    wildEnd[i] = s->stop[i];
  }
}

// "-x": the operand with limit 2, negated into a new temporary. *a holds the
// operand for release by the caller's loop.
Word compileNegation(Word* a) {
  scanPos++;
  *a = compileExpr(LIMIT_PREFIX);
  if (*a < 0) return -1;
  Word value = tmpAlloc();
  if (value < 0) return -1;
  irEmit(OP_NEG, value, *a);
  return value;
}

// "mul64shr(a, b, s)" as an operand: one M64Shr into a new temporary.
Word compileMul64Shr(Word* a, Word* b) {
  *a = compileWild(0);
  if (*a < 0) return -1;
  *b = compileWild(1);
  if (*b < 0) return -1;
  Word s = compileWild(2);
  if (s < 0) return -1;
  Word value = tmpAlloc();
  if (value < 0) return -1;
  irEmit(OP_M64SHR, value, *a, *b, s);
  tmpFree(s);
  return value;
}

// False for a row of NAME_FIRST_CALLS where the operand's token is not its
// built-in's name: its pattern is then neither lexed nor matched.
bool callMayApply(const CallRow& c) {
  bool nameFirst = false;
  for (PhraseId id : NAME_FIRST_CALLS) nameFirst |= id == c.id;
  if (!nameFirst) return true;
  TokenCode t = tokenCodes[scanPos];
  const char* name = builtinTable[c.builtin].name;
  return tokenLength[t] == (int32_t)strlen(name) && memcmp(tokenText[t], name, strlen(name)) == 0;
}

// Tries the operand calls; returns 1 with *value set when one matched. The
// window-opening call yields no value of its own.
int compileOperandCall(Word* value, Word* a) {
  for (const CallRow& c : OPERAND_CALLS) {
    bool opensWindow = c.builtin == BI_aOpenWin;
    Word* result = opensWindow ? nullptr : value;
    if (!callMayApply(c) || !matchPhrase(c.id, c.pattern, scanPos)) continue;
    compileCall(result, c.builtin, a);
    if (*a < 0) return 1;
    if (opensWindow) {
      // A window that could not be opened ends the program.
      irEmit(OP_CMPRNZ, 0, 0);
      irEmit(OP_CTL, 0, SUB_JCC, exitLabel);
      *value = T_D0;
    }
    return 1;
  }
  return 0;
}

// An element updated in place: its old value loaded, `op` applied with
// `operand`, the result stored back, the index compiled once. Yields the old
// value when yieldOld (postfix forms), else the new one. One load, one
// operation and one store, so that every element form ("a[i]++", "++a[i]"
// and their kin) compiles alike.
Word compileElementUpdate(Word array, Word index, IrOp op, Word operand, bool yieldOld) {
  Word old = tmpAlloc();
  if (old < 0) return -1;
  Word updated = tmpAlloc();
  if (updated < 0) return -1;
  irEmit(OP_ARYGET, old, array, index);
  irEmit(op, updated, old, operand);
  irEmit(OP_ARYSET, 0, array, index, updated);
  tmpFree(yieldOld ? updated : old);
  return yieldOld ? old : updated;
}

// True when the token at pos (inside the scan window) steps an element that
// the array load just matched: "a[i]++".
bool postStepAt(int pos) { return pos < scanEnd && tokenCodes[pos] == T_INC; }

// "a[i]++": the element incremented in place, the old value yielded. *a
// holds the index and *b the array for release by the caller's loop.
Word compilePostElementStep(Word array, Word* a, Word* b) {
  *b = array;
  *a = compileWild(0);
  if (*a < 0) return -1;
  scanPos = matchEnd + 1;  // past "]" and "++"
  return compileElementUpdate(*b, *a, OP_ADD, T_D1, true);
}

Word compilePreElementStep(Word* a, Word* b);

// Step 2 of an expression: the first operand, with its prefix operators.
// A failed part leaves -1 in the value or in *a.
Word compileOperand(Word* a, Word* b) {
  if (scanPos >= scanEnd) return -1;  // an operator with nothing after it
  if (matchAt(PH_GROUP, scanPos)) return compileWild(0);
  TokenCode t = tokenCodes[scanPos];
  if (t == T_INC) {
    scanPos++;
    if (scanPos >= scanEnd) return -1;
    Word step = compilePreElementStep(a, b);
    if (step != 0) return step;
    Word value = compileExpr(LIMIT_PREFIX);
    if (value >= 0) irEmit(OP_ADD, value, value, T_D1);
    return value;
  }
  if (t == T_MINUS) return compileNegation(a);
  if (matchAt(PH_MUL64SHR, scanPos)) return compileMul64Shr(a, b);
  Word value = -1;
  if (compileOperandCall(&value, a)) return value;
  scanPos++;
  return t;
}

// "x++": the old value in a new temporary, x incremented in place.
Word compilePostInc(Word value, Word* a) {
  *a = value;
  scanPos++;
  Word t = tmpAlloc();
  if (t < 0) return -1;
  irEmit(OP_CPY, t, *a);
  irEmit(OP_ADD, *a, *a, T_D1);
  return t;
}

// "x[i] = v": the store yields v.
Word compileArraySet(Word value, Word* a, Word* b) {
  *b = value;
  *a = compileWild(0);
  if (*a < 0) return -1;
  scanPos = matchEnd;
  Word v = compileExpr(LIMIT_ASSIGN);
  if (v < 0) return -1;
  irEmit(OP_ARYSET, 0, *b, *a, v);
  return v;
}

// "x[i]": the element in a new temporary.
Word compileArrayGet(Word value, Word* a, Word* b) {
  if (postStepAt(matchEnd)) return compilePostElementStep(value, a, b);
  *b = value;
  Word t = tmpAlloc();
  if (t < 0) return -1;
  *a = compileWild(0);
  if (*a < 0) return -1;
  irEmit(OP_ARYGET, t, *b, *a);
  scanPos = matchEnd;
  return t;
}

// True when an element's brackets, matched by the array load just now, are
// followed by another index ("rows[1][2]").
bool moreIndexAt(int pos) { return pos < scanEnd && tokenCodes[pos] == T_LBRACK; }

// "++a[i]" and "++rows[1][2]" (scanPos at the name): the last element of the
// chain incremented in place, the new value yielded; 0 when the operand is
// no element of a named array. The elements before the last are loaded as
// any element is.
Word compilePreElementStep(Word* a, Word* b) {
  TokenCode name = tokenCodes[scanPos];
  if (isLiteralToken(name) || !isIdentChar((unsigned char)tokenText[name][0])) return 0;
  if (!matchAt(PH_ARRAY_LOAD, scanPos + 1) || matchEnd > scanEnd) return 0;
  Word base = name;
  scanPos++;
  while (moreIndexAt(matchEnd)) {
    Word index = 0, array = 0;
    base = compileArrayGet(base, &index, &array);
    tmpFree(index);
    tmpFree(array);
    if (base < 0 || index < 0) return -1;
    if (!matchAt(PH_ARRAY_LOAD, scanPos) || matchEnd > scanEnd) return -1;
  }
  *b = base;
  *a = compileWild(0);
  if (*a < 0) return -1;
  scanPos = matchEnd;
  return compileElementUpdate(base, *a, OP_ADD, T_D1, false);
}

// "x = v": the copy yields x itself.
Word compileAssign(Word value, Word* a) {
  scanPos++;
  *a = compileExpr(LIMIT_ASSIGN);
  if (*a < 0) return -1;
  irEmit(OP_CPY, value, *a);
  return value;
}

// The right operand of an infix operator and the operation itself. The
// destination is allocated after the right operand so that it differs from
// every temporary still held.
Word compileInfix(Word left, const InfixRow& row) {
  scanPos++;
  Word right = compileExpr(row.level);
  if (right < 0) return -1;
  Word d = tmpAlloc();
  if (d < 0) return -1;
  if (isCompare(row.op)) {
    irEmit(row.op, 0, left, right);
    irEmit(OP_SETCC, d, 0);
  } else {
    irEmit(row.op, d, left, right);
  }
  tmpFree(left);
  tmpFree(right);
  return d;
}

}  // namespace

// The operand, then operators for as long as the limit lets them in. a and b
// are the tokens that the last step consumed; they are released before the
// next one.
Word compileExpr(int limit) {
  matchEnd = 0;
  Word a = 0, b = 0;
  Word value = compileOperand(&a, &b);
  if (matchEnd > 0) scanPos = matchEnd;
  for (;;) {
    tmpFree(a);
    tmpFree(b);
    if (value < 0 || a < 0 || b < 0) return -1;
    if (scanPos >= scanEnd) return value;
    a = b = 0;
    TokenCode t = tokenCodes[scanPos];
    const InfixRow* row = infixRow(t);
    if (t == T_INC) {
      value = compilePostInc(value, &a);
    } else if (matchAt(PH_ARRAY_STORE, scanPos) && limit > 14) {
      value = compileArraySet(value, &a, &b);
    } else if (matchAt(PH_ARRAY_LOAD, scanPos)) {
      value = compileArrayGet(value, &a, &b);
    } else if (row && limit > row->level) {
      value = compileInfix(value, *row);
    } else if (t == T_ASSIGN && limit > 14) {
      value = compileAssign(value, &a);
    } else {
      return value;
    }
  }
}

Word compileWild(int slot) {
  if (wildStart[slot] == wildEnd[slot]) return 0;
  SavedScan saved;
  saveScan(&saved);
  scanPos = wildStart[slot];
  scanEnd = wildEnd[slot];
  Word v = compileExpr(LIMIT_ALL);
  if (v >= 0 && scanPos < scanEnd) v = -1;  // tokens left over
  restoreScan(&saved);
  return v;
}

namespace {

// Appends the call record and its extension records: the count, then the
// argument tokens; unused words are zero so that listings are stable.
void emitCallRecord(const Word* args, int n, Word entry, bool pure) {
  Word ext[10] = {n};
  for (int i = 0; i < n; i++) ext[i + 1] = args[i];
  int extCount = (n + 5) / 5;
  irEmit(OP_CTL, extCount, pure ? SUB_SYSFNP : SUB_SYSFN, 0, entry);
  for (int e = 0; e < extCount; e++)
    irEmit(ext[e * 5], ext[e * 5 + 1], ext[e * 5 + 2], ext[e * 5 + 3], ext[e * 5 + 4]);
}

}  // namespace

void compileCall(Word* result, BuiltinId builtin, Word* err) {
  int n = builtinArgc(builtin);
  Word args[9] = {};
  for (int i = 0; i < n && i < 9; i++) {
    args[i] = compileWild(i);
    if (args[i] < 0) {
      *err = -1;
      return;
    }
  }
  // An empty window title is the constant 0, which the built-in reads as an
  // empty text, rather than the no-operand token.
  if (builtin == BI_aOpenWin && args[2] == 0) args[2] = T_D0;
  Word offset = irBuf.len;  // the buffer may move while records are added
  emitCallRecord(args, n, (Word)builtinTable[builtin].entry, builtinPure(builtin));
  for (int i = 0; i < n; i++) tmpFree(args[i]);
  IrRecord* call = (IrRecord*)(irBuf.data + offset);
  if (result) {
    if (*result <= 0) *result = tmpAlloc();
    if (*result < 0) {
      *err = -1;
      return;
    }
    call->w3 = *result;
  }
}

int condJump(int slot, int sense, TokenCode label) {
  Word v = compileWild(slot);
  if (v < 0) return -1;
  irEmit(sense == 0 ? OP_CMPNE : OP_CMPEQ, 0, v, T_D0);
  tmpFree(v);
  irEmit(OP_CTL, 0, SUB_JCC, label);
  return 0;
}
