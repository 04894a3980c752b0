// Temporary stand-in until the encoder lands.
#include "x864.h"
int AEs_X864_putBin(X864Context*, X864Insn*, X864Insn*, uint8_t*, int, int, GrowBuf*, X864Insn*) { return 0; }
