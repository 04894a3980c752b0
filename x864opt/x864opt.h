// Optimizing native tier: the code of code modes 1 to 3 made through a
// lower-level code of its own (basic blocks, virtual registers, fused
// compare-and-branch), rewrites that are exact at the word width, and
// linear-scan register allocation, emitted into the back end's instruction
// records so that encoding, branch relaxation, fix-ups and running are the
// default tier's own. Chosen with `optlevel 2;` (or -O); whatever it cannot
// handle is left to the default tier.
#pragma once
#include "../x864/x864.h"

struct X864Context;

// Makes the back end ask the tier first whenever optlevel is 2 or more.
void x864OptInstall();
// The tier's part of a compilation for code mode `mode` (1 to 3): the framed
// instruction list in *c, with its listing lines, and *bodyIndex the first
// record after the prologue's loads. False, with nothing printed or changed,
// for a program it leaves to the default steps.
bool x864OptTier(X864Context* c, int mode, Word* bodyIndex);

// Generates, and runs or lists, the current intermediate code for code mode
// `mode` (1 to 3); *failed becomes 1 when no code could be written (the
// reason printed). False when the tier does not handle this program: then
// nothing was printed or generated and the caller uses the default tier.
bool x864OptCompile(int mode, int* failed);
