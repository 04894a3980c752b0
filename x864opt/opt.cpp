// The optimizing tier's entry: runs the passes over the current
// intermediate code and, when every one of them takes the program, hands
// its record list to the back end's finishing steps (x864Settle,
// x864Finish), the default tier's own.
//
// Nothing is printed, generated or changed for the default tier until the
// tier is sure to make the code: the passes work on their own structures,
// and the size check runs on the emitted records before the listing. The
// only thing left behind on a refusal is nothing at all; the label rows the
// emitter adds to the VarInfo table lie beyond every token and are rebuilt
// with the table by the next compilation.
#include <stdio.h>

#include "lir.h"

namespace {

// The listing's slot part: the value of each frame slot, in slot order,
// with its variable's cell and its count of uses and definitions.
void listSlots(Lir* f) {
  for (int k = 0; k < f->slotCount; k++) {
    int32_t v = f->slotVreg[k];
    int32_t t = f->vregs[v].token;
    char name[16];
    const char* text = tokenText[t];
    if (t <= 0) {
      snprintf(name, sizeof name, "_v%d", (int)v);
      text = name;
    }
    int uses = 0;
    for (int i = 0; i < f->insns.size(); i++) {
      const LInsn& in = f->insns[i];
      if (in.block == NO_BLOCK || !blockReachable(f, in.block)) continue;
      lirEachRead(f, in, [&](int32_t s) { uses += s == v; });
      uses += in.d == v;
    }
    x864ListSlot(t, uses, text);
  }
  x864ListSlotCount(f->slotCount);
}

// Allocation, emission and the settled branch lengths; null when the code
// would not fit (or there is no code area).
X864Context* emit(Lir* f) {
  lirAllocate(f);
  X864Context* c = lirEmit(f);
  if (c && !x864Settle(c)) {
    x864CloseList(c);
    c = nullptr;
  }
  return c;
}

}  // namespace

bool lirOptimize(Lir* f, int mode) {
  f->mode = mode;
  f->wordBits = mode == 1 ? 32 : 64;
  if (!lirLower(f, irBegin(), irEnd())) return false;
  if (!lirAnalyzeCfg(f)) return false;
  if (!lirLiveness(f)) return false;
  if (lirFold(f) && !lirAnalyzeCfg(f)) return false;
  lirIdioms(f);
  lirStrengthReduce(f);
  lirRemoveDead(f);
  lirIfConvert(f);
  lirPreheaders(f);
  lirHoist(f);
  lirInductionPointers(f);
  lirLegalize(f);
  lirShareAddresses(f);
  lirHoist(f);
  lirRemoveDead(f);
  lirCopyInvariants(f);
  lirForwardResults(f);
  lirJoinChains(f);
  return lirLiveness(f);
}

bool x864OptCompile(int mode, int* failed) {
  if (mode < 1 || mode > 3) return false;
  Lir f = {};
  X864Context* c = lirOptimize(&f, mode) ? emit(&f) : nullptr;
  if (c && codedump == 1) listSlots(&f);
  Word body = f.bodyIndex;
  lirRelease(&f);
  if (!c) return false;
  *failed = x864Finish(c, body);
  return true;
}
