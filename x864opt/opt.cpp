// The optimizing tier's entry: runs the passes over the current
// intermediate code and, when every one of them takes the program, hands
// the records to the default tier's finishing steps.
//
// Nothing is printed, generated or changed for the default tier until the
// tier is sure to make the code: the passes work on their own structures,
// and the size check runs on the emitted records before the listing. The
// only thing left behind on a refusal is nothing at all; the label rows the
// emitter adds to the VarInfo table lie beyond every token and are rebuilt
// with the table by the next compilation.
#include <stdio.h>

#include "../x864/x864.h"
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
  printf("x864_optimize=%d\n", f->slotCount);
}

// Allocation and emission; false when the code would not fit.
bool emit(Lir* f, X864Context* c) {
  lirAllocate(f);
  x864Setup(c, f->mode);
  c->shortIncDec = 0;
  c->shortConst = 0;
  lirEmit(f, c);
  lirAlignLoops(f, c);
  if (x864MaxCodeLength(c) <= CODE_AREA_SIZE - X864_MAX_RECORD_BYTES) return true;
  GrowBuf_free(&c->insns);
  return false;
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
  lirHoist(f);
  lirRemoveDead(f);
  lirForwardResults(f);
  return lirLiveness(f);
}

bool x864OptTier(X864Context* c, int mode, Word* bodyIndex) {
  if (mode < 1 || mode > 3 || !codeArea) return false;
  Lir f = {};
  bool ok = lirOptimize(&f, mode) && emit(&f, c);
  if (ok) {
    if (codedump == 1) listSlots(&f);
    *bodyIndex = f.bodyIndex;
  }
  lirRelease(&f);
  return ok;
}

bool x864OptCompile(int mode, int* failed) {
  X864Context c = {};
  Word body = 0;
  if (!x864OptTier(&c, mode, &body)) return false;
  *failed = x864Complete(&c, body);
  return true;
}

namespace {

bool tierWhenChosen(X864Context* c, int mode, Word* bodyIndex) {
  return optlevel >= 2 && x864OptTier(c, mode, bodyIndex);
}

}  // namespace

void x864OptInstall() { x864TierHook = tierWhenChosen; }
