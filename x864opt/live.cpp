// Liveness over the block graph.
//
// Only values that cross blocks take part in the dataflow: every variable
// (its value lives from one prompt line to the next in its cell, and the
// end of the program stores every variable the program writes) and every
// other value that some pass moved away from its block. They get dense
// global indices, and each block a live-in and a live-out bit set, solved
// backwards to the fixed point over postorder. A value live where the
// program starts is loaded from its cell there; that must be a variable.
// A value live where a function starts must be a global variable too: a
// function's locals and temporaries get their values in its body.
#include "lir.h"

namespace {

// Variables that some reachable instruction writes, and the global values.
void classify(Lir* f) {
  int n = f->vregs.size();
  Vec<int32_t> home;
  home.resize(n, NO_BLOCK);
  f->written.clear();  // a write that a pass removed or made unreachable no longer counts
  f->written.resize(n, 0);
  f->globalIndex.resize(0, -1);  // a value global in an earlier analysis may be local now
  f->globalIndex.resize(n, -1);
  for (int v = 0; v < n; v++)
    if (f->vregs[v].kind == V_VAR) home[v] = -2;  // global whatever its uses
  for (int b = 0; b < f->blocks.size(); b++) {
    if (!blockReachable(f, b)) continue;
    for (int32_t i = f->blocks[b].head; i != NO_INSN; i = f->insns[i].next) {
      const LInsn& in = f->insns[i];
      if (isVreg(in.d) && lirIsGlobal(f, in.d)) f->written[in.d] = 1;
      auto note = [&](int32_t v) {
        if (home[v] == NO_BLOCK)
          home[v] = b;
        else if (home[v] != b)
          home[v] = -2;
      };
      if (isVreg(in.d)) note(in.d);
      lirEachRead(f, in, note, ~(unsigned)RD_WRITTEN);
    }
  }
  f->globals.clear();
  for (int v = 0; v < n; v++)
    if (home[v] == -2) f->globalIndex[v] = f->globals.push(v);
  f->bitWords = (f->globals.size() + 63) / 64;
  if (f->bitWords == 0) f->bitWords = 1;
}

inline void setBit(uint64_t* set, int32_t g) { set[g >> 6] |= (uint64_t)1 << (g & 63); }
inline bool testBit(const uint64_t* set, int32_t g) { return (set[g >> 6] >> (g & 63)) & 1; }

// Upward-exposed uses and definitions of the globals in block b.
void useDef(Lir* f, int32_t b, uint64_t* use, uint64_t* def) {
  for (int32_t i = f->blocks[b].head; i != NO_INSN; i = f->insns[i].next) {
    const LInsn& in = f->insns[i];
    lirEachRead(
        f, in,
        [&](int32_t v) {
          int32_t g = f->globalIndex[v];
          if (g >= 0 && !testBit(def, g)) setBit(use, g);
        },
        ~(unsigned)RD_WRITTEN);
    if (lirRow(in).reads & RD_WRITTEN) {
      for (int g = 0; g < f->globals.size(); g++)
        if (f->written[f->globals[g]] && !testBit(def, g)) setBit(use, g);
    }
    if (isVreg(in.d) && f->globalIndex[in.d] >= 0) setBit(def, f->globalIndex[in.d]);
  }
}

// One backward step for block b; true when its live-in set changed.
bool transfer(Lir* f, int32_t b, const uint64_t* use, const uint64_t* def) {
  int w = f->bitWords;
  uint64_t* out = &f->liveOut[b * w];
  uint64_t* in = &f->liveIn[b * w];
  int32_t succ[2];
  int k = lirSuccessors(f, b, succ);
  const uint64_t* s0 = k > 0 ? &f->liveIn[succ[0] * w] : nullptr;
  const uint64_t* s1 = k > 1 ? &f->liveIn[succ[1] * w] : nullptr;
  // One walk over the words: word j of a successor's live-in set (b's own
  // when b loops to itself) is read before word j of b's is written.
  uint64_t changed = 0;
  for (int j = 0; j < w; j++) {
    uint64_t o = (s0 ? s0[j] : 0) | (s1 ? s1[j] : 0);
    out[j] = o;
    uint64_t v = use[j] | (o & ~def[j]);
    changed |= v ^ in[j];
    in[j] = v;
  }
  return changed != 0;
}

// Iterates the blocks in postorder until no live-in set changes.
void solve(Lir* f, const Vec<int32_t>& order, int count, const Vec<uint64_t>& use,
           const Vec<uint64_t>& def) {
  int w = f->bitWords;
  for (bool changed = true; changed;) {
    changed = false;
    for (int k = count - 1; k >= 0; k--) {
      int32_t b = order[k];
      if (transfer(f, b, &use[b * w], &def[b * w])) changed = true;
    }
  }
}

}  // namespace

bool lirLiveness(Lir* f) {
  classify(f);
  int nb = f->blocks.size(), w = f->bitWords;
  Vec<uint64_t> use, def;
  use.resize(nb * w, 0);
  def.resize(nb * w, 0);
  f->liveIn.resize(0, 0);
  f->liveOut.resize(0, 0);
  f->liveIn.resize(nb * w, 0);
  f->liveOut.resize(nb * w, 0);
  Vec<int32_t> order;  // blocks by reverse postorder number
  order.resize(nb, NO_BLOCK);
  int count = 0;
  for (int b = 0; b < nb; b++) {
    if (!blockReachable(f, b)) continue;
    order[f->blocks[b].rpo] = b;
    count++;
    useDef(f, b, &use[b * w], &def[b * w]);
  }
  solve(f, order, count, use, def);
  bool ok = true;
  for (int b = 0; b < nb && ok; b++) {
    if (!blockReachable(f, b) || !lirIsEntry(f, b)) continue;
    for (int g = 0; g < f->globals.size() && ok; g++)
      if (testBit(&f->liveIn[b * w], g) && !lirIsGlobal(f, f->globals[g])) ok = false;
  }
  return ok;
}
