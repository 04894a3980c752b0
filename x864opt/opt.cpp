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
X864Context* allocateAndEmit(Lir* f) {
  lirPlaceFunctions(f);
  lirChainLayout(f);
  lirAllocate(f);
  lirFunctionFrames(f);
  X864Context* c = lirEmit(f);
  if (c && !x864Settle(c)) {
    x864CloseList(c);
    c = nullptr;
  }
  return c;
}

// ---- the pass manager ----------------------------------------------------------

template <void (*F)(Lir*)>
PassResult always(Lir* f) {
  F(f);
  return PASS_DONE;
}

// A pass that analyses the block graph again itself, false when the
// analysis refuses.
template <bool (*F)(Lir*)>
PassResult unlessRefused(Lir* f) {
  return F(f) ? PASS_DONE : PASS_REFUSED;
}

PassResult lower(Lir* f) {
  return lirLower(f, irBegin(), irEnd()) ? PASS_FLOW_CHANGED : PASS_REFUSED;
}
PassResult fold(Lir* f) { return lirFold(f) ? PASS_FLOW_CHANGED : PASS_DONE; }
PassResult dead(Lir* f) {
  lirRemoveDead(f);
  lirRemoveDeadLocals(f);
  return PASS_DONE;
}

}  // namespace

// The passes in order, each with what it needs (lir.h says why); a new pass
// is a row here.
const LirPass lirPasses[] = {
    {"lower", lower, 0, false},
    {"fold", fold, NEEDS_CFG | NEEDS_LIVE, false},
    {"loads", always<lirShareLoads>, NEEDS_CFG, false},
    {"idioms", always<lirIdioms>, NEEDS_CFG, false},
    {"reduce", always<lirStrengthReduce>, NEEDS_CFG | NEEDS_LIVE, false},
    {"narrow", always<lirNarrow>, NEEDS_CFG | NEEDS_LIVE, false},
    {"dead", dead, NEEDS_CFG, false},
    {"ifconvert", unlessRefused<lirIfConvert>, NEEDS_CFG, false},
    {"jam", unlessRefused<lirJam>, NEEDS_CFG, false},
    {"preheaders", unlessRefused<lirPreheaders>, NEEDS_CFG, false},
    {"hoist", always<lirHoist>, NEEDS_CFG, false},
    {"pointers", always<lirInductionPointers>, NEEDS_CFG, false},
    {"legalize", always<lirLegalize>, NEEDS_CFG, false},
    {"addresses", always<lirShareAddresses>, NEEDS_CFG, false},
    {"hoist", always<lirHoist>, NEEDS_CFG, false},
    {"dead", dead, NEEDS_CFG, false},
    {"ptrtests", unlessRefused<lirPointerTests>, NEEDS_CFG | NEEDS_LIVE, false},
    {"copies", always<lirCopyInvariants>, NEEDS_CFG, false},
    {"forward", always<lirForwardResults>, NEEDS_CFG, false},
    {"chains", always<lirJoinChains>, NEEDS_CFG, false},
};

const int lirPassCount = (int)(sizeof(lirPasses) / sizeof(lirPasses[0]));

bool lirAnalyse(Lir* f, unsigned needs, LirAnalysed* state) {
  if ((needs & NEEDS_CFG) && !state->cfg) {
    if (!lirAnalyzeCfg(f)) return false;
    state->cfg = true;
  }
  if ((needs & NEEDS_LIVE) && !state->live) {
    if (!lirLiveness(f)) return false;
    state->live = true;
  }
  return true;
}

void lirAfterPass(const LirPass& p, PassResult r, LirAnalysed* state) {
  if (r == PASS_FLOW_CHANGED) state->cfg = false;
  state->live = state->live && p.keepsLiveness && r == PASS_DONE;
}

bool lirOptimize(Lir* f, int mode) {
  f->mode = mode;
  f->wordBits = mode == 1 ? 32 : 64;
  LirAnalysed state = {false, false};
  for (int k = 0; k < lirPassCount; k++) {
    const LirPass& p = lirPasses[k];
    if (!lirAnalyse(f, p.needs, &state)) return false;
    PassResult r = p.run(f);
    if (r == PASS_REFUSED) return false;
    lirAfterPass(p, r, &state);
    if (codedump == 3) lirDump(f, p.name);
  }
  return lirAnalyse(f, NEEDS_CFG | NEEDS_LIVE, &state);
}

bool x864OptCompile(int mode, int* failed) {
  if (mode < 1 || mode > 3) return false;
  Lir f = {};
  X864Context* c = lirOptimize(&f, mode) ? allocateAndEmit(&f) : nullptr;
  if (c && codedump == 1) listSlots(&f);
  Word body = f.bodyIndex;
  lirRelease(&f);
  if (!c) return false;
  *failed = x864Finish(c, body);
  return true;
}
