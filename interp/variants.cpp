// Register-operand specialization of translated threaded code.
//
// One walk over the records: `prev` is the destination cell of the record
// just before, when that record produces a value, always falls through to
// the next one and the next one is no jump target; otherwise none. A record
// that reads `prev` as its first operand takes the "A" variant; one that
// reads it as its second operand swaps its operands first where the swap
// keeps the meaning (commutative ops, comparisons with their mirrored
// condition) and otherwise takes a variant that reads the second operand
// from the register (TcSubB, and the array store's index or value). The
// records keep opcode numbers: turning them into handler addresses is the
// run loop's part (run.cpp), so nothing here calls the loop.
#include "variants.h"

#include <string.h>

namespace {

// Destination cell of a record that leaves its value in the register and
// falls through, else 0. A record that took its second operand from the
// register (TcSubB) passes nothing on: the record after it reads its cell.
Word producedCell(const TcRecord* r) {
  Word op = tcBaseOp(r->op);
  if (!tcLeavesResult(op) || tcRegisterWord(r->op) == 3) return 0;
  const Word words[4] = {0, r->w1, r->w2, r->w3};
  return words[tcResultWord(op)];
}

// Swaps w2 and w3 and turns the op into its swapped twin (a comparison's
// condition is mirrored).
void swapOperands(TcRecord* r) {
  Word t = r->w2;
  r->w2 = r->w3;
  r->w3 = t;
  r->op = tcSwapped(r->op);
}

// The array store takes its value from the register before its index.
void specializeStore(TcRecord* r, Word prev) {
  if (r->w3 == prev)
    r->op = tcRegisterVariant(TcArySet, 3);
  else if (r->w2 == prev)
    r->op = tcRegisterVariant(TcArySet, 2);
}

void specializeOne(TcRecord* r, Word prev) {
  Word op = r->op;
  if (op == TcArySet) {
    specializeStore(r, prev);
  } else if (r->w2 == prev && tcRegisterVariant(op, 2) != TC_NO_OP) {
    r->op = tcRegisterVariant(op, 2);
  } else if (r->w3 == prev && tcSwapped(op) != TC_NO_OP) {
    swapOperands(r);
    r->op = tcRegisterVariant(r->op, 2);
  } else if (r->w3 == prev && tcRegisterVariant(op, 3) != TC_NO_OP) {
    r->op = tcRegisterVariant(op, 3);
  }
}

}  // namespace

void specializeThreaded(TcRecord* first, Word len) {
  Word n = len / (Word)sizeof(TcRecord);
  if (n <= 0) return;
  bool* target = (bool*)aMalloc(n);
  memset(target, 0, (size_t)n);
  for (Word i = 0; i < n; i++) {
    if (!tcIsJump(first[i].op)) continue;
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
}
