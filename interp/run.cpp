// The interpreter loop over threaded code.
//
// One tight loop: every operand is the address of a word-sized cell, every
// jump holds its target record's address, so a record is executed with a few
// loads and stores and no lookups. Arithmetic wraps at the word width: sums,
// differences, products and negation are formed in the unsigned word type,
// shift counts are taken modulo the width, and right shifts of signed values
// fill with the sign (GCC's documented behaviour). Division is the one
// operation that checks its operands, so that a zero divisor or the most
// negative word divided by -1 becomes a run-time error instead of a trap.
//
// Dispatch uses GCC's labels-as-values: each record jumps straight to the
// code of the next one through a 32-entry table indexed by the op word
// masked to 5 bits, so no op value can leave the table; the entries for ops
// that the translation never places where they run lead to an internal
// error. The labels are derived from the opcode table, in the same order.
#include <limits.h>

#include "../runtime/runtime.h"
#include "interp.h"

namespace {

typedef uintptr_t UWord;
const int WORD_BITS = (int)sizeof(Word) * 8;
const Word WORD_MIN = INTPTR_MIN;

[[noreturn]] __attribute__((noinline, cold)) void divisionFault() {
  aRuntimeError("division by zero or overflow");
}

[[noreturn]] __attribute__((noinline, cold)) void badOpcode(Word op) {
  aFatal("runThreaded: internal error #0: %d", (int)op);
}

inline void checkDivision(Word a, Word b) {
  if (__builtin_expect(b == 0 || (b == -1 && a == WORD_MIN), 0)) divisionFault();
}

// The M64Shr value at this word width: runner32 forms the exact 64-bit
// product, runner64 the low 64 bits of the product; either is shifted right
// arithmetically by s modulo 64 and truncated to the word.
inline Word m64shr(Word a, Word b, Word s) {
  int64_t p = (int64_t)((uint64_t)(int64_t)a * (uint64_t)(int64_t)b);
  return (Word)(p >> (s & 63));
}

inline Word& cellAt(Word address) { return *(Word*)address; }
inline Word* element(Word base, Word index) {
  return (Word*)((UWord)base + (UWord)index * sizeof(Word));
}

}  // namespace

// Runs from first until TcEnd. lastResult is the value tested by TcJmpRnz:
// the result of the latest built-in call or the latest loop counter.
void runThreaded(TcRecord* first) {
#define TC_LABEL(n, name) &&L_##name,
  static void* const dispatch[32] = {TC_OPS(TC_LABEL) &&L_bad};
#undef TC_LABEL
  static_assert(TC_OP_COUNT == 31, "the 32nd entry is the only filler");
  TcRecord* r = first;
  Word lastResult = 0;
#define V(w) cellAt(r->w)
#define NEXT(step) do { r += (step); goto *dispatch[r->op & 31]; } while (0)
#define JUMP_IF(cond) do { if (cond) { r = (TcRecord*)r->w1; NEXT(0); } NEXT(1); } while (0)
#define ARITH(expr) do { Word a = V(w2), b = V(w3); (void)a; (void)b; V(w1) = (expr); NEXT(1); } while (0)
  NEXT(0);
L_TcMov: V(w1) = V(w2); NEXT(1);
L_TcEnd: return;
L_TcCall2: {
    Word res = ((BuiltinFn)r->w2)(V(w3), V(w4), scratchCell, scratchCell, scratchCell, scratchCell);
    V(w1) = res;
    lastResult = res;
    NEXT(1);
  }
L_TcCall6: {
    TcRecord* x = r + 1;
    Word res = ((BuiltinFn)r->w2)(V(w3), V(w4), cellAt(x->w1), cellAt(x->w2), cellAt(x->w3),
                                  cellAt(x->w4));
    V(w1) = res;
    lastResult = res;
    NEXT(2);
  }
L_TcCallExt: L_bad: badOpcode(r->op);
L_TcAdd: ARITH((Word)((UWord)a + (UWord)b));
L_TcSub: ARITH((Word)((UWord)a - (UWord)b));
L_TcMul: ARITH((Word)((UWord)a * (UWord)b));
L_TcDiv: { Word a = V(w2), b = V(w3); checkDivision(a, b); V(w1) = a / b; NEXT(1); }
L_TcMod: { Word a = V(w2), b = V(w3); checkDivision(a, b); V(w1) = a % b; NEXT(1); }
L_TcAnd: ARITH(a & b);
L_TcShr: ARITH(a >> (b & (WORD_BITS - 1)));
L_TcSetEq: ARITH(a == b);
L_TcSetNe: ARITH(a != b);
L_TcSetLt: ARITH(a < b);
L_TcSetGe: ARITH(a >= b);
L_TcSetLe: ARITH(a <= b);
L_TcSetGt: ARITH(a > b);
L_TcJmpEq: JUMP_IF(V(w2) == V(w3));
L_TcJmpNe: JUMP_IF(V(w2) != V(w3));
L_TcJmpLt: JUMP_IF(V(w2) < V(w3));
L_TcJmpGe: JUMP_IF(V(w2) >= V(w3));
L_TcJmpLe: JUMP_IF(V(w2) <= V(w3));
L_TcJmpGt: JUMP_IF(V(w2) > V(w3));
L_TcJmpRnz: JUMP_IF(lastResult != 0);
L_TcIncJmpLt: {
    Word n = (Word)((UWord)V(w2) + 1);
    V(w2) = n;
    lastResult = n;
    JUMP_IF(n < r->w3);
  }
L_TcJmp: r = (TcRecord*)r->w1; NEXT(0);
L_TcM64Shr: V(w1) = m64shr(V(w2), V(w3), V(w4)); NEXT(1);
L_TcNeg: V(w1) = (Word)(0 - (UWord)V(w2)); NEXT(1);
L_TcArySet: *element(V(w1), V(w2)) = V(w3); NEXT(1);
L_TcAryGet: V(w3) = *element(V(w1), V(w2)); NEXT(1);
#undef V
#undef NEXT
#undef JUMP_IF
#undef ARITH
}
