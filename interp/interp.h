// Interpreter: the compile-and-run entry of every source text, the listing of
// the intermediate code, its translation into threaded code with
// pre-resolved cell operands, and the interpreter loop (code mode 0).
#pragma once
#include "../compiler/compiler.h"

struct TcRecord {
  Word op, w1, w2, w3, w4;
};

// Threaded opcodes: X(number, name). The number is the op word of a
// TcRecord; the translation derives several of them arithmetically from the
// intermediate opcodes (see the static_asserts in the translation).
// clang-format off
#define TC_OPS(X)                                                         \
  X(0, TcMov) X(1, TcEnd) X(2, TcCall2) X(3, TcCall6) X(4, TcCallExt)     \
  X(5, TcAdd) X(6, TcSub) X(7, TcMul) X(8, TcDiv) X(9, TcMod)             \
  X(10, TcAnd) X(11, TcShr) X(12, TcSetEq) X(13, TcSetNe) X(14, TcSetLt)  \
  X(15, TcSetGe) X(16, TcSetLe) X(17, TcSetGt) X(18, TcJmpEq)             \
  X(19, TcJmpNe) X(20, TcJmpLt) X(21, TcJmpGe) X(22, TcJmpLe)             \
  X(23, TcJmpGt) X(24, TcJmpRnz) X(25, TcIncJmpLt) X(26, TcJmp)           \
  X(27, TcM64Shr) X(28, TcNeg) X(29, TcArySet) X(30, TcAryGet)
// clang-format on

#define TC_ENUM(n, name) name = n,
enum TcOp { TC_OPS(TC_ENUM) TC_OP_COUNT };
#undef TC_ENUM
static_assert(TC_OP_COUNT == 31, "31 threaded opcodes");

extern Word scratchCell;

// Compiles one NUL-terminated text and runs or lists it by the settings.
// 1 when compilation failed or native code could not be written, else 0.
int AEs_run_compile(const char* text);
void dumpIr();
// Translates the current intermediate code; the caller frees the buffer.
GrowBuf* buildThreadedCode(GrowBuf* out, IrRecord* first, IrRecord* end, VarInfo* vars);
void runThreaded(TcRecord* first);
// The cell a token operand reads or writes: a constant's own VarInfo value
// word, or the token's tokenValue cell.
Word operandCell(VarInfo* vars, Word token);
