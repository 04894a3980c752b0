// Temporary stand-in until the window and drawing built-ins land.
#include "runtime.h"
#define STUB(name, argc, pure) Word name(Word, Word, Word, Word, Word, Word) { return 0; }
STUB(aOpenWin,3,0) STUB(aWait,1,0) STUB(aInkey,1,0) STUB(aSetPix0,3,0) STUB(aGetPix,2,0)
STUB(aFillRect0,5,0) STUB(aFillOval0,5,0) STUB(aDrawStr0,5,0) STUB(gprintDec,6,0) STUB(bitblt,5,0)
AWindow* currentWindow; signed char windowEverOpened = -1; int32_t exitCode;
void windowWait(Word) {}
void windowRefresh(AWindow*) {}
