// Temporary stand-in until the optimizer lands: changes nothing.
#include "optimizer.h"
Word optimizeIr(IrRecord*, IrRecord*, int) { return 0; }
