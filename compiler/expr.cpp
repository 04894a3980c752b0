// Expression compiler: a precedence climber over the token window
// [scanPos, scanEnd) that appends IR records and yields the token holding
// the value (a variable or constant when no code is needed, else a
// temporary), 0 for an empty span and -1 for failure.
//
// An infix operator of level k is taken while the limit is above k and its
// right operand is compiled with limit k, so every level is left
// associative; "=" and the assignment operators take their right side with
// limit 15, and "?:" its last operand with limit 14, which makes them right
// associative. The levels are C's: * / %, + -, << >>, relations, == !=, &,
// ^, |, &&, ||, ?:, assignments, and the comma operator last: "a, b" runs a
// and then b, whose value it is. Only the spans of whole expressions hold a
// "," outside brackets (see COMMA_SPAN_PHRASES); an argument's span ends
// there. Special operand forms (grouping and the
// built-in calls usable as values) are recognised by phrase patterns.
//
// "&&", "||" and "?:" are control flow: the right operand of "&&" and "||"
// runs only when the left one leaves the result open, and only the chosen
// arm of "?:" runs. Each joins in a temporary that two paths write. A run
// of the same logical operator ("a && b && c") jumps to one label.
//
// Failure stops the expression at once: no record is emitted with a failed
// operand, and compileWild puts the scan window and the matcher's wildcard
// slots back whether the span compiled or not, so every caller can simply
// give up its statement. Temporaries are released as soon as their value is
// consumed (Void records), which keeps ten enough for ordinary expressions.
#include <stdio.h>
#include <string.h>

#include "compiler_internal.h"

int32_t scanPos, scanEnd;
TokenCode exitLabel;

