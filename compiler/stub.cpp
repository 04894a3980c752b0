// Temporary stand-in until the compiler lands.
#include "compiler.h"
const char irNames[32][8] = {};
GrowBuf irBuf, varBuf;
int32_t codemode, codedump, optmode; Word regVarSlots[8];
void irEmit(Word, Word, Word, Word, Word) {}
int tmpAlloc() { return -1; }
void tmpFree(Word) {}
TokenCode newLabel() { return 0; }
TokenCode hexConst(Word) { return 0; }
bool isConstValue(const VarInfo*, Word) { return false; }
// Hands back the caller's own bound without reading a record, so an empty or null range is
// harmless here.
IrRecord* nextRealRecord(IrRecord*, IrRecord* end) { return end; }
// Rejects every text unread and prints no message.
int compileSource(const char*) { return -1; }
