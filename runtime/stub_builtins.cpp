// Temporary stand-in until the console built-ins and the built-in table land.
#include "runtime.h"
#define STUB(name, argc, pure) Word name(Word, Word, Word, Word, Word, Word) { return 0; }
STUB(print,1,0) STUB(prints,1,0) STUB(printTime,0,0) STUB(aRgb8,3,1) STUB(aXorShift32,0,0)
STUB(ff16sin,1,1) STUB(ff16cos,1,1) STUB(allocArray,1,0) STUB(copyWords,3,0)
const Builtin builtinTable[1] = {};
const int builtinCount = 0;
const Builtin* builtinByEntry(Word) { return nullptr; }
uint32_t randomState; int32_t runStartTicks;
int32_t aClockMs() { return 0; }
