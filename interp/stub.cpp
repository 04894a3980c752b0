// Temporary stand-in until the interpreter lands.
#include "interp.h"
Word scratchCell;
int AEs_run_compile(const char* text) { return compileSource(text) < 0 ? 1 : 0; }
GrowBuf* buildThreadedCode(GrowBuf* out, IrRecord*, IrRecord*, VarInfo*) { return out; }
void runThreaded(TcRecord*) {}
