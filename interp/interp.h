// Interpreter: the compile-and-run entry of every source text, the listing of
// the intermediate code, its translation into threaded code with
// pre-resolved cell operands, and the interpreter loop (code mode 0).
#pragma once
#include "../compiler/compiler.h"

struct TcRecord {
  Word op, w1, w2, w3, w4;
};

extern Word scratchCell;

// Compiles one NUL-terminated text and runs or lists it by the settings.
// 1 when compilation failed, else 0.
int AEs_run_compile(const char* text);
void dumpIr();
// Translates the current intermediate code; the caller frees the buffer.
GrowBuf* buildThreadedCode(GrowBuf* out, IrRecord* first, IrRecord* end, VarInfo* vars);
void runThreaded(TcRecord* first);
