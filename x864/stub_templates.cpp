// Temporary stand-in until the templates land.
#include "x864.h"
// Decoding consumes no text and yields 0, and each emitter returns pos as given, so the next
// record would overwrite the same place.
Word AEs_decodeHexEx(const char**, Word*, const char*) { return 0; }
X864Insn* AEs_putX864P4(VarInfo*, X864Insn* pos, const char*, Word, Word, Word, Word) { return pos; }
X864Insn* AEs_putX864P0(X864Context*, X864Insn* pos, const char*) { return pos; }
X864Insn* AEs_putX864P1(X864Context*, X864Insn* pos, const char*, Word) { return pos; }
X864Insn* AEs_putX864P2(X864Context*, X864Insn* pos, const char*, Word, Word) { return pos; }
void AEs_X864_setOperand(X864Insn*, const VarInfo*, Word) {}
// Nonzero means different, so the peephole pass deletes nothing.
int AEs_X864_sameOperand(const X864Insn*, const X864Insn*) { return -1; }
