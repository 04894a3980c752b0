// Optimizing native tier: the code of code modes 1 to 3 made through a
// lower-level code of its own (basic blocks, virtual registers, fused
// compare-and-branch), rewrites that are exact at the word width, and
// linear-scan register allocation, emitted into the back end's instruction
// records so that encoding, branch relaxation, fix-ups and running are the
// default tier's own. Chosen with `optlevel 2;` (or -O): the pipeline calls
// it first and the default tier for whatever it cannot handle.
#pragma once
#include "../memory/memory.h"

// Generates, and runs or lists, the current intermediate code for code mode
// `mode` (1 to 3); *failed becomes 1 when no code could be written (the
// reason printed). False when the tier does not handle this program: then
// nothing was printed or generated and the caller uses the default tier.
bool x864OptCompile(int mode, int* failed);
