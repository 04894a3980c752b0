// Run-time variants of the threaded opcodes, private to the interpreter.
//
// A value-producing record keeps its result in a register as well as in its
// destination cell. When the very next record reads that cell and no jump
// lands between the two, specializeThreaded gives the reader a variant that
// takes the operand from the register, so a chain of dependent records does
// not wait for each value to travel through memory. Variants are numbered
// from TC_ACC_SHIFT up (mostly base op + TC_ACC_SHIFT), within the dispatch
// table.
#pragma once
#include "../runtime/runtime.h"
#include "interp.h"

enum { TC_ACC_SHIFT = 64, TC_DISPATCH_SIZE = 128 };
// The op that stops the run (an interrupt): the last dispatch entry, above
// every opcode and variant.
enum { TC_STOP = TC_DISPATCH_SIZE - 1 };

// X(number, name, base op, operand word read from the register).
// clang-format off
#define TC_VARIANTS(X)                                                                 \
  X(64, TcMovA, TcMov, 2)       X(69, TcAddA, TcAdd, 2)       X(70, TcSubA, TcSub, 2)     \
  X(71, TcMulA, TcMul, 2)       X(72, TcDivA, TcDiv, 2)       X(73, TcModA, TcMod, 2)     \
  X(74, TcAndA, TcAnd, 2)       X(75, TcShrA, TcShr, 2)       X(76, TcSetEqA, TcSetEq, 2) \
  X(77, TcSetNeA, TcSetNe, 2)   X(78, TcSetLtA, TcSetLt, 2)   X(79, TcSetGeA, TcSetGe, 2) \
  X(80, TcSetLeA, TcSetLe, 2)   X(81, TcSetGtA, TcSetGt, 2)   X(82, TcJmpEqA, TcJmpEq, 2) \
  X(83, TcJmpNeA, TcJmpNe, 2)   X(84, TcJmpLtA, TcJmpLt, 2)   X(85, TcJmpGeA, TcJmpGe, 2) \
  X(86, TcJmpLeA, TcJmpLe, 2)   X(87, TcJmpGtA, TcJmpGt, 2)   X(88, TcArySetI, TcArySet, 2) \
  X(89, TcSubB, TcSub, 3)       X(91, TcM64ShrA, TcM64Shr, 2) X(92, TcNegA, TcNeg, 2)     \
  X(93, TcArySetV, TcArySet, 3) X(94, TcAryGetA, TcAryGet, 2) X(95, TcOrA, TcOr, 2)       \
  X(96, TcXorA, TcXor, 2)       X(97, TcShlA, TcShl, 2)       X(98, TcNotA, TcNot, 2)
// clang-format on

#define TC_VARIANT_ENUM(n, name, ...) name = n,
enum TcVariant { TC_VARIANTS(TC_VARIANT_ENUM) };
#undef TC_VARIANT_ENUM

namespace tcvariants {
struct Row {
  int number, base, word;
};
#define TC_VARIANT_ROW(n, name, base, word) {n, base, word},
inline constexpr Row ROWS[] = {TC_VARIANTS(TC_VARIANT_ROW)};
#undef TC_VARIANT_ROW
// Indexed by op: the base op of every number (itself for a base op) and
// the operand word it reads from the register (0 for a base op), and for
// every base op its variants reading w2 and w3 from the register.
struct Index {
  int base[TC_DISPATCH_SIZE], word[TC_DISPATCH_SIZE];
  int viaW2[TC_OP_COUNT], viaW3[TC_OP_COUNT];
};
constexpr Index makeIndex() {
  Index x{};
  for (int i = 0; i < TC_DISPATCH_SIZE; i++) x.base[i] = i < TC_OP_COUNT ? i : TC_NO_OP;
  for (int i = 0; i < TC_OP_COUNT; i++) x.viaW2[i] = x.viaW3[i] = TC_NO_OP;
  for (const Row& r : ROWS) {
    x.base[r.number] = r.base;
    x.word[r.number] = r.word;
    (r.word == 2 ? x.viaW2 : x.viaW3)[r.base] = r.number;
  }
  return x;
}
inline constexpr Index INDEX = makeIndex();
}  // namespace tcvariants

// The base op of a (variant) opcode, TC_NO_OP for an unused number.
constexpr Word tcBaseOp(Word op) {
  return op >= 0 && op < TC_DISPATCH_SIZE ? tcvariants::INDEX.base[op] : TC_NO_OP;
}
// The operand word a variant reads from the register, 0 for a base op.
constexpr int tcRegisterWord(Word op) {
  return op >= 0 && op < TC_DISPATCH_SIZE ? tcvariants::INDEX.word[op] : 0;
}
// The variant of base op `op` that reads operand word `word` (2 or 3) from
// the register, or TC_NO_OP.
constexpr Word tcRegisterVariant(Word op, int word) {
  if (op < 0 || op >= TC_OP_COUNT) return TC_NO_OP;
  if (word == 2) return tcvariants::INDEX.viaW2[op];
  return word == 3 ? tcvariants::INDEX.viaW3[op] : TC_NO_OP;
}

// Every variant has a number of its own from TC_ACC_SHIFT up, below the
// stop op, and one per base op and operand word; a swap never leads to an
// op without its w2 variant.
constexpr bool variantsConsistent() {
  if ((int)TC_OP_COUNT > (int)TC_ACC_SHIFT) return false;
  for (const tcvariants::Row& r : tcvariants::ROWS) {
    if (r.number < TC_ACC_SHIFT || r.number >= TC_STOP) return false;
    if (r.word != 2 && r.word != 3) return false;
    if (tcRegisterVariant(r.base, r.word) != r.number || tcBaseOp(r.number) != r.base) return false;
    int uses = 0;
    for (const tcvariants::Row& q : tcvariants::ROWS) uses += q.number == r.number;
    if (uses != 1) return false;
  }
  for (int op = 0; op < TC_OP_COUNT; op++) {
    Word swapped = tcSwapped(op);
    if (swapped != TC_NO_OP && tcRegisterVariant(swapped, 2) == TC_NO_OP) return false;
  }
  return true;
}
static_assert(variantsConsistent(), "the variant table is consistent");

// Rewrites the records of a translated buffer (len bytes) into their
// register-operand variants where that is safe; the op words stay opcode
// numbers.
void specializeThreaded(TcRecord* first, Word len);
// Replaces every op word of the buffer (len bytes) by the address of its
// handler in runSpecialized. Only for a buffer that is run next by
// runSpecialized and not inspected afterwards.
void useDirectHandlers(TcRecord* first, Word len);
void runSpecialized(TcRecord* first);
// The guarded run's description of the specialized buffer [first, first +
// len bytes): an interrupt stops it by storing the stop handler into every
// op word. One process-wide record, valid until the next call.
const RunCode* interpreterRunCode(TcRecord* first, Word len);
// The handler addresses of runSpecialized, indexed by (variant) opcode.
void* const* directHandlers();
