// Driver: program entry, the interactive prompt, batch runs, source loading
// and the executable code area.
#pragma once
#include "../memory/memory.h"

enum { CODE_AREA_SIZE = 0x100000 };

// 1 MiB for generated code; null when it could not be obtained. Writable
// while code is written into it, read+execute while it runs, never both.
extern uint8_t* codeArea;
uint8_t* allocCodeArea(Word size);
bool codeAreaWritable();
bool codeAreaExecutable();

[[noreturn]] void promptLoop();
GrowBuf* loadSourceFile(GrowBuf* g, const char* name);
extern int mainArgc;
extern char** mainArgv;
