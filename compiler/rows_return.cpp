// Two forms a C program writes that the first design lacked: "return;" and
// "return E;" in the main code, and arrays of rows ("int a[R][C];").
//
// A return outside every function ends the run there, as returning from C's
// main ends the program: E is computed (for its effects too), aRunStatus
// keeps it for a batch run's exit status, and a jump to the main code's
// exit label ends the run (at the prompt: the rest of that text). The first
// design read "return" there as a variable; where the statement can only
// be that ("return = 5;", "return[0]", "return++;", "return, x") it stays
// one, so that such a program keeps its meaning.
//
// An array of rows is made by one call when the declaration runs:
// aRowsArray (or aFrameRows for a function's own, with the call's depth, so
// that its return frees it as it frees the call's other arrays) gets the
// count of sizes and the sizes, computed in order, at most four. Such a
// declaration was a declaration without values before (it did nothing), so
// no program that worked changes. An initialiser list for it is an error
// with a note saying what to write instead.
#include "compiler_internal.h"

namespace {

enum { MAX_ROW_SIZES = 4 };

// Whether the tokens from pos on continue "return" as the variable of that
// name: an assignment, an index, a comma, or a step that ends the operand.
bool returnNamesVariable(int pos) {
  TokenCode t = tokenCodes[pos];
  if (t == T_LBRACK) return true;
  const OperatorRow* row = operatorAfterOperand(t);
  if (row && (row->level == LEVEL_ASSIGN || row->form == OF_COMMA)) return true;
  bool step = tokenIs(t, "++") || tokenIs(t, "--");
  return step && (tokenCodes[pos + 1] == T_SEMI || tokenCodes[pos + 1] == T_COMMA);
}

// The position of the "]" that closes the "[" at open, or -1 when the
// statement (its ";") ends first.
int closingBracket(int open) {
  int depth = 0;
  for (int i = open; i < sourceTokens + 2; i++) {
    TokenCode t = tokenCodes[i];
    depth += (t == T_LPAREN || t == T_LBRACK) - (t == T_RPAREN || t == T_RBRACK);
    if (depth == 0) return t == T_RBRACK ? i : -1;
    if (t == T_SEMI) return -1;
  }
  return -1;
}

// The "[...]" groups from pos on: their count, each "[" in open[] (as many
// as fit), and the position after the last in *after.
int sizeGroups(int pos, int32_t* open, int cap, int* after) {
  int n = 0;
  while (tokenCodes[pos] == T_LBRACK) {
    int close = closingBracket(pos);
    if (close < 0) break;
    if (n < cap) open[n] = pos;
    n++;
    pos = close + 1;
  }
  *after = pos;
  return n;
}

// A syntax error whose note (when not explained already) explains it at
// position pos.
int failRows(int pos, Word* err, const char* note) {
  if (note) diagExplain("%s", note);
  failExplained(pos);
  *err = -1;
  return 1;
}

// The call that makes the array of rows `name` from the sizes whose "["
// are in open[0..count); -1 when a size fails to compile.
int emitRowsCall(Word name, const int32_t* open, int count) {
  bool local = isLocalArrayName(name);
  Word args[6] = {hexConst(count), T_D0, T_D0, T_D0, T_D0, local ? callDepthToken() : (Word)T_D0};
  int result = 0;
  for (int i = 0; i < count && result == 0; i++) {
    args[1 + i] = compileSpan(open[i] + 1, closingBracket(open[i]));
    if (args[1 + i] < 0) result = -1;
  }
  if (result == 0) {
    Word offset = irBuf.len;  // the buffer may move while records are added
    emitBuiltinCall(local ? BI_aFrameRows : BI_aRowsArray, args);
    ((IrRecord*)(irBuf.data + offset))->w3 = name;
  }
  for (int i = 1; i <= count; i++)
    if (args[i] > 0) tmpFree(args[i]);
  return result;
}

}  // namespace

int stmtMainReturn(int pc, Word* err) {
  if (returnNamesVariable(pc + 1)) return 0;
  Word v = compileWild(1);
  *err = v;
  if (v < 0) return 1;
  if (v > 0) emitBuiltinCall(BI_aRunStatus, &v);
  irEmit(OP_CTL, 0, SUB_JMP, exitLabel);
  return 1;
}

bool returnIsStatement(int pc) {
  return tokenIs(tokenCodes[pc], "return") &&
         (currentFunction >= 0 || !returnNamesVariable(pc + 1));
}

bool rowsDeclarationAt(int pc) {
  if (!tokenIs(tokenCodes[pc], "int")) return false;
  int32_t open[MAX_ROW_SIZES];
  int after = 0;
  int n = sizeGroups(pc + 2, open, MAX_ROW_SIZES, &after);
  TokenCode next = tokenCodes[after];
  return n >= 2 && (next == T_SEMI || next == T_ASSIGN);
}

int stmtRows(int pc, Word* err) {
  Word name = tokenCodes[pc + 1];
  int32_t open[MAX_ROW_SIZES];
  int after = 0;
  int n = sizeGroups(pc + 2, open, MAX_ROW_SIZES, &after);
  if (!isVariableName(name)) {
    diagExplain("'%s' cannot name an array: write int name[rows][columns];", tokenShown(name));
    return failRows(pc + 1, err, nullptr);
  }
  if (n > MAX_ROW_SIZES)
    return failRows(pc + 2, err, "an array takes at most 4 sizes: int a[A][B][C][D];");
  for (int i = 0; i < n; i++)
    if (closingBracket(open[i]) == open[i] + 1)
      return failRows(open[i], err, "each size of an array of rows must be given: int a[R][C];");
  if (tokenCodes[after] == T_ASSIGN)
    return failRows(after, err,
                    "an array of rows takes no initialiser list: declare it, then assign "
                    "a[i][j] = v; in code");
  if (emitRowsCall(name, open, n) < 0) *err = -1;
  matchEnd = after + 1;
  return 1;
}

int skipRowSizes(int pos, int end) {
  while (pos < end && tokenCodes[pos] == T_LBRACK) {
    int close = closingBracket(pos);
    if (close < 0 || close >= end) return pos;
    pos = close + 1;
  }
  return pos;
}
