// The script's functions in the tier: where each function's code goes and
// what its frame holds.
//
// All the code of a program, the main code and every function, is one LIR
// with one entry block per function (Lir::fnEntry) besides block 0; no jump
// leads from one function's code into another's, so each block belongs to
// the code its entry reaches. The layout puts each function's blocks
// together, after the main code and before the main code's end (the block
// of its return), so that the allocator's one scan over the positions
// meets each function by itself, and the homes of the globals (which span
// every function) hold them up to the main epilogue, as the stop map wants.
//
// A function's frame is its own: the registers its values use that a call
// must leave alone (the mode's callee-saved ones; the globals' registers
// are never a function's) are pushed at its entry, then rsp goes down by
// its outgoing argument area (as large as its calls need), its slots and
// the padding that keeps rsp 16-byte aligned in its body. A leaf whose
// values all got registers the caller may lose has no frame at all.
#include "lir.h"

namespace {

// Marks every block that entry block `root` reaches as code of function fn.
void markRegion(Lir* f, int32_t root, int16_t fn) {
  Vec<int32_t> work;
  f->blockFn[root] = fn;
  work.push(root);
  while (work.size() > 0) {
    int32_t b = work.pop();
    int32_t succ[2];
    for (int k = lirSuccessors(f, b, succ) - 1; k >= 0; k--) {
      if (f->blockFn[succ[k]] != -2) continue;
      f->blockFn[succ[k]] = fn;
      work.push(succ[k]);
    }
  }
}

bool endsProgram(const Lir* f, int32_t b) {
  int32_t t = f->blocks[b].tail;
  return t != NO_INSN && f->insns[t].op == L_RET;
}

// The function of every value that is not a global variable: the code that
// defines or reads it (a value never crosses from one function's code into
// another's).
void valueRegions(Lir* f) {
  f->vregFn.resize(0, -1);
  f->vregFn.resize(f->vregs.size(), -1);
  for (int b = 0; b < f->blocks.size(); b++) {
    if (!blockReachable(f, b)) continue;
    int16_t fn = f->blockFn[b];
    for (int32_t i = f->blocks[b].head; i != NO_INSN; i = f->insns[i].next) {
      const LInsn& in = f->insns[i];
      auto note = [&](int32_t v) {
        if (!lirIsGlobal(f, v)) f->vregFn[v] = fn;
      };
      if (isVreg(in.d)) note(in.d);
      lirEachRead(f, in, note, ~(unsigned)(RD_WRITTEN | RD_VARS));
    }
  }
}

}  // namespace

void lirPlaceFunctions(Lir* f) {
  if (!hasFunctions(f)) return;
  int n = f->blocks.size();
  f->blockFn.resize(0, -2);
  f->blockFn.resize(n, -2);
  markRegion(f, 0, -1);
  for (int k = 0; k < f->fnEntry.size(); k++)
    if (f->fnEntry[k] != NO_BLOCK && f->blockFn[f->fnEntry[k]] == -2)
      markRegion(f, f->fnEntry[k], (int16_t)k);
  Vec<int32_t> order;
  auto take = [&](auto wanted) {
    for (int k = 0; k < f->layout.size(); k++)
      if (wanted(f->layout[k])) order.push(f->layout[k]);
  };
  take([&](int32_t b) { return f->blockFn[b] == -1 && !endsProgram(f, b); });
  for (int fn = 0; fn < f->fnEntry.size(); fn++)
    take([&](int32_t b) { return f->blockFn[b] == fn; });
  take([&](int32_t b) { return f->blockFn[b] == -1 && endsProgram(f, b); });
  take([&](int32_t b) { return f->blockFn[b] == -2; });
  for (int k = 0; k < order.size(); k++) f->layout[k] = order[k];
  valueRegions(f);
}

