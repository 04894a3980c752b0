// Optimizer: rewrites the finished intermediate code of one compilation in
// place (folding, propagation, branch folding, jump threading, dead code,
// dead stores, copy coalescing). Records are never inserted, moved or
// removed; the only thing that grows is the VarInfo table (new constants).
#pragma once
#include "../compiler/compiler.h"

// Returns the number of counted changes over the pre-pass and at most `limit`
// iterations.
Word optimizeIr(IrRecord* first, IrRecord* end, int limit);