namespace {

enum { LIMIT_ALL = 99, LIMIT_ASSIGN = 15, LIMIT_CHOICE_ARM = 14, LIMIT_PREFIX = 2 };

// Every operator that may follow an operand: its text, how it is compiled,
// its opcode (for an infix or an assignment operator) and its level.
// clang-format off
constexpr OperatorRow OPERATORS[] = {
    {"*", OF_INFIX, OP_MUL, 3},     {"/", OF_INFIX, OP_DIV, 3},     {"%", OF_INFIX, OP_MOD, 3},
    {"+", OF_INFIX, OP_ADD, 4},     {"-", OF_INFIX, OP_SUB, 4},
    {">>", OF_INFIX, OP_SHR, 5},    {"<<", OF_INFIX, OP_SHL, 5},
    {"<", OF_INFIX, OP_CMPLT, 6},   {">=", OF_INFIX, OP_CMPGE, 6},
    {"<=", OF_INFIX, OP_CMPLE, 6},  {">", OF_INFIX, OP_CMPGT, 6},
    {"==", OF_INFIX, OP_CMPEQ, 7},  {"!=", OF_INFIX, OP_CMPNE, 7},
    {"&", OF_INFIX, OP_AND, 8},     {"^", OF_INFIX, OP_XOR, 9},     {"|", OF_INFIX, OP_OR, 10},
    {"&&", OF_AND_THEN, OP_CTL, LEVEL_AND_THEN}, {"||", OF_OR_ELSE, OP_CTL, LEVEL_OR_ELSE},
    {"?", OF_CHOICE, OP_CTL, LEVEL_CHOICE},
    {"=", OF_ASSIGN, OP_CPY, LEVEL_ASSIGN},
    {"+=", OF_UPDATE, OP_ADD, LEVEL_ASSIGN},  {"-=", OF_UPDATE, OP_SUB, LEVEL_ASSIGN},
    {"*=", OF_UPDATE, OP_MUL, LEVEL_ASSIGN},  {"/=", OF_UPDATE, OP_DIV, LEVEL_ASSIGN},
    {"%=", OF_UPDATE, OP_MOD, LEVEL_ASSIGN},  {"&=", OF_UPDATE, OP_AND, LEVEL_ASSIGN},
    {"|=", OF_UPDATE, OP_OR, LEVEL_ASSIGN},   {"^=", OF_UPDATE, OP_XOR, LEVEL_ASSIGN},
    {"<<=", OF_UPDATE, OP_SHL, LEVEL_ASSIGN}, {">>=", OF_UPDATE, OP_SHR, LEVEL_ASSIGN},
    {",", OF_COMMA, OP_CTL, LEVEL_COMMA},
};
// clang-format on
static_assert(LEVEL_ASSIGN == LIMIT_ASSIGN - 1 && LEVEL_CHOICE == LIMIT_CHOICE_ARM - 1,
              "assignments and ?: group to the right");

// Built-in calls that may stand as operands: the call rows of the phrase
// table, in the order they are tried.
struct CallRow {
  PhraseId id;
  const char* pattern;
  StmtGuard guard;
  BuiltinId builtin;
};
#define CALL_ROW(id, number, pattern, guard, handler, builtin) {id, pattern, guard, builtin},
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

// Whether the value the last compileExpr returned is a variable itself (a
// name, in parentheses or not, a prefix step of one, an assignment to one),
// which an assignment or a step may change; read right after the call.
bool exprIsPlace;

// The operand at `at`, whose value is `value`, is no variable, yet the
// operator `op` would change it (a constant's cell, or a temporary that
// nothing reads): the expression fails, with a note at the operand.
Word failTarget(int32_t at, Word value, const char* op) {
  if (isLiteralToken((TokenCode)value))
    diagExplain("'%s' changes only a variable or an array element, not the constant %s", op,
                tokenText[value]);
  else
    diagExplain("'%s' changes only a variable or an array element, not the value of an expression",
                op);
  failExplained(at);
  return -1;
}

// The operand of a prefix operator (limit 2), the scan past it. An element
// stepped after its brackets ("-a[i]++") ends past the step, beyond the
// brackets' match, which the caller must not take for the operand's end: the
// match is forgotten once the operand compiled.
Word compilePrefixOperand() {
  Word v = compileExpr(LIMIT_PREFIX);
  if (v >= 0) matchEnd = 0;
  return v;
}

// "-x": the operand with limit 2, negated into a new temporary. *a holds the
// operand for release by the caller's loop.
Word compileNegation(Word* a) {
  scanPos++;
  *a = compilePrefixOperand();
  if (*a < 0) return -1;
  Word value = tmpAlloc();
  if (value < 0) return -1;
  irEmit(OP_NEG, value, *a);
  return value;
}

// "!x" (1 when x is 0, else 0) and "~x" (every bit flipped), like "-x".
Word compileNotPrefix(Word* a, bool logical) {
  scanPos++;
  *a = compilePrefixOperand();
  if (*a < 0) return -1;
  if (logical) irEmit(OP_CMPEQ, 0, *a, T_D0);
  Word value = tmpAlloc();
  if (value < 0) return -1;
  if (logical)
    irEmit(OP_SETCC, value, 0);
  else
    irEmit(OP_NOT, value, *a);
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

// Tries the operand calls; returns 1 with *value set when one matched. The
// window-opening call yields no value of its own.
int compileOperandCall(Word* value, Word* a) {
  for (const CallRow& c : OPERAND_CALLS) {
    bool opensWindow = c.builtin == BI_aOpenWin;
    Word* result = opensWindow ? nullptr : value;
    if (!matchGuarded(c.id, c.pattern, c.guard, scanPos)) continue;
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

// The step of "++" (an increment) or "--" (a decrement) token t, or
// OP_NONE1 for any other token.
IrOp stepOf(TokenCode t) {
  if (t == T_INC) return OP_ADD;
  return tokenIs(t, "--") ? OP_SUB : OP_NONE1;
}

// True when the token at pos (inside the scan window) steps an element that
// the array load just matched: "a[i]++", "a[i]--".
bool postStepAt(int pos) { return pos < scanEnd && stepOf(tokenCodes[pos]) != OP_NONE1; }

// "a[i]++" and "a[i]--": the element changed in place, the old value
// yielded. *a holds the index and *b the array for release by the caller's
// loop.
Word compilePostElementStep(Word array, Word* a, Word* b) {
  IrOp op = stepOf(tokenCodes[matchEnd]);
  *b = array;
  *a = compileWild(0);
  if (*a < 0) return -1;
  scanPos = matchEnd + 1;  // past "]" and the step
  return compileElementUpdate(*b, *a, op, T_D1, true);
}

Word compilePreElementStep(Word* a, Word* b, IrOp op);

// "++x" and "--x" (scanPos at the step): an element of a named array, else
// the variable x itself, changed in place; the new value is yielded, and
// it is x itself (*place) unless an element was stepped.
Word compilePreStep(Word* a, Word* b, IrOp op, bool* place) {
  const char* stepText = tokenText[tokenCodes[scanPos]];
  scanPos++;
  if (scanPos >= scanEnd) return -1;
  Word step = compilePreElementStep(a, b, op);
  if (step != 0) return step;
  int32_t at = scanPos;
  Word value = compilePrefixOperand();
  if (value < 0) return -1;
  if (!exprIsPlace) return failTarget(at, value, stepText);
  irEmit(op, value, value, T_D1);
  *place = true;
  return value;
}

// A token that is neither a name nor a literal where an operand must stand
// ("};" once read as a variable named "}"): the expression fails. A brace
// is left to the statement level's explanations, which know the blocks (a
// "}" without its "{", a do without its while).
Word failOperand(TokenCode t) {
  TokenCode before = tokenCodes[scanPos - 1];
  if (!isOperandToken(before) && !strchr("()[]{};,", tokenText[before][0]))
    diagExplain("an operand expected after '%s'", tokenShown(before));
  else
    diagExplain("a name, a number or '(' expected here, not '%s'", tokenShown(t));
  if (t == T_LBRACE || t == T_RBRACE)
    failNear(scanPos);
  else
    failExplained(scanPos);
  return -1;
}

// A function's name read as a variable ("x = f;") reads a global of that
// name, which is seldom what was meant: a warning says so, and the code
// stays as it is. A plain assignment to such a name ("f = 1;") is no read.
void warnFunctionAsVariable(int pos) {
  TokenCode t = tokenCodes[pos];
  if (!isScriptFunction(t) || (pos + 1 < scanEnd && tokenCodes[pos + 1] == T_ASSIGN)) return;
  char message[200];
  snprintf(message, sizeof message,
           "%s is a function: %s( ... ) calls it; %s alone reads a variable", tokenText[t],
           tokenText[t], tokenText[t]);
  warnAt(pos, message);
}

// Step 2 of an expression: the first operand, with its prefix operators;
// *place tells whether its value is a variable itself (see exprIsPlace).
// A failed part leaves -1 in the value or in *a.
Word compileOperand(Word* a, Word* b, bool* place) {
  *place = false;
  if (scanPos >= scanEnd) return -1;  // an operator with nothing after it
  if (matchAt(PH_GROUP, scanPos)) {
    Word inner = compileWild(0);
    *place = exprIsPlace;
    return inner;
  }
  TokenCode t = tokenCodes[scanPos];
  if (stepOf(t) != OP_NONE1) return compilePreStep(a, b, stepOf(t), place);
  if (t == T_MINUS) return compileNegation(a);
  if (tokenIs(t, "!") || tokenIs(t, "~")) return compileNotPrefix(a, tokenIs(t, "!"));
  if (t == T_PLUS) {
    scanPos++;
    return compilePrefixOperand();
  }
  if (matchAt(PH_MUL64SHR, scanPos)) return compileMul64Shr(a, b);
  Word value = -1;
  if (compileScriptCall(&value)) return value;
  if (compileOperandCall(&value, a)) return value;
  if (!isOperandToken(t)) return failOperand(t);
  warnFunctionAsVariable(scanPos);
  scanPos++;
  *place = isVariableName(t);
  return t;
}

// "x++" and "x--": the old value in a new temporary, x changed in place.
Word compilePostStep(Word value, Word* a, IrOp op) {
  *a = value;
  scanPos++;
  Word t = tmpAlloc();
  if (t < 0) return -1;
  irEmit(OP_CPY, t, *a);
  irEmit(op, *a, *a, T_D1);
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

// "++a[i]", "--a[i]" and "++rows[1][2]" (scanPos at the name): the last
// element of the chain changed in place by op, the new value yielded; 0
// when the operand is no element of a named array. The elements before the
// last are loaded as any element is.
Word compilePreElementStep(Word* a, Word* b, IrOp op) {
  TokenCode name = tokenCodes[scanPos];
  if (!isVariableName(name)) return 0;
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
  return compileElementUpdate(base, *a, op, T_D1, false);
}

// "x[i] op= v": the index computed once, then v; the element updated with
// it. The new value is the result.
Word compileElementAssign(Word value, const OperatorRow& row, Word* a, Word* b) {
  *b = value;
  *a = compileWild(0);
  if (*a < 0) return -1;
  scanPos = matchEnd + 1;
  Word v = compileExpr(LIMIT_ASSIGN);
  if (v < 0) return -1;
  Word t = compileElementUpdate(*b, *a, row.op, v, false);
  tmpFree(v);
  return t;
}

// The assignment operator after the element whose brackets end before pos,
// or null.
const OperatorRow* elementUpdateAt(int32_t pos, int limit) {
  if (pos >= scanEnd || limit <= LEVEL_ASSIGN) return nullptr;
  const OperatorRow* row = operatorAfterOperand(tokenCodes[pos]);
  return row && row->form == OF_UPDATE ? row : nullptr;
}

// "x op= v": x changed in place and yielded itself.
Word compileUpdate(Word value, const OperatorRow& row, Word* a) {
  scanPos++;
  *a = compileExpr(LIMIT_ASSIGN);
  if (*a < 0) return -1;
  irEmit(row.op, value, value, *a);
  return value;
}

// "a && b && ..." and "a || b || ...": every operand but the last jumps to
// `decided` when it settles the result; the last one's truth is the value.
Word compileLogical(Word left, const OperatorRow& row) {
  bool both = row.form == OF_AND_THEN;
  TokenCode decided = newLabel(), done = newLabel();
  Word v = left;
  do {
    irEmit(both ? OP_CMPEQ : OP_CMPNE, 0, v, T_D0);
    tmpFree(v);
    irEmit(OP_CTL, 0, SUB_JCC, decided);
    scanPos++;
    v = compileExpr(row.level);
    if (v < 0) return -1;
  } while (scanPos < scanEnd && tokenIs(tokenCodes[scanPos], row.text));
  irEmit(OP_CMPNE, 0, v, T_D0);
  tmpFree(v);
  Word d = tmpAlloc();
  if (d < 0) return -1;
  irEmit(OP_SETCC, d, 0);
  irEmit(OP_CTL, 0, SUB_JMP, done);
  defLabel(decided);
  irEmit(OP_CPY, d, both ? T_D0 : T_D1);
  defLabel(done);
  return d;
}

// "c ? x : y": the middle is a whole expression up to its ":", the last
// operand takes further "?:" (limit 14); both arms write one temporary.
Word compileChoice(Word cond) {
  TokenCode other = newLabel(), done = newLabel();
  irEmit(OP_CMPEQ, 0, cond, T_D0);
  tmpFree(cond);
  irEmit(OP_CTL, 0, SUB_JCC, other);
  scanPos++;
  Word x = compileExpr(LIMIT_ALL);
  if (x < 0 || scanPos >= scanEnd || !tokenIs(tokenCodes[scanPos], ":")) return -1;
  scanPos++;
  Word d = tmpAlloc();
  if (d < 0) return -1;
  irEmit(OP_CPY, d, x);
  tmpFree(x);
  irEmit(OP_CTL, 0, SUB_JMP, done);
  defLabel(other);
  Word y = compileExpr(LIMIT_CHOICE_ARM);
  if (y < 0) return -1;
  irEmit(OP_CPY, d, y);
  tmpFree(y);
  defLabel(done);
  return d;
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
Word compileInfix(Word left, const OperatorRow& row) {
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

// "a, b": a has run and its value is dropped; b is the value. A left
// operand that only computes (a name or a constant alone, "a[i, j]") is
// what the comma makes of a mistake, so it gets a warning.
Word compileComma(Word left, int32_t leftAt) {
  for (;;) {
    if (scanPos == leftAt + 1 && isOperandToken(tokenCodes[leftAt]))
      warnAt(leftAt, "left operand of ',' has no effect");
    tmpFree(left);
    leftAt = ++scanPos;
    left = compileExpr(LEVEL_COMMA);
    if (left < 0 || scanPos >= scanEnd || tokenCodes[scanPos] != T_COMMA) return left;
  }
}

// An operator of `row` after the operand `value`, the limit letting it in.
Word compileOperator(Word value, const OperatorRow& row, Word* a, int32_t start) {
  switch (row.form) {
    case OF_INFIX: return compileInfix(value, row);
    case OF_ASSIGN: return compileAssign(value, a);
    case OF_UPDATE: return compileUpdate(value, row, a);
    case OF_AND_THEN:
    case OF_OR_ELSE: return compileLogical(value, row);
    case OF_CHOICE: return compileChoice(value);
    case OF_COMMA: return compileComma(value, start);
  }
  return -1;
}

}  // namespace

bool isVariableName(TokenCode t) {
  return !isLiteralToken(t) && isIdentChar((unsigned char)tokenText[t][0]);
}

bool isOperandToken(TokenCode t) {
  return isLiteralToken(t) || isIdentChar((unsigned char)tokenText[t][0]);
}

const OperatorRow* operatorAfterOperand(TokenCode t) {
  if (t < 0 || t >= tokenCount || tokenLength[t] > 3) return nullptr;
  for (const OperatorRow& r : OPERATORS)
    if (tokenIs(t, r.text)) return &r;
  return nullptr;
}

namespace {

// One operator after the operand [start, scanPos) whose value is `value`,
// if the limit lets it in (else *taken is false and value is returned).
// *place tells whether the value is a variable itself, before and after:
// an assignment and a step need one, and only "=", "op=" yield one.
Word compileNextOperator(Word value, int limit, int32_t start, bool* place, bool* taken, Word* a,
                         Word* b) {
  TokenCode t = tokenCodes[scanPos];
  const OperatorRow* row = operatorAfterOperand(t);
  bool wasPlace = *place;
  *place = false;
  *taken = true;
  if (stepOf(t) != OP_NONE1) {
    if (!wasPlace) return failTarget(start, value, tokenText[t]);
    return compilePostStep(value, a, stepOf(t));
  }
  if (matchAt(PH_ARRAY_STORE, scanPos) && limit > 14) return compileArraySet(value, a, b);
  if (matchAt(PH_ARRAY_LOAD, scanPos)) {
    const OperatorRow* update = elementUpdateAt(matchEnd, limit);
    return update ? compileElementAssign(value, *update, a, b) : compileArrayGet(value, a, b);
  }
  *taken = row && limit > row->level;
  if (!*taken) {
    *place = wasPlace;
    return value;
  }
  if (row->level == LEVEL_ASSIGN && !wasPlace) return failTarget(start, value, row->text);
  *place = row->level == LEVEL_ASSIGN;
  return compileOperator(value, *row, a, start);
}

}  // namespace

// The operand, then operators for as long as the limit lets them in. a and b
// are the tokens that the last step consumed; they are released before the
// next one.
Word compileExpr(int limit) {
  matchEnd = 0;
  int32_t start = scanPos;
  Word a = 0, b = 0;
  bool place = false, taken = true;
  Word value = compileOperand(&a, &b, &place);
  if (matchEnd > 0) scanPos = matchEnd;
  for (;;) {
    tmpFree(a);
    tmpFree(b);
    if (value < 0 || a < 0 || b < 0) return -1;
    exprIsPlace = place;
    if (scanPos >= scanEnd || !taken) return value;
    a = b = 0;
    value = compileNextOperator(value, limit, start, &place, &taken, &a, &b);
  }
}

Word compileWild(int slot) { return compileSpan(wildStart[slot], wildEnd[slot]); }

Word compileSpan(int32_t start, int32_t end) {
  if (start == end) return 0;
  SavedScan saved;
  saveScan(&saved);
  scanPos = start;
  scanEnd = end;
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

void emitBuiltinCall(BuiltinId builtin, const Word* args) {
  emitCallRecord(args, builtinArgc(builtin), (Word)builtinTable[builtin].entry,
                 builtinPure(builtin));
}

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
  // An empty argument (a window's empty title, a printf value not given) is
  // the constant 0, rather than the no-operand token.
  for (int i = 0; i < n && i < 9; i++)
    if (args[i] == 0) args[i] = T_D0;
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
