// Register-operand specialization of translated threaded code.
//
// One walk over the records: `prev` is the destination cell of the record
// just before, when that record produces a value, always falls through to
// the next one and the next one is no jump target; otherwise none. A record
// that reads `prev` as its first operand takes the "A" variant; one that
// reads it as its second operand swaps its operands first where the swap
// keeps the meaning (commutative ops, comparisons with their mirrored
// condition) and otherwise takes a variant that reads the second operand
// from the register (TcSubB, and the array store's index or value). Last,
// every op word becomes its handler's address for the direct-threaded loop.
#include "variants.h"

#include <string.h>

namespace {

// The comparison that holds for (b, a) whenever kind holds for (a, b), by
// kind Eq, Ne, Lt, Ge, Le, Gt.
const Word MIRRORED[6] = {0, 1, 5, 4, 3, 2};

bool isCompareOp(Word op) {
  return (op >= TcSetEq && op <= TcSetGt) || (op >= TcJmpEq && op <= TcJmpGt);
}

// Destination cell of a value-producing, falling-through record, else 0.
Word producedCell(const TcRecord* r) {
  Word op = r->op;
  if (op >= TC_ACC_SHIFT) op -= TC_ACC_SHIFT;
  if (op == TcMov || (op >= TcAdd && op <= TcSetGt) || op == TcM64Shr || op == TcNeg) return r->w1;
  if (op == TcAryGet) return r->w3;
  return 0;
}

bool swapsFreely(Word op) {
  return op == TcAdd || op == TcMul || op == TcAnd || isCompareOp(op);
}

// Swaps w2 and w3; a comparison's condition is mirrored.
void swapOperands(TcRecord* r) {
  Word t = r->w2;
  r->w2 = r->w3;
  r->w3 = t;
  if (r->op >= TcSetEq && r->op <= TcSetGt) r->op = TcSetEq + MIRRORED[r->op - TcSetEq];
  if (r->op >= TcJmpEq && r->op <= TcJmpGt) r->op = TcJmpEq + MIRRORED[r->op - TcJmpEq];
}

void specializeOne(TcRecord* r, Word prev) {
  Word op = r->op;
  bool binary = (op >= TcAdd && op <= TcSetGt) || (op >= TcJmpEq && op <= TcJmpGt);
  if ((binary || op == TcMov || op == TcNeg || op == TcM64Shr || op == TcAryGet) && r->w2 == prev) {
    r->op = op + TC_ACC_SHIFT;
  } else if (binary && r->w3 == prev && swapsFreely(op)) {
    swapOperands(r);
    r->op += TC_ACC_SHIFT;
  } else if (op == TcSub && r->w3 == prev) {
    r->op = TcSubB;
  } else if (op == TcArySet && r->w3 == prev) {
    r->op = TcArySetV;
  } else if (op == TcArySet && r->w2 == prev) {
    r->op = TcArySetI;
  }
}

}  // namespace

void specializeThreaded(TcRecord* first, Word len) {
  Word n = len / (Word)sizeof(TcRecord);
  if (n <= 0) return;
  bool* target = (bool*)aMalloc(n);
  memset(target, 0, (size_t)n);
  for (Word i = 0; i < n; i++) {
    if (first[i].op < TcJmpEq || first[i].op > TcJmp) continue;
    Word at = (first[i].w1 - (Word)first) / (Word)sizeof(TcRecord);
    if (at >= 0 && at < n) target[at] = true;
  }
  Word prev = 0;
  for (Word i = 0; i < n; i++) {
    if (target[i]) prev = 0;
    if (prev) specializeOne(&first[i], prev);
    prev = producedCell(&first[i]);
  }
  aFree(target, n);
  void* const* handler = directHandlers();
  for (Word i = 0; i < n; i++) first[i].op = (Word)handler[first[i].op & (TC_DISPATCH_SIZE - 1)];
}
