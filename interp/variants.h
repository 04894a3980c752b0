// Run-time variants of the threaded opcodes, private to the interpreter.
//
// A value-producing record keeps its result in a register as well as in its
// destination cell. When the very next record reads that cell and no jump
// lands between the two, specializeThreaded gives the reader a variant that
// takes the operand from the register, so a chain of dependent records does
// not wait for each value to travel through memory. The variant of a base op
// b is b + TC_ACC_SHIFT; three more variants have numbers of their own.
#pragma once
#include "../runtime/runtime.h"
#include "interp.h"

enum { TC_ACC_SHIFT = 32, TC_DISPATCH_SIZE = 64 };

// clang-format off
#define TC_VARIANTS(X)                                                        \
  X(32, TcMovA) X(37, TcAddA) X(38, TcSubA) X(39, TcMulA) X(40, TcDivA)       \
  X(41, TcModA) X(42, TcAndA) X(43, TcShrA) X(44, TcSetEqA) X(45, TcSetNeA)   \
  X(46, TcSetLtA) X(47, TcSetGeA) X(48, TcSetLeA) X(49, TcSetGtA)             \
  X(50, TcJmpEqA) X(51, TcJmpNeA) X(52, TcJmpLtA) X(53, TcJmpGeA)             \
  X(54, TcJmpLeA) X(55, TcJmpGtA) X(56, TcArySetI) X(57, TcSubB)              \
  X(59, TcM64ShrA) X(60, TcNegA) X(61, TcArySetV) X(62, TcAryGetA)
// clang-format on

#define TC_VARIANT_ENUM(n, name) name = n,
enum TcVariant { TC_VARIANTS(TC_VARIANT_ENUM) };
#undef TC_VARIANT_ENUM

static_assert((int)TcMovA == TcMov + TC_ACC_SHIFT && (int)TcAddA == TcAdd + TC_ACC_SHIFT &&
                  (int)TcJmpGtA == TcJmpGt + TC_ACC_SHIFT && (int)TcM64ShrA == TcM64Shr + TC_ACC_SHIFT &&
                  (int)TcNegA == TcNeg + TC_ACC_SHIFT && (int)TcArySetV == TcArySet + TC_ACC_SHIFT &&
                  (int)TcAryGetA == TcAryGet + TC_ACC_SHIFT,
              "a variant lies TC_ACC_SHIFT above its base op");
static_assert((int)TcAryGetA < (int)TC_DISPATCH_SIZE, "every variant fits the dispatch table");

// The op that stops the run (an interrupt): the last dispatch entry, above
// every opcode and variant.
enum { TC_STOP = TC_DISPATCH_SIZE - 1 };
static_assert((int)TcAryGetA < (int)TC_STOP, "the stop op is no opcode or variant");

// Rewrites the records of a translated buffer (len bytes) into their
// register-operand variants where that is safe, then replaces every op word
// by the address of its handler in runSpecialized. Only for a buffer that is
// run next by runSpecialized and not inspected afterwards.
void specializeThreaded(TcRecord* first, Word len);
void runSpecialized(TcRecord* first);
// The guarded run's description of the specialized buffer [first, first +
// len bytes): an interrupt stops it by storing the stop handler into every
// op word. One process-wide record, valid until the next call.
const RunCode* interpreterRunCode(TcRecord* first, Word len);
// The handler addresses of runSpecialized, indexed by (variant) opcode.
void* const* directHandlers();
