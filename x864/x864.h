// Native back end: code modes 1 (32-bit x86, cdecl), 2 (x86-64, Microsoft
// convention) and 3 (x86-64, System V convention). The rest of the program
// hands it the optimized intermediate code of one compilation and gets the
// code run or listed; templates, instruction records, the encoder and the
// finishing steps are the back end's own (x864_internal.h). The back end owns
// the code area that the generated code is written into and runs from.
#pragma once
#include "../memory/memory.h"

enum { CODE_AREA_SIZE = 0x100000 };

// 1 MiB for generated code, obtained once at start-up with allocCodeArea;
// null when it could not be obtained. Writable while code is written into
// it, read+execute while it runs, never both.
extern uint8_t* codeArea;
uint8_t* allocCodeArea(Word size);
bool codeAreaWritable();
bool codeAreaExecutable();

// Generates code for the current compilation (the compiler's IrBuffer and
// VarInfo table) in codemode 1-3 into codeArea and runs it or lists it, as
// codedump says; 1 when no code could be written (the reason printed),
// else 0. Other code modes return 0 at once.
int AEs_X864_compile();
// Whether native code of code mode 1-3 runs in this program (its own word
// width and convention); code of the other modes is only generated and listed.
bool x864ModeRuns(int mode);
