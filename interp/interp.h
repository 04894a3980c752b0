// Interpreter (code mode 0): the listing of the intermediate code, its
// translation into threaded code with pre-resolved cell operands, and the
// interpreter loop.
#pragma once
#include "../compiler/compiler.h"

struct TcRecord {
  Word op, w1, w2, w3, w4;
};

// Threaded opcodes: X(number, name, properties, result word, negated,
// swapped, intermediate twin). The number is the op word of a TcRecord.
// Every pass that asks what kind of record it has asks these columns (the
// queries below), never a range of numbers.
//   properties: TcFlag bits.
//   result word: the operand word (1 to 3) holding the cell the record
//     writes, 0 for none.
//   negated, swapped: as for the intermediate opcodes (compiler.h).
//   intermediate twin: the intermediate opcode this op carries out; a
//     compare has two twins, one that sets a value and one that jumps.
// TC_NO_OP and IR_NO_OP where there is none.
// clang-format off
#define TC_OPS(X)                                                                        \
  X(0, TcMov, TC_ACC | TC_PURE, 1, TC_NO_OP, TC_NO_OP, OP_CPY)                           \
  X(1, TcEnd, 0, 0, TC_NO_OP, TC_NO_OP, IR_NO_OP)                                        \
  X(2, TcCall2, 0, 1, TC_NO_OP, TC_NO_OP, IR_NO_OP)                                      \
  X(3, TcCall6, 0, 1, TC_NO_OP, TC_NO_OP, IR_NO_OP)                                      \
  X(4, TcCallExt, 0, 0, TC_NO_OP, TC_NO_OP, IR_NO_OP)                                    \
  X(5, TcAdd, TC_ACC | TC_COMMUTATIVE | TC_PURE, 1, TC_NO_OP, TcAdd, OP_ADD)             \
  X(6, TcSub, TC_ACC | TC_PURE, 1, TC_NO_OP, TC_NO_OP, OP_SUB)                           \
  X(7, TcMul, TC_ACC | TC_COMMUTATIVE | TC_PURE, 1, TC_NO_OP, TcMul, OP_MUL)             \
  X(8, TcDiv, TC_ACC | TC_FAULTS, 1, TC_NO_OP, TC_NO_OP, OP_DIV)                         \
  X(9, TcMod, TC_ACC | TC_FAULTS, 1, TC_NO_OP, TC_NO_OP, OP_MOD)                         \
  X(10, TcAnd, TC_ACC | TC_COMMUTATIVE | TC_PURE, 1, TC_NO_OP, TcAnd, OP_AND)            \
  X(11, TcShr, TC_ACC | TC_PURE, 1, TC_NO_OP, TC_NO_OP, OP_SHR)                          \
  X(12, TcSetEq, TC_SET | TC_COMMUTATIVE, 1, TcSetNe, TcSetEq, OP_CMPEQ)                 \
  X(13, TcSetNe, TC_SET | TC_COMMUTATIVE, 1, TcSetEq, TcSetNe, OP_CMPNE)                 \
  X(14, TcSetLt, TC_SET, 1, TcSetGe, TcSetGt, OP_CMPLT)                                  \
  X(15, TcSetGe, TC_SET, 1, TcSetLt, TcSetLe, OP_CMPGE)                                  \
  X(16, TcSetLe, TC_SET, 1, TcSetGt, TcSetGe, OP_CMPLE)                                  \
  X(17, TcSetGt, TC_SET, 1, TcSetLe, TcSetLt, OP_CMPGT)                                  \
  X(18, TcJmpEq, TC_BRANCH | TC_COMMUTATIVE, 0, TcJmpNe, TcJmpEq, OP_CMPEQ)              \
  X(19, TcJmpNe, TC_BRANCH | TC_COMMUTATIVE, 0, TcJmpEq, TcJmpNe, OP_CMPNE)              \
  X(20, TcJmpLt, TC_BRANCH, 0, TcJmpGe, TcJmpGt, OP_CMPLT)                               \
  X(21, TcJmpGe, TC_BRANCH, 0, TcJmpLt, TcJmpLe, OP_CMPGE)                               \
  X(22, TcJmpLe, TC_BRANCH, 0, TcJmpGt, TcJmpGe, OP_CMPLE)                               \
  X(23, TcJmpGt, TC_BRANCH, 0, TcJmpLe, TcJmpLt, OP_CMPGT)                               \
  X(24, TcJmpRnz, TC_BRANCH, 0, TC_NO_OP, TC_NO_OP, OP_CMPRNZ)                           \
  X(25, TcIncJmpLt, TC_BRANCH, 2, TC_NO_OP, TC_NO_OP, IR_NO_OP)                          \
  X(26, TcJmp, TC_JUMP, 0, TC_NO_OP, TC_NO_OP, IR_NO_OP)                                 \
  X(27, TcM64Shr, TC_ACC | TC_PURE, 1, TC_NO_OP, TC_NO_OP, OP_M64SHR)                    \
  X(28, TcNeg, TC_ACC | TC_PURE, 1, TC_NO_OP, TC_NO_OP, OP_NEG)                          \
  X(29, TcArySet, 0, 0, TC_NO_OP, TC_NO_OP, OP_ARYSET)                                   \
  X(30, TcAryGet, TC_ACC, 3, TC_NO_OP, TC_NO_OP, OP_ARYGET)                               \
  X(31, TcOr, TC_ACC | TC_COMMUTATIVE | TC_PURE, 1, TC_NO_OP, TcOr, OP_OR)                \
  X(32, TcXor, TC_ACC | TC_COMMUTATIVE | TC_PURE, 1, TC_NO_OP, TcXor, OP_XOR)             \
  X(33, TcShl, TC_ACC | TC_PURE, 1, TC_NO_OP, TC_NO_OP, OP_SHL)                          \
  X(34, TcNot, TC_ACC | TC_PURE, 1, TC_NO_OP, TC_NO_OP, OP_NOT)                          \
  X(35, TcCallFn, TC_JUMP, 0, TC_NO_OP, TC_NO_OP, IR_NO_OP)
