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
// code of the next one through a 128-entry table indexed by the op word
// masked to 7 bits, so no op value can leave the table; the entries for ops
// that the translation never places where they run lead to an internal
// error. The labels are derived from the opcode tables, in the same order.
// Cross-jumping is off for this function: merged handler tails would share
// one indirect jump and blur its prediction.
//
// Ctrl-C stops a run at a record boundary: the signal handler stores the
// stop handler into every op word (interpreterRunCode), so whatever the
// loop dispatches next, be it the next record or the one after a built-in
// returns, leaves the run through aRunInterrupted in normal context. The op
// word is read by a relaxed atomic load, which keeps the plain load and
// tells the compiler that a signal handler may change it.
//
// Every value-producing record also leaves its result in `acc`; the
// register-operand variants (variants.h) read an operand from there. The
// loop exists twice: over opcodes (runThreaded), and over handler addresses
// stored in the op words (runSpecialized), which saves the table lookup.
#include <limits.h>

#include "../runtime/runtime.h"
#include "variants.h"

namespace {

const int WORD_BITS = (int)sizeof(Word) * 8;
const Word WORD_MIN = INTPTR_MIN;

// The record that may fail next (a call, an array access, a division),
// stored before it runs, so that a run-time error names its statement
// (RunCode::at). The signal fence keeps the store ahead of the access that
// may fault, without an instruction of its own.
uintptr_t failingRecord;
TcRecord* runFirst;  // the buffer being run, for locate
#define MAY_FAIL(r)                                                     \
  do {                                                                  \
    __atomic_store_n(&failingRecord, (uintptr_t)(r), __ATOMIC_RELAXED); \
    __atomic_signal_fence(__ATOMIC_SEQ_CST);                            \
  } while (0)

[[noreturn]] __attribute__((noinline, cold)) void divisionFault() { aRunDivisionFault(); }

[[noreturn]] __attribute__((noinline, cold)) void badOpcode(Word op) {
  aFatal("runThreaded: internal error #0: %d", (int)op);
}

inline bool divisionFails(Word a, Word b) {
  return __builtin_expect(b == 0 || (b == -1 && a == WORD_MIN), 0);
}

// The M64Shr value at this word width: runner32 forms the exact 64-bit
// product, runner64 the low 64 bits of the product; either is shifted right
// arithmetically by s modulo 64 and truncated to the word.
inline Word m64shr(Word a, Word b, Word s) {
  int64_t p = (int64_t)((uint64_t)(int64_t)a * (uint64_t)(int64_t)b);
  return (Word)(p >> (s & 63));
}

inline Word& cellAt(Word address) { return *(Word*)address; }

// The frame stack of calls of the script's functions: per call the saved
// values of the function's locals, then the function's words, the result
// cell and the record to go on with. It only grows; the call depth bound
// (checked by the code itself) bounds it.
GrowBuf callFrames;
enum { FRAME_FUNCTION = 0, FRAME_RESULT = 1, FRAME_RETURN = 2, FRAME_HEADER = 3 };

// Enters the function of call record r: returns the new top of the stack.
Word enterCall(const TcRecord* r, Word top) {
  const Word* site = (const Word*)r->w3;
  const Word* fn = (const Word*)site[TC_SITE_FUNCTION];
  Word argc = site[TC_SITE_ARGC], count = fn[TC_FN_COUNT];
  Word params = fn[TC_FN_PARAMS], fresh = params + fn[TC_FN_DECLARED];
  const Word* cells = fn + TC_FN_CELLS;
  Word need = (top + count + FRAME_HEADER) * (Word)sizeof(Word);
  if (need > callFrames.cap) GrowBuf_reserve(&callFrames, need + 4096);
  Word* f = (Word*)callFrames.data + top;
  Word args[MAX_PARAMS];
  for (Word i = 0; i < argc && i < MAX_PARAMS; i++) args[i] = cellAt(site[TC_SITE_ARGS + i]);
  for (Word i = 0; i < count; i++) f[i] = cellAt(cells[i]);
  for (Word i = 0; i < params && i < argc; i++) cellAt(cells[i]) = args[i];
  for (Word i = params; i < fresh; i++) cellAt(cells[i]) = 0;
  f += count;
  f[FRAME_FUNCTION] = (Word)fn;
  f[FRAME_RESULT] = r->w2;
  f[FRAME_RETURN] = (Word)(r + 1);
  return top + count + FRAME_HEADER;
}

// Leaves the call on top with this value; returns the new top and the
// record to go on with in *next.
Word leaveCall(Word value, Word top, TcRecord** next) {
  Word* h = (Word*)callFrames.data + top - FRAME_HEADER;
  const Word* fn = (const Word*)h[FRAME_FUNCTION];
  Word count = fn[TC_FN_COUNT];
  const Word* cells = fn + TC_FN_CELLS;
  Word* saved = h - count;
  for (Word i = 0; i < count; i++) cellAt(cells[i]) = saved[i];
  cellAt(h[FRAME_RESULT]) = value;
  *next = (TcRecord*)h[FRAME_RETURN];
  return top - FRAME_HEADER - count;
}
inline Word* element(Word base, Word index) {
  return (Word*)((UWord)base + (UWord)index * sizeof(Word));
}

// Runs from first until TcEnd. lastResult is the value tested by TcJmpRnz:
// the result of the latest built-in call or the latest loop counter. acc is
// the result of the record just before, for the variants. With Direct, the
// op word of every record holds its handler's address (see
// specializeThreaded); otherwise it is an opcode. Called with null, it only
// returns its dispatch table.
template <bool Direct>
__attribute__((optimize("no-crossjumping"))) void* const* runLoop(TcRecord* first) {
  static void* dispatch[TC_DISPATCH_SIZE];
  if (!dispatch[0]) {
    for (void*& d : dispatch) d = &&L_bad;
#define TC_LABEL(n, name, ...) dispatch[n] = &&L_##name;
    TC_OPS(TC_LABEL)
    TC_VARIANTS(TC_LABEL)
#undef TC_LABEL
    dispatch[TC_STOP] = &&L_TcStop;
  }
  if (!first) return dispatch;
  TcRecord* r = first;
  Word lastResult = 0, acc = 0, callTop = 0;
  if (!callFrames.data) GrowBuf_init(&callFrames, 4096);
// clang-format off
#define V(w) cellAt(r->w)
#define NEXT(step)                                          \
  do {                                                      \
    r += (step);                                            \
    Word op = __atomic_load_n(&r->op, __ATOMIC_RELAXED);    \
    if (Direct) goto *(void*)op;                            \
    goto *dispatch[op & (TC_DISPATCH_SIZE - 1)];            \
  } while (0)
#define JUMP_IF(cond) do { if (cond) { r = (TcRecord*)r->w1; NEXT(0); } NEXT(1); } while (0)
#define ARITH(expr) do { Word a = V(w2), b = V(w3); (void)a; (void)b; acc = (expr); V(w1) = acc; NEXT(1); } while (0)
#define ARITH_A(expr) do { Word a = acc, b = V(w3); (void)a; (void)b; acc = (expr); V(w1) = acc; NEXT(1); } while (0)
#define DIVIDE(x, y, op) do { Word a = (x), b = (y); if (divisionFails(a, b)) { MAY_FAIL(r); divisionFault(); } acc = a op b; V(w1) = acc; NEXT(1); } while (0)
  NEXT(0);
L_TcMov: acc = V(w2); V(w1) = acc; NEXT(1);
L_TcEnd:
  if (callTop == 0) return nullptr;
  callTop = leaveCall(V(w1), callTop, &r);
  NEXT(0);
L_TcCallFn:
  callTop = enterCall(r, callTop);
  r = (TcRecord*)r->w1;
  NEXT(0);
L_TcCall2: {
    MAY_FAIL(r);
    Word res = ((BuiltinFn)r->w2)(V(w3), V(w4), scratchCell, scratchCell, scratchCell, scratchCell);
    V(w1) = res;
    lastResult = res;
    NEXT(1);
  }
L_TcCall6: {
    MAY_FAIL(r);
    TcRecord* x = r + 1;
    Word res = ((BuiltinFn)r->w2)(V(w3), V(w4), cellAt(x->w1), cellAt(x->w2), cellAt(x->w3),
                                  cellAt(x->w4));
    V(w1) = res;
    lastResult = res;
    NEXT(2);
  }
L_TcCallExt: L_bad: badOpcode(r->op);
L_TcStop: aRunInterrupted();
L_TcAdd: ARITH((Word)((UWord)a + (UWord)b));
L_TcSub: ARITH((Word)((UWord)a - (UWord)b));
L_TcMul: ARITH((Word)((UWord)a * (UWord)b));
L_TcDiv: DIVIDE(V(w2), V(w3), /);
L_TcMod: DIVIDE(V(w2), V(w3), %);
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
L_TcM64Shr: acc = m64shr(V(w2), V(w3), V(w4)); V(w1) = acc; NEXT(1);
L_TcNeg: acc = (Word)(0 - (UWord)V(w2)); V(w1) = acc; NEXT(1);
L_TcArySet: MAY_FAIL(r); *element(V(w1), V(w2)) = V(w3); NEXT(1);
L_TcAryGet: MAY_FAIL(r); acc = *element(V(w1), V(w2)); V(w3) = acc; NEXT(1);
L_TcOr: ARITH(a | b);
L_TcXor: ARITH(a ^ b);
L_TcShl: ARITH((Word)((UWord)a << (b & (WORD_BITS - 1))));
L_TcNot: acc = ~V(w2); V(w1) = acc; NEXT(1);
L_TcMovA: V(w1) = acc; NEXT(1);
L_TcAddA: ARITH_A((Word)((UWord)a + (UWord)b));
L_TcSubA: ARITH_A((Word)((UWord)a - (UWord)b));
L_TcSubB: acc = (Word)((UWord)V(w2) - (UWord)acc); V(w1) = acc; NEXT(1);
L_TcMulA: ARITH_A((Word)((UWord)a * (UWord)b));
L_TcDivA: DIVIDE(acc, V(w3), /);
L_TcModA: DIVIDE(acc, V(w3), %);
L_TcAndA: ARITH_A(a & b);
L_TcShrA: ARITH_A(a >> (b & (WORD_BITS - 1)));
L_TcSetEqA: ARITH_A(a == b);
L_TcSetNeA: ARITH_A(a != b);
L_TcSetLtA: ARITH_A(a < b);
L_TcSetGeA: ARITH_A(a >= b);
L_TcSetLeA: ARITH_A(a <= b);
L_TcSetGtA: ARITH_A(a > b);
L_TcJmpEqA: JUMP_IF(acc == V(w3));
L_TcJmpNeA: JUMP_IF(acc != V(w3));
L_TcJmpLtA: JUMP_IF(acc < V(w3));
L_TcJmpGeA: JUMP_IF(acc >= V(w3));
L_TcJmpLeA: JUMP_IF(acc <= V(w3));
L_TcJmpGtA: JUMP_IF(acc > V(w3));
L_TcM64ShrA: acc = m64shr(acc, V(w3), V(w4)); V(w1) = acc; NEXT(1);
L_TcNegA: acc = (Word)(0 - (UWord)acc); V(w1) = acc; NEXT(1);
L_TcArySetI: MAY_FAIL(r); *element(V(w1), acc) = V(w3); NEXT(1);
L_TcArySetV: MAY_FAIL(r); *element(V(w1), V(w2)) = acc; NEXT(1);
L_TcAryGetA: MAY_FAIL(r); acc = *element(V(w1), acc); V(w3) = acc; NEXT(1);
L_TcOrA: ARITH_A(a | b);
L_TcXorA: ARITH_A(a ^ b);
L_TcShlA: ARITH_A((Word)((UWord)a << (b & (WORD_BITS - 1))));
L_TcNotA: acc = ~acc; V(w1) = acc; NEXT(1);
#undef V
#undef NEXT
#undef JUMP_IF
#undef ARITH
#undef ARITH_A
#undef DIVIDE
#undef MAY_FAIL
  // clang-format on
}

}  // namespace

void runThreaded(TcRecord* first) { runLoop<false>(first); }

void runSpecialized(TcRecord* first) { runLoop<true>(first); }

void* const* directHandlers() { return runLoop<true>(nullptr); }

void useDirectHandlers(TcRecord* first, Word len) {
  void* const* handler = directHandlers();
  for (Word i = 0; i < len / (Word)sizeof(TcRecord); i++)
    first[i].op = (Word)handler[first[i].op & (TC_DISPATCH_SIZE - 1)];
}

namespace {

// The statement of the record at `where` in the buffer being run.
int32_t locateRecord(uintptr_t where) {
  return threadedSourceOffset((Word)((where - (uintptr_t)runFirst) / sizeof(TcRecord)));
}

}  // namespace

const RunCode* interpreterRunCode(TcRecord* first, Word len) {
  static RunCode code;
  code = RunCode{};
  runFirst = first;
  failingRecord = 0;
  code.locate = locateRecord;
  code.at = &failingRecord;
  code.ops = &first->op;
  code.opStride = (Word)(sizeof(TcRecord) / sizeof(Word));
  code.opCount = len / (Word)sizeof(TcRecord);
  code.stopOp = (Word)directHandlers()[TC_STOP];
  return &code;
}
