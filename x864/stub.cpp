// Temporary stand-in until the native back end lands.
#include "x864.h"
// Nothing here has an effect: the emitters hand back pos unmoved, so no record is added, and the
// encoder writes no bytes and reports length 0.
Word AEs_decodeHexEx(const char**, Word*, const char*) { return 0; }
X864Insn* AEs_putX864P4(VarInfo*, X864Insn* pos, const char*, Word, Word, Word, Word) { return pos; }
X864Insn* AEs_putX864P0(X864Context*, X864Insn* pos, const char*) { return pos; }
X864Insn* AEs_putX864P1(X864Context*, X864Insn* pos, const char*, Word) { return pos; }
X864Insn* AEs_putX864P2(X864Context*, X864Insn* pos, const char*, Word, Word) { return pos; }
void AEs_X864_setOperand(X864Insn*, const VarInfo*, Word) {}
// Callers take 0 as equal, so -1 makes even identical operands differ.
int AEs_X864_sameOperand(const X864Insn*, const X864Insn*) { return -1; }
int AEs_X864_putBin(X864Context*, X864Insn*, X864Insn*, uint8_t*, int, int, GrowBuf*, X864Insn*) { return 0; }
void AEs_X864_compile() {}