// clang-format on

// What a threaded record does, as the passes ask it.
enum TcFlag : unsigned {
  TC_COMPARE = 1 << 0,      // decides by comparing two values
  TC_JUMP = 1 << 1,         // w1 is a target record (a label token before resolution)
  TC_CONDITIONAL = 1 << 2,  // the jump is taken only when its condition holds
  TC_ACC = 1 << 3,          // leaves its result in the register as well as in its
                            // result cell, and always goes on with the next record
  TC_COMMUTATIVE = 1 << 4,  // w2 and w3 may be exchanged
  TC_FAULTS = 1 << 5,       // can fault at run time (division by 0, overflow)
  TC_PURE = 1 << 6,         // its result depends on its operand cells alone, no fault
  TC_SET = TC_COMPARE | TC_ACC | TC_PURE,             // compare-and-set
  TC_BRANCH = TC_COMPARE | TC_JUMP | TC_CONDITIONAL,  // compare-and-branch
};
enum { TC_NO_OP = -1 };

#define TC_ENUM(n, name, ...) name = n,
enum TcOp { TC_OPS(TC_ENUM) TC_OP_COUNT };
#undef TC_ENUM
static_assert(TC_OP_COUNT == 36, "36 threaded opcodes");

namespace tctable {
struct OpRow {
  int number;
  unsigned flags;
  int result, negated, swapped, twin;
};
#define TC_OP_ROW(n, name, flags, result, negated, swapped, twin) \
  {n, flags, result, negated, swapped, twin},
inline constexpr OpRow OPS[] = {TC_OPS(TC_OP_ROW)};
#undef TC_OP_ROW
constexpr bool isOp(Word op) { return op >= 0 && op < TC_OP_COUNT; }
template <unsigned F>
inline constexpr uint64_t OPS_WITH = irtable::rowsWith(OPS, F);
// The twin column turned around, indexed by intermediate opcode: the
// threaded op that sets a value and the one that jumps.
struct Twins {
  int value[IR_OP_COUNT], branch[IR_OP_COUNT];
};
constexpr Twins makeTwins() {
  Twins t{};
  for (int i = 0; i < IR_OP_COUNT; i++) t.value[i] = t.branch[i] = TC_NO_OP;
  for (const OpRow& r : OPS) {
    if (r.twin == IR_NO_OP) continue;
    (r.flags & TC_JUMP ? t.branch : t.value)[r.twin] = r.number;
  }
  return t;
}
inline constexpr Twins TWINS = makeTwins();
constexpr bool isIrOp(Word op) { return op >= 0 && op < IR_OP_COUNT; }
}  // namespace tctable

