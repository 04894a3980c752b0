// Conditions as branches: the condition of an if, a for or a conditional
// goto or break compiles to jumps, not to a value, where its top level is
// built of "&&", "||", "!" and parentheses.
//
// The span is split at its top level (outside brackets) at its operators
// of the lowest level: "a || b" jumps to the target as soon as one part
// holds, "a && b" leaves as soon as one part fails, "!c" is c with the
// sense turned round, and "(c)" is c. A part that is none of these is
// compiled as a value and tested against 0, exactly as a whole condition
// without these operators always was, so such conditions keep their code.
// A span holding "?" or an assignment at its top level is a value too: its
// "||" and "&&" belong to the choice's condition or the assigned value.
#include "compiler_internal.h"

namespace {

struct TopLevel {
  bool valueOnly;  // "?" or an assignment operator at the top level
  int orCount, andCount;
};

bool opensGroup(TokenCode t) { return t == T_LPAREN || t == T_LBRACK; }
bool closesGroup(TokenCode t) { return t == T_RPAREN || t == T_RBRACK; }

// The operators of [start, end) outside brackets.
TopLevel scanTopLevel(int32_t start, int32_t end) {
  TopLevel top = {false, 0, 0};
  int depth = 0;
  for (int32_t i = start; i < end; i++) {
    TokenCode t = tokenCodes[i];
    depth += opensGroup(t) - closesGroup(t);
    if (depth != 0) continue;
    const OperatorRow* row = operatorAfterOperand(t);
    if (!row) continue;
    top.valueOnly |= row->level >= LEVEL_CHOICE;
    top.orCount += row->form == OF_OR_ELSE;
    top.andCount += row->form == OF_AND_THEN;
  }
  return top;
}

// True when the "(" at start closes at end - 1.
bool groupedWhole(int32_t start, int32_t end) {
  if (end - start < 2 || tokenCodes[start] != T_LPAREN || tokenCodes[end - 1] != T_RPAREN)
    return false;
  int depth = 0;
  for (int32_t i = start; i < end - 1; i++) {
    depth += opensGroup(tokenCodes[i]) - closesGroup(tokenCodes[i]);
    if (depth == 0) return false;
  }
  return true;
}

// True when [start, end) is an operand that "!" takes whole: one token, a
// group, or another such "!".
bool notOperandWhole(int32_t start, int32_t end) {
  if (end - start == 1) return true;
  if (groupedWhole(start, end)) return true;
  return end - start > 1 && tokenIs(tokenCodes[start], "!") && notOperandWhole(start + 1, end);
}

// The value of [start, end) tested against 0: a jump to label when it is
// not 0 (whenTrue) or when it is 0.
int valueJump(int32_t start, int32_t end, bool whenTrue, TokenCode label) {
  Word v = compileSpan(start, end);
  if (v < 0) return -1;
  irEmit(whenTrue ? OP_CMPNE : OP_CMPEQ, 0, v, T_D0);
  tmpFree(v);
  irEmit(OP_CTL, 0, SUB_JCC, label);
  return 0;
}

int branch(int32_t start, int32_t end, bool whenTrue, TokenCode label);

// The parts of [start, end) between its top-level operators of `form`. For
// "||" (any part decides for true) and "&&" (any part decides for false):
// a part that decides the way the jump goes jumps to label, one that
// decides the other way skips the rest; the last part alone decides.
int splitBranch(int32_t start, int32_t end, OpForm form, bool whenTrue, TokenCode label) {
  bool partDecides = form == OF_OR_ELSE;  // the sense in which one part settles the whole
  TokenCode skip = whenTrue == partDecides ? label : newLabel();
  int depth = 0;
  int32_t from = start;
  for (int32_t i = start; i < end; i++) {
    TokenCode t = tokenCodes[i];
    depth += opensGroup(t) - closesGroup(t);
    const OperatorRow* row = depth == 0 ? operatorAfterOperand(t) : nullptr;
    if (!row || row->form != form) continue;
    if (branch(from, i, partDecides, skip) < 0) return -1;
    from = i + 1;
  }
  if (branch(from, end, whenTrue, label) < 0) return -1;
  if (skip != label) defLabel(skip);
  return 0;
}

// A jump to label when [start, end) holds (whenTrue) or when it does not.
int branch(int32_t start, int32_t end, bool whenTrue, TokenCode label) {
  if (start >= end) return -1;  // an operand missing beside "&&" or "||"
  if (groupedWhole(start, end)) return branch(start + 1, end - 1, whenTrue, label);
  TopLevel top = scanTopLevel(start, end);
  if (!top.valueOnly && top.orCount > 0)
    return splitBranch(start, end, OF_OR_ELSE, whenTrue, label);
  if (!top.valueOnly && top.andCount > 0)
    return splitBranch(start, end, OF_AND_THEN, whenTrue, label);
  if (tokenIs(tokenCodes[start], "!") && notOperandWhole(start + 1, end))
    return branch(start + 1, end, !whenTrue, label);
  return valueJump(start, end, whenTrue, label);
}

// Whether the condition needs branches of its own; otherwise it compiles as
// it always did, an empty span included.
bool hasLogic(int32_t start, int32_t end) {
  if (start >= end) return false;
  TopLevel top = scanTopLevel(start, end);
  if (!top.valueOnly && (top.orCount > 0 || top.andCount > 0)) return true;
  if (tokenIs(tokenCodes[start], "!")) return true;
  return groupedWhole(start, end) && hasLogic(start + 1, end - 1);
}

}  // namespace

int condJump(int slot, int sense, TokenCode label) {
  int32_t start = wildStart[slot], end = wildEnd[slot];
  if (hasLogic(start, end)) return branch(start, end, sense == 0, label);
  return valueJump(start, end, sense == 0, label);
}
