// Depth counts that cancel, for the optimizing tier (optlevel 2).
//
// Every call is "call depth += 1", a check against the bound, the call and
// "call depth -= 1" (compiler/function.cpp). When a call follows another
// with nothing between them that could see the depth, as in "f(a) + f(b)"
// or a recursion's round after its first call (recur.cpp), the code reads
//
//   call depth -= 1; (records R); call depth += 1; check; Jcc ok;
//   the error call; DefLb ok
//
// and the second count and its check change nothing: the depth is the value
// it had before the "-= 1", which the first call's check had passed (a call
// leaves the depth as it found it, and the depth is never above the bound
// once its check is behind it), so the check cannot fire and "call depth
// exceeded" still stops the run at the same call. All five records go.
//
// R must leave the depth unseen: no label (a jump into R would bring a depth
// of its own), no jump out of it, no call, no record naming the depth, and
// nothing that can fault, so that no run-time error or stop happens while
// the depth is one above what the interpreter would hold there. Records that
// only compute values of locals, temporaries or globals pass.
#include "irwalk.h"
#include "../runtime/runtime.h"

namespace {

bool isStep(const IrRecord* p, Word op, Word depth) {
  return p->op == op && p->w1 == depth && p->w2 == depth && p->w3 == T_D1 && p->w4 == 0;
}

bool names(const IrRecord* p, Word t) {
  return p->w1 == t || p->w2 == t || p->w3 == t || p->w4 == t;
}

// Whether record p may stand between the two counts: it cannot fault, stop,
// jump or be jumped to, and it leaves the depth alone.
bool leavesDepthUnseen(const IrRecord* p, Word depth) {
  if (isCtl(p, SUB_NOP)) return true;
  return p->op != OP_CTL && !mayFault(p->op) && !names(p, depth);
}

// Whether the records from p on are a call's count and check ("+= 1",
// compare with the bound, Jcc over the error call, the label); *after is
// the record past them.
bool isCountAndCheck(IrRecord* p, IrRecord* end, Word depth, IrRecord** after) {
  if (end - p < 5 || !isStep(p, OP_ADD, depth)) return false;
  const IrRecord* cmp = p + 1;
  if (cmp->op != OP_CMPLE || cmp->w1 != 0 || cmp->w2 != depth || cmp->w4 != 0 ||
      !isConstToken(cmp->w3, CALL_DEPTH_LIMIT))
    return false;
  IrRecord* jcc = p + 2;
  IrRecord* err = p + 3;
  if (!isCtl(jcc, SUB_JCC) || !isCtl(err, SUB_SYSFN) || err->w3 != 0 ||
      err->w4 != (Word)builtinTable[BI_aCallDepthError].entry)
    return false;
  IrRecord* label = stepOver(err, end);
  if (label >= end || !isCtl(label, SUB_DEFLB) || label->w3 != jcc->w3) return false;
  *after = label;
  return true;
}

// Tries the pair that starts with the "-= 1" at p; true when it went.
bool cancelAt(IrRecord* p, IrRecord* end, Word depth) {
  IrRecord* q = p + 1;
  while (q < end && leavesDepthUnseen(q, depth)) q = stepOver(q, end);
  IrRecord* label = nullptr;
  if (q >= end || !isCountAndCheck(q, end, depth, &label)) return false;
  makeNop(p);
  for (IrRecord* r = q; r < label;) {
    IrRecord* next = stepOver(r, end);
    Word extension = r->op == OP_CTL ? r->w1 : 0;
    makeNop(r);
    r->w1 = extension;  // the Nop covers the error call's extension records
    r = next;
  }
  return true;
}

}  // namespace

Word cancelDepthPairs(IrRecord* first, IrRecord* end) {
  Word depth = callDepthToken(), count = 0;
  if (depth <= 0) return 0;
  for (IrRecord* p = first; p < end; p = stepOver(p, end))
    if (isStep(p, OP_SUB, depth) && cancelAt(p, end, depth)) count++;
  return count;
}