// w1 holds a target record.
constexpr bool tcIsJump(Word op) { return irtable::inMask(op, tctable::OPS_WITH<TC_JUMP>); }
// Leaves its result in the register too and falls through.
constexpr bool tcLeavesResult(Word op) { return irtable::inMask(op, tctable::OPS_WITH<TC_ACC>); }
constexpr bool tcIsCommutative(Word op) {
  return irtable::inMask(op, tctable::OPS_WITH<TC_COMMUTATIVE>);
}
// The operand word (1 to 3) of the cell the record writes, 0 for none.
constexpr int tcResultWord(Word op) { return tctable::isOp(op) ? tctable::OPS[op].result : 0; }
constexpr Word tcNegated(Word op) {
  return tctable::isOp(op) ? tctable::OPS[op].negated : TC_NO_OP;
}
constexpr Word tcSwapped(Word op) {
  return tctable::isOp(op) ? tctable::OPS[op].swapped : TC_NO_OP;
}

// The threaded op that computes intermediate op irOp into a cell (for a
// compare: 1 when it holds, else 0), or TC_NO_OP.
constexpr Word tcValueOf(Word irOp) {
  return tctable::isIrOp(irOp) ? tctable::TWINS.value[irOp] : TC_NO_OP;
}
// The threaded op that jumps when compare irOp holds, or TC_NO_OP.
constexpr Word tcBranchOf(Word irOp) {
  return tctable::isIrOp(irOp) ? tctable::TWINS.branch[irOp] : TC_NO_OP;
}

extern Word scratchCell;

// A call of the script's function (TcCallFn: w1 the entry record, w2 the
// result cell, w3 its call site) and the function's locals, in words:
//   site: the function's record, the argument count, the argument cells;
//   function: local count, parameter count, declared count, local cells.
// A call saves the locals' cells on the interpreter's frame stack with the
// way back, gives the parameters the arguments and the declared locals 0;
// TcEnd (w1 the value's cell) of a call restores them and writes the value
// into the result cell; TcEnd with no call to end ends the run.
enum { TC_SITE_FUNCTION = 0, TC_SITE_ARGC = 1, TC_SITE_ARGS = 2 };
enum { TC_FN_COUNT = 0, TC_FN_PARAMS = 1, TC_FN_DECLARED = 2, TC_FN_CELLS = 3 };

// Translates the current intermediate code (the compiler's IrBuffer and
// VarInfo table) and runs it once under the guarded run, then refreshes the
// current window.
void interpretCurrentCode();
void dumpIr();
// Translates the current intermediate code; the caller frees the buffer.
GrowBuf* buildThreadedCode(GrowBuf* out, IrRecord* first, IrRecord* end, VarInfo* vars);
// The source offset (irSourceOffset) of threaded record `index` of the
// latest translation, or -1.
int32_t threadedSourceOffset(Word index);
void runThreaded(TcRecord* first);
// The cell a token operand reads or writes: a constant's own VarInfo value
// word, or the token's tokenValue cell.
Word operandCell(VarInfo* vars, Word token);
