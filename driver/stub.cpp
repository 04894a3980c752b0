// Temporary stand-in until the driver lands.
#include "driver.h"
#include <stdlib.h>
uint8_t* codeArea; int mainArgc; char** mainArgv;
uint8_t* allocCodeArea(Word) { return nullptr; }
bool codeAreaWritable() { return false; }
bool codeAreaExecutable() { return false; }
// exit flushes stdio and never returns, as the [[noreturn]] declaration demands.
void promptLoop() { exit(0); }
// Allocates nothing: a null g comes back null.
GrowBuf* loadSourceFile(GrowBuf* g, const char*) { return g; }
