// Temporary stand-in until the listing lands.
#include "interp.h"
void dumpIr() {}
