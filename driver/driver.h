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

// What one prompt line read brought: a line, the end of input (Ctrl-D on an
// empty line at a terminal), a line longer than the buffer (already reported
// with "line too long", nothing of it kept), or a line abandoned with Ctrl-C.
enum LineResult { LINE_OK, LINE_END, LINE_TOO_LONG, LINE_INTERRUPTED };

// Prints `prompt` (no newline) and reads one line into buf, without its
// newline and NUL-terminated, at most cap - 1 characters. On a terminal the
// line is edited with the line editor and kept in the history.
LineResult readLine(const char* prompt, char* buf, size_t cap);
GrowBuf* loadSourceFile(GrowBuf* g, const char* name);
extern int mainArgc;
extern char** mainArgv;
