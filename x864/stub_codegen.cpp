// Temporary stand-in until native code generation lands.
#include "x864.h"
void AEs_X864_compile() {}