void lirFunctionFrames(Lir* f) {
  f->mainSlots = f->slotCount;
  if (!hasFunctions(f)) return;
  const X864ModeInfo& m = x864Mode(f->mode);
  f->frames.resize(0, LirFrame{});
  f->frames.resize(f->fnEntry.size(), LirFrame{0, 0, 0, 0});
  Vec<int32_t> most;  // most arguments of a call in each function, -1: none
  most.resize(f->fnEntry.size(), -1);
  f->mainSlots = 0;
  for (int k = 0; k < f->slotCount; k++) {
    int32_t v = f->slotVreg[k];
    int fn = f->vregFn[v];
    f->loc[v].slot = fn < 0 ? f->mainSlots++ : f->frames[fn].slots++;
  }
  for (int v = 0; v < f->vregs.size(); v++) {
    int fn = f->vregFn[v];
    if (fn >= 0 && f->loc[v].reg >= 0) f->frames[fn].saved |= regBit(f->loc[v].reg);
  }
  lirEachInsn(f, [&](int32_t i) {
    const LInsn& in = f->insns[i];
    int fn = f->blockFn[in.block];
    if (fn >= 0 && lirIsCall(in) && in.argc > most[fn]) most[fn] = in.argc;
  });
  for (int fn = 0; fn < f->frames.size(); fn++) {
    LirFrame& fr = f->frames[fn];
    fr.saved &= lirAllocatable(f->mode) & ~m.callerSaved;
    fr.outWords = (int32_t)x864OutgoingWords(f->mode, most[fn]);
    int pushed = 1 + __builtin_popcount(fr.saved);  // the return address too
    Word used = (Word)(fr.outWords + fr.slots + pushed) * m.wordSize;
    fr.bytes = most[fn] < 0 ? (Word)fr.slots * m.wordSize  // a leaf calls nothing: no alignment
                            : ((used + 15) & ~(Word)15) - (Word)pushed * m.wordSize;
  }
}

namespace {

bool isLocal(const Lir* f, int32_t v) { return f->vregs[v].kind == V_VAR && f->vregs[v].fn >= 0; }

// Backwards over block b with the locals live at its end: a computation of
// a local that nothing reads before the local is set again or the block
// ends with it dead goes.
void deadLocalsOfBlock(Lir* f, int32_t b, Vec<uint8_t>* live, Vec<int32_t>* set) {
  auto mark = [&](int32_t v, uint8_t on) {
    if (on && !(*live)[v]) set->push(v);
    (*live)[v] = on;
  };
  const uint64_t* out = &f->liveOut[b * f->bitWords];
  for (int g = 0; g < f->globals.size(); g++)
    if (((out[g >> 6] >> (g & 63)) & 1) && isLocal(f, f->globals[g])) mark(f->globals[g], 1);
  for (int32_t i = f->blocks[b].tail, prev; i != NO_INSN; i = prev) {
    LInsn& in = f->insns[i];
    prev = in.prev;
    bool half = in.partial || (prev != NO_INSN && f->insns[prev].partial);
    if (isVreg(in.d) && isLocal(f, in.d)) {
      bool readsOwn = (lirRow(in).reads & RD_D) != 0;
      if (!(*live)[in.d] && hasFlag(in, L_PURE) && !half && !readsOwn) {
        lirUnlink(f, i);
        continue;
      }
      if (!readsOwn) mark(in.d, 0);
    }
    lirEachRead(
        f, in,
        [&](int32_t v) {
          if (isLocal(f, v)) mark(v, 1);
        },
        ~(unsigned)(RD_WRITTEN | RD_VARS));
  }
  for (int k = 0; k < set->size(); k++) (*live)[(*set)[k]] = 0;
  set->clear();
}

}  // namespace

void lirRemoveDeadLocals(Lir* f) {
  if (!hasFunctions(f) || !lirLiveness(f)) return;
  Vec<uint8_t> live;
  Vec<int32_t> set;
  live.resize(f->vregs.size(), 0);
  for (int b = 0; b < f->blocks.size(); b++)
    if (blockReachable(f, b) && f->blocks[b].tail != NO_INSN) deadLocalsOfBlock(f, b, &live, &set);
  live.release();
  set.release();
}
