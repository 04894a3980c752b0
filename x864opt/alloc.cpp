// Register allocation: live intervals and linear scan.
//
// Instructions are numbered in emission order; instruction i reads its
// sources at position 2i and writes its destination at 2i + 1. A value's
// interval is a list of ranges [from, to) with holes, built backwards over
// the blocks from the live-out sets; a register can so serve several values
// whose ranges interleave. While the intervals are built, every value live
// across an instruction that overwrites registers (a call, a division)
// learns which registers it must avoid. Variables are the exception: they
// hold their values everywhere (below).
//
// The scan takes the intervals by start. A register is free for an interval
// when no interval holding it overlaps; the interval then takes the register
// of the value it is copied from or computed from when that one is free, the
// register regVar names, or the first free one of the mode's order (the
// registers a call overwrites first, since values live across calls cannot
// have them anyway). When none is free, either the interval or the ones
// holding some register go to frame slots, whichever weighs less; a value's
// weight is its number of uses and definitions, each counted ten times per
// loop level around it. A value keeps its register or slot for its whole
// life; a variable that lives in a copy of its own inside a loop (a loop
// split, split.cpp, made between a first round and a second) has a hole
// there, its copy the region's blocks. Afterwards a value without a
// register may still be handed over in a scratch register (below).
//
// In a program with functions each function's code lies in a range of
// positions of its own (lirPlaceFunctions), so that the one scan allocates
// every function by itself: a function's locals are values like the
// temporaries, live where their uses say, and only the global variables'
// intervals span every function. Values live across a call of the script's
// function avoid the registers the call may overwrite, as for a built-in's
// call: they get callee-saved registers, which the callee saves where it
// uses them, or slots of their function's frame.
#include <algorithm>

#include "lir.h"

namespace {

struct Range {
  int32_t from, to, next;
};

struct Interval {
  int32_t head;    // first range, -1 when the value is never used
  int32_t cursor;  // first range not yet passed by the scan
  unsigned avoid;  // registers it must not have
  double weight;
  int32_t hint;  // value whose register it prefers, or NO_OPND
  int32_t uses;
};

struct Alloc {
  Lir* f;
  Vec<Range> ranges;
  Vec<Interval> iv;
  Vec<int32_t> pos;          // position index of every instruction
  Vec<int32_t> live, where;  // sparse set of live values
};

const int MODE_ORDER[3][14] = {
    {RCX, RBX, RSI, RDI, RBP, -1},  // ecx, then the callee-saved ones
    {RCX, RDX, R8, R9, R10, RBX, RSI, RDI, RBP, R12, R13, R14, R15, -1},  // Microsoft x64
    {RCX, RDX, RSI, RDI, R8, R9, R10, RBX, RBP, R12, R13, R14, R15, -1},  // System V
};

// ---- intervals -----------------------------------------------------------

void addRange(Alloc* a, int32_t v, int32_t from, int32_t to) {
  if (from >= to) return;
  Interval& it = a->iv[v];
  if (it.head >= 0 && to >= a->ranges[it.head].from) {
    Range& r = a->ranges[it.head];
    if (from < r.from) r.from = from;
    if (to > r.to) r.to = to;
    return;
  }
  it.head = a->ranges.push(Range{from, to, it.head});
}

// A definition at pos: the value is live from here, not before.
void setFrom(Alloc* a, int32_t v, int32_t pos) {
  Interval& it = a->iv[v];
  if (it.head >= 0 && a->ranges[it.head].from <= pos) {
    a->ranges[it.head].from = pos;
    return;
  }
  it.head = a->ranges.push(Range{pos, pos + 1, it.head});
}

void liveAdd(Alloc* a, int32_t v) {
  if (a->where[v] >= 0) return;
  a->where[v] = a->live.push(v);
}

void liveRemove(Alloc* a, int32_t v) {
  int32_t k = a->where[v];
  if (k < 0) return;
  int32_t last = a->live.pop();
  a->live[k] = last;
  a->where[last] = k;
  a->where[v] = -1;
}

double blockWeight(const LBlock& b) {
  double w = 1;
  for (int d = 0; d < b.depth && d < 7; d++) w *= 10;
  return w;
}

// Positions in emission order; a split's copies next to each other share
// one, being one parallel move.
void numberInstructions(Alloc* a) {
  Lir* f = a->f;
  a->pos.resize(f->insns.size(), -1);
  int32_t n = 0;
  for (int k = 0; k < f->layout.size(); k++) {
    LBlock& b = f->blocks[f->layout[k]];
    b.from = 2 * n;
    bool copies = false;  // the instruction before is a split's copy
    if (b.rpo >= 0)
      for (int32_t i = b.head; i != NO_INSN; i = f->insns[i].next) {
        bool copy = lirIsSplitCopy(f, f->insns[i]);
        a->pos[i] = copy && copies ? n - 1 : n++;  // one parallel move
        copies = copy;
      }
    b.to = 2 * n;
  }
}

bool isVariable(const Alloc* a, int32_t v) { return lirIsGlobal(a->f, v); }

// A use or definition of v with weight w; a variable's interval is made
// whole afterwards (wholeProgramVariables), so only its weight counts here.
void count(Alloc* a, int32_t v, double w) {
  a->iv[v].weight += w;
  a->iv[v].uses++;
}

// A value passed to the script's function in a register prefers that
// register, so that the call needs no move for it (a value live after the
// call cannot have it anyway).
void preferArgumentRegisters(Lir* f, const LInsn& in) {
  const X864ModeInfo& mi = x864Mode(f->mode);
  for (int j = 0; j < in.argc && j < mi.argRegCount; j++) {
    int32_t v = f->args[in.target + j];
    if (isVreg(v) && !lirIsGlobal(f, v) && f->vregs[v].hintReg < 0)
      f->vregs[v].hintReg = (int8_t)mi.argRegs[j];
  }
}

void intervalsOfInstruction(Alloc* a, const LBlock& b, int32_t i, double w) {
  Lir* f = a->f;
  const LInsn& in = f->insns[i];
  int32_t use = 2 * a->pos[i], def = use + 1;
  if (isVreg(in.d)) {
    count(a, in.d, w);
    if (hasFlag(in, L_TWO_ADDR) && isVreg(in.a)) a->iv[in.d].hint = in.a;
    if (!isVariable(a, in.d)) {  // parameters are made together where their function starts
      setFrom(a, in.d, in.op == L_PARAM ? b.from : def);
      liveRemove(a, in.d);
    }
  }
  if (in.op == L_SCALL) preferArgumentRegisters(f, in);
  unsigned clobbers = lirClobbers(f, in);
  if (clobbers)
    for (int k = 0; k < a->live.size(); k++) a->iv[a->live[k]].avoid |= clobbers;
  lirEachRead(f, in, [&](int32_t v) {
    count(a, v, w);
    if (isVariable(a, v)) return;
    addRange(a, v, b.from, use + 1);
    liveAdd(a, v);
  });
}

// A variable's home holds its value from the prologue's load to the
// epilogue's store, so that a run stopped at any instruction (a division
// fault, a built-in's error, Ctrl-C) finds every variable there: its
// interval is the whole program, and it avoids every register that any
// instruction of the program overwrites.
void wholeProgramVariables(Alloc* a) {
  Lir* f = a->f;
  unsigned clobbered = 0;
  int32_t end = 0;
  for (int k = 0; k < f->layout.size(); k++) {
    const LBlock& b = f->blocks[f->layout[k]];
    if (b.rpo < 0) continue;
    end = b.to;
    for (int32_t i = b.head; i != NO_INSN; i = f->insns[i].next)
      clobbered |= lirClobbersHomes(f, f->insns[i]);
  }
  for (int v = 0; v < f->vregs.size(); v++) {
    Interval& it = a->iv[v];
    if (!lirIsGlobal(f, v) || it.uses == 0) continue;
    it.head = a->ranges.push(Range{0, end > 0 ? end : 1, -1});
    it.avoid |= clobbered;
  }
}

// ---- intervals of loop splits ------------------------------------------------

struct Span {
  int32_t from, to;
};

// Where the last reachable block ends.
int32_t programEnd(const Lir* f) {
  int32_t end = 0;
  for (int k = 0; k < f->layout.size(); k++)
    if (blockReachable(f, f->layout[k])) end = f->blocks[f->layout[k]].to;
  return end;
}

// Sorts spans and merges the ones that overlap or touch.
void normalize(Vec<Span>* spans) {
  std::sort(spans->data(), spans->data() + spans->size(),
            [](const Span& x, const Span& y) { return x.from < y.from; });
  int n = 0;
  for (int k = 0; k < spans->size(); k++) {
    Span sp = (*spans)[k];
    if (sp.from >= sp.to) continue;
    if (n > 0 && sp.from <= (*spans)[n - 1].to) {
      if (sp.to > (*spans)[n - 1].to) (*spans)[n - 1].to = sp.to;
    } else {
      (*spans)[n++] = sp;
    }
  }
  spans->resize(n, Span{0, 0});
}

void spansOf(Alloc* a, int32_t v, Vec<Span>* out) {
  for (int32_t r = a->iv[v].head; r >= 0; r = a->ranges[r].next)
    out->push(Span{a->ranges[r].from, a->ranges[r].to});
}

// v's interval becomes the sorted, disjoint spans.
void setSpans(Alloc* a, int32_t v, const Vec<Span>& spans) {
  int32_t head = -1;
  for (int k = spans.size() - 1; k >= 0; k--)
    head = a->ranges.push(Range{spans[k].from, spans[k].to, head});
  a->iv[v].head = head;
}

// What the intervals of the splits are made from, gathered once.
struct Clobber {
  int32_t at;  // the instruction's position
  unsigned regs;
};
struct SplitIndex {
  Vec<Clobber> clobbers;                   // instructions that overwrite registers, in order
  Vec<int32_t> regionStart, regionBlocks;  // blocks of region r: [start[r], start[r + 1])
  Vec<int32_t> entryAt;                    // by region: its preheader's copies' position
  Vec<int32_t> firstSplit, nextSplit;      // splits of each variable, as lists
};

// The positions of the copies of block b's last group of split copies,
// -1 when it has none.
int32_t copiesAt(Alloc* a, int32_t b) {
  Lir* f = a->f;
  for (int32_t i = f->blocks[b].tail; i != NO_INSN; i = f->insns[i].prev)
    if (lirIsSplitCopy(f, f->insns[i])) return a->pos[i];
  return -1;
}

void indexSplits(Alloc* a, SplitIndex* x) {
  Lir* f = a->f;
  lirEachInsn(f, [&](int32_t i) {
    unsigned regs = lirClobbersHomes(f, f->insns[i]);
    if (regs) x->clobbers.push(Clobber{2 * a->pos[i], regs});
  });
  int regions = f->regionEntry.size();
  Vec<int32_t> fill;
  auto blocks = [&](auto emit) {
    for (int b = 0; b < f->blocks.size(); b++)
      if (f->blockRegion[b] >= 0 && blockReachable(f, b)) emit(f->blockRegion[b], b);
  };
  lirGroup(regions, blocks, &x->regionStart, &x->regionBlocks, &fill);
  for (int r = 0; r < regions; r++) x->entryAt.push(copiesAt(a, f->regionEntry[r]));
  x->firstSplit.resize(f->vregs.size(), -1);
  x->nextSplit.resize(f->splits.size(), -1);
  for (int k = f->splits.size() - 1; k >= 0; k--) {
    x->nextSplit[k] = x->firstSplit[f->splits[k].var];
    x->firstSplit[f->splits[k].var] = k;
  }
}

// The registers that instructions overwrite while a value with these spans
// is live across them.
unsigned avoidOver(const SplitIndex& x, const Vec<Span>& spans) {
  unsigned avoid = 0;
  int k = 0;
  for (int c = 0; c < x.clobbers.size(); c++) {
    int32_t at = x.clobbers[c].at;
    while (k < spans.size() && spans[k].to < at + 2) k++;
    if (k < spans.size() && spans[k].from <= at) avoid |= x.clobbers[c].regs;
  }
  return avoid;
}

// Where split s's variable has no place: its preheader after the copies,
// the loop blocks of its region, and each exit block up to the copies back.
void holesOfSplit(Alloc* a, const SplitIndex& x, const LirSplit& s, Vec<Span>* holes) {
  Lir* f = a->f;
  int32_t at = x.entryAt[s.region];
  if (at >= 0) holes->push(Span{2 * at + 1, f->blocks[f->regionEntry[s.region]].to});
  for (int k = x.regionStart[s.region]; k < x.regionStart[s.region + 1]; k++) {
    int32_t b = x.regionBlocks[k];
    const LBlock& blk = f->blocks[b];
    int32_t to = blk.to;
    if (f->regionExit[b]) {
      int32_t copies = copiesAt(a, b);
      to = copies >= 0 ? 2 * copies + 1 : blk.from;
    }
    holes->push(Span{blk.from, to});
  }
}

// Split variable v's interval: the whole program but the holes of its
// splits.
void splitVariable(Alloc* a, const SplitIndex& x, int32_t v, int32_t end) {
  Vec<Span> holes, spans;
  for (int k = x.firstSplit[v]; k >= 0; k = x.nextSplit[k])
    holesOfSplit(a, x, a->f->splits[k], &holes);
  normalize(&holes);
  int32_t at = 0;
  for (int k = 0; k < holes.size(); k++) {
    spans.push(Span{at, holes[k].from});
    at = holes[k].to;
  }
  spans.push(Span{at, end > 0 ? end : 1});
  normalize(&spans);
  setSpans(a, v, spans);
  a->iv[v].avoid = avoidOver(x, spans);
}

// The intervals of the split variables (the whole program but their
// regions) and of their copies (their own ranges and the loop blocks of
// their regions, where the copy is the variable's home even where nothing
// reads it), each avoiding what is overwritten where it lives.
void splitIntervals(Alloc* a, int32_t end) {
  Lir* f = a->f;
  SplitIndex x;
  indexSplits(a, &x);
  Vec<Span> spans;
  for (int k = 0; k < f->splits.size(); k++) {
    const LirSplit& s = f->splits[k];
    spans.clear();
    spansOf(a, s.copy, &spans);
    holesOfSplit(a, x, s, &spans);
    normalize(&spans);
    setSpans(a, s.copy, spans);
    a->iv[s.copy].avoid |= avoidOver(x, spans);
  }
  for (int v = 0; v < f->vregs.size(); v++)
    if (f->vregs[v].kind == V_VAR && a->iv[v].uses > 0 && x.firstSplit[v] >= 0)
      splitVariable(a, x, v, end);
}

void buildIntervals(Alloc* a) {
  Lir* f = a->f;
  int nv = f->vregs.size();
  a->iv.resize(nv, Interval{-1, -1, 0, 0, NO_OPND, 0});
  a->where.resize(nv, -1);
  Vec<uint64_t> values;  // the globals that are not variables, as a live set
  values.resize(f->bitWords, 0);
  for (int g = 0; g < f->globals.size(); g++)
    if (!isVariable(a, f->globals[g])) values[g >> 6] |= (uint64_t)1 << (g & 63);
  for (int k = f->layout.size() - 1; k >= 0; k--) {
    int32_t bi = f->layout[k];
    const LBlock& b = f->blocks[bi];
    if (b.rpo < 0) continue;
    while (a->live.size() > 0) liveRemove(a, a->live[0]);
    const uint64_t* out = &f->liveOut[bi * f->bitWords];
    for (int j = 0; j < f->bitWords; j++)
      for (uint64_t bits = out[j] & values[j]; bits; bits &= bits - 1) {
        int32_t v = f->globals[j * 64 + __builtin_ctzll(bits)];
        liveAdd(a, v);
        addRange(a, v, b.from, b.to);
      }
    double w = blockWeight(b);
    for (int32_t i = b.tail; i != NO_INSN; i = f->insns[i].prev) intervalsOfInstruction(a, b, i, w);
  }
  wholeProgramVariables(a);
  if (f->splits.size() > 0) splitIntervals(a, programEnd(f));
  for (int v = 0; v < nv; v++) a->iv[v].cursor = a->iv[v].head;
}

// ---- scan --------------------------------------------------------------------

int32_t startOf(Alloc* a, int32_t v) { return a->ranges[a->iv[v].head].from; }

int32_t endOf(Alloc* a, int32_t v) {
  int32_t r = a->iv[v].head, end = 0;
  for (; r >= 0; r = a->ranges[r].next) end = a->ranges[r].to;
  return end;
}

// Moves the interval's cursor past the ranges that end at or before pos;
// true when a range covers pos.
bool covers(Alloc* a, int32_t v, int32_t pos) {
  int32_t& c = a->iv[v].cursor;
  while (c >= 0 && a->ranges[c].to <= pos) c = a->ranges[c].next;
  return c >= 0 && a->ranges[c].from <= pos;
}

bool overlaps(Alloc* a, int32_t x, int32_t y) {
  int32_t r = a->iv[x].cursor, s = a->iv[y].cursor;
  while (r >= 0 && s >= 0) {
    const Range& p = a->ranges[r];
    const Range& q = a->ranges[s];
    if (p.to <= q.from)
      r = p.next;
    else if (q.to <= p.from)
      s = q.next;
    else
      return true;
  }
  return false;
}

struct Scan {
  Vec<int32_t> active, inactive;
  Vec<int32_t> end;  // by vreg
};

void dropAt(Vec<int32_t>* list, int k) {
  int32_t last = list->pop();
  (*list)[k] = last;
}

// Brings the active and inactive lists to position pos.
void advance(Alloc* a, Scan* s, int32_t pos) {
  for (int k = s->active.size() - 1; k >= 0; k--) {
    int32_t v = s->active[k];
    if (s->end[v] <= pos)
      dropAt(&s->active, k);
    else if (!covers(a, v, pos)) {
      s->inactive.push(v);
      dropAt(&s->active, k);
    }
  }
  for (int k = s->inactive.size() - 1; k >= 0; k--) {
    int32_t v = s->inactive[k];
    if (s->end[v] <= pos)
      dropAt(&s->inactive, k);
    else if (covers(a, v, pos)) {
      s->active.push(v);
      dropAt(&s->inactive, k);
    }
  }
}

// Registers held over cur's life; with `cost`, also what freeing each costs.
unsigned busyRegisters(Alloc* a, Scan* s, int32_t cur, double* cost) {
  unsigned busy = 0;
  for (int k = 0; k < s->active.size(); k++) {
    int32_t v = s->active[k];
    int r = a->f->loc[v].reg;
    busy |= 1u << r;
    if (cost) cost[r] += a->iv[v].weight;
  }
  for (int k = 0; k < s->inactive.size(); k++) {
    int32_t v = s->inactive[k];
    if (!overlaps(a, v, cur)) continue;
    int r = a->f->loc[v].reg;
    busy |= 1u << r;
    if (cost) cost[r] += a->iv[v].weight;
  }
  return busy;
}

int chooseRegister(Alloc* a, int32_t cur, unsigned free) {
  Lir* f = a->f;
  int32_t h = a->iv[cur].hint;
  if (h != NO_OPND && f->loc[h].reg >= 0 && (free >> f->loc[h].reg & 1)) return f->loc[h].reg;
  int want = f->vregs[cur].hintReg;
  if (want >= 0 && want < 16 && (free >> want & 1)) return want;
  for (const int* r = MODE_ORDER[f->mode - 1]; *r >= 0; r++)
    if (free >> *r & 1) return *r;
  return -1;
}

void spill(Alloc* a, int32_t v) {
  Lir* f = a->f;
  f->loc[v].reg = -1;
  f->loc[v].slot = f->slotCount++;
  f->slotVreg.push(v);
}

// Frees register r for cur by spilling every interval that holds it.
void evict(Alloc* a, Scan* s, int32_t cur, int r) {
  Vec<int32_t>* lists[2] = {&s->active, &s->inactive};
  for (Vec<int32_t>* list : lists) {
    for (int k = list->size() - 1; k >= 0; k--) {
      int32_t v = (*list)[k];
      if (a->f->loc[v].reg != r || (list == &s->inactive && !overlaps(a, v, cur))) continue;
      spill(a, v);
      dropAt(list, k);
    }
  }
}

void allocateOne(Alloc* a, Scan* s, int32_t cur) {
  Lir* f = a->f;
  unsigned allowed = lirAllocatable(f->mode) & ~a->iv[cur].avoid;
  if (hasFunctions(f)) allowed &= ~regBit(RBP);  // the main frame's base
  advance(a, s, startOf(a, cur));
  int r = chooseRegister(a, cur, allowed & ~busyRegisters(a, s, cur, nullptr));
  if (r < 0) {
    double cost[16] = {};
    busyRegisters(a, s, cur, cost);
    for (int q = 0; q < 16; q++)
      if ((allowed >> q & 1) && (r < 0 || cost[q] < cost[r])) r = q;
    if (r < 0 || cost[r] >= a->iv[cur].weight) {
      spill(a, cur);
      return;
    }
    evict(a, s, cur, r);
  }
  f->loc[cur].reg = (int8_t)r;
  s->active.push(cur);
}

// ---- values handed over in the scratch register ----------------------------

bool wideConstant(const Lir* f, int32_t o) {
  return isConst(o) && f->wordBits == 64 && !fitsInt32(constValue(f, o));
}

bool inRegisterOrFits(const Lir* f, int32_t o) {
  if (o == NO_OPND) return true;
  if (isConst(o)) return !wideConstant(f, o);
  return f->loc[o].reg >= 0;
}

// The emitter makes instruction in's result in the scratch register when
// its destination is there, reading every source first (emit.cpp): only a
// wide constant goes through the scratch register, which must not come
// after a went there.
bool makesIntoScratch(const Lir* f, const LInsn& in) {
  switch (lirRow(in).shape) {
    case SH_LOAD:
    case SH_LEA:
    case SH_MOV:
    case SH_UNARY:
    case SH_SHIFT: return true;
    case SH_BINARY: return !wideConstant(f, in.a) && !wideConstant(f, in.b);
    default: return false;
  }
}

// The emitter reads value t from the scratch register before it loads
// anything else there for instruction in.
bool readsFromScratch(const Lir* f, const LInsn& in, int32_t t) {
  bool reads = false;
  lirEachRead(const_cast<Lir*>(f), in, [&](int32_t v) { reads = reads || v == t; });
  if (in.d == t || !reads) return false;
  switch (lirRow(in).shape) {
    case SH_BINARY:
    case SH_MOV:
    case SH_UNARY:
    case SH_SHIFT: return true;
    case SH_BRANCH:
    case SH_SETCC: return !wideConstant(f, in.a) && !wideConstant(f, in.b);
    case SH_LOAD:
    case SH_LEA:
    case SH_STORE:
      if (isConst(in.b)) return false;  // a constant index is loaded into the scratch register
      break;
    default: return false;
  }
  bool others = true;
  lirEachOperand(const_cast<Lir*>(f), in, [&](int32_t o) {
    if (o != t && !inRegisterOrFits(f, o)) others = false;
  });
  return others;
}

// Whether value t's place is a home that must hold its value: a
// variable's, or a split's copy's, which is its variable's home in the
// region and which the copies at the region's edge may share (a copy in
// its variable's slot has no moves at all, settleSplits), or a split
// value's whose slot its copy shares (the loop reads the copy there). Such
// a value is never handed over in a scratch register or the accumulator.
// `shared` is splitSlotsShared's, taken before the walk that asks: the
// walks move only values that hold no home, so it stays true.
bool holdsHome(const Lir* f, const Vec<uint8_t>& shared, int32_t t) {
  if (f->vregs[t].kind == V_VAR) return true;
  if (f->splits.size() == 0) return false;
  if (t < f->copyRegion.size() && f->copyRegion[t] >= 0) return true;
  return shared[t];
}

// By value: whether it is a split value whose slot its copy shares, found
// with one walk over the splits instead of one for every value asked about.
Vec<uint8_t> splitSlotsShared(const Lir* f) {
  Vec<uint8_t> shared;
  if (f->splits.size() == 0) return shared;  // holdsHome does not ask then
  shared.resize(f->loc.size(), 0);
  for (int k = 0; k < f->splits.size(); k++) {
    const Loc& c = f->loc[f->splits[k].copy];
    int32_t v = f->splits[k].var;
    if (c.reg < 0 && c.slot >= 0 && c.slot == f->loc[v].slot) shared[v] = 1;
  }
  return shared;
}

// Numbers the slots that some value still has again, in their order.
void compactSlots(Lir* f) {
  Vec<int32_t> renum;
  renum.resize(f->slotCount, -1);
  int n = 0;
  for (int k = 0; k < f->slotCount; k++) {
    int32_t v = f->slotVreg[k];
    if (f->loc[v].slot != k) continue;
    renum[k] = n;
    f->slotVreg[n++] = v;
  }
  for (int v = 0; v < f->loc.size(); v++)
    if (f->loc[v].reg < 0 && f->loc[v].slot >= 0) f->loc[v].slot = renum[f->loc[v].slot];
  f->slotCount = n;
  f->slotVreg.resize(n, 0);
}

// A value without a register that the next instruction alone reads stays
// in the scratch register between the two, instead of going through a
// frame slot (a store and a load on its dependency chain); the slots left
// are numbered again. `du` counts the code as it is (the hand-overs change
// places only, so one count serves this and keepInAccumulator).
void keepInScratch(Lir* f, const DefUse& du) {
  int scratch = lirScratch2(f);
  bool moved = false;
  Vec<uint8_t> shared = splitSlotsShared(f);
  lirEachInsn(f, [&](int32_t i) {
    const LInsn& in = f->insns[i];
    int32_t t = in.d;
    if (!isVreg(t) || f->loc[t].reg >= 0 || f->loc[t].slot < 0 || holdsHome(f, shared, t)) return;
    if (du.defs[t] != 1 || du.uses[t] != 1 || in.next == NO_INSN) return;
    if (!makesIntoScratch(f, in) || !readsFromScratch(f, f->insns[in.next], t)) return;
    f->loc[t] = Loc{(int8_t)scratch, -1};
    moved = true;
  });
  if (moved) compactSlots(f);
}

// ---- values handed over in the accumulator -------------------------------------

// Whether operand o is in a register when value t is in rax.
bool inReg(const Lir* f, int32_t o, int32_t t) {
  return o == t || (isVreg(o) && f->loc[o].reg >= 0);
}

// The emitter writes nothing to rax for instruction in when value t is in
// rax (emit.cpp: results go to the destination's register, sources that
// have to be in a register are registers already).
bool leavesAccumulator(const Lir* f, const LInsn& in, int32_t t) {
  if (lirIsSplitCopy(f, in)) return false;
  bool d = in.d == t || (isVreg(in.d) && f->loc[in.d].reg >= 0);
  switch (lirRow(in).shape) {
    case SH_MOV: return d || inReg(f, in.a, t);
    case SH_UNARY:
    case SH_SHIFT:
    case SH_BINARY: return d && in.d != t;
    case SH_LEA:
    case SH_LOAD: return d && in.d != t && (in.a == NO_OPND || inReg(f, in.a, t));
    case SH_STORE:
      return inReg(f, in.a, t) && (in.b == NO_OPND || inReg(f, in.b, t)) && inReg(f, in.c, t);
    default: return false;
  }
}

// The emitter reads value t from rax for instruction in before it writes
// rax.
bool readsAccumulatorFirst(const Lir* f, const LInsn& in, int32_t t) {
  if (lirIsSplitCopy(f, in) || in.d == t) return false;
  switch (lirRow(in).shape) {
    case SH_MOV:
    case SH_UNARY:
    case SH_SHIFT:
    case SH_BINARY:
    case SH_BRANCH: return true;
    case SH_LEA:
    case SH_LOAD: return in.a == NO_OPND || inReg(f, in.a, t);
    case SH_STORE:  // the stored value goes through rax unless the base is there
      return inReg(f, in.a, t) && (in.b == NO_OPND || inReg(f, in.b, t)) &&
             (in.a == t || inReg(f, in.c, t));
    default: return false;
  }
}

// Whether the emitter makes instruction in's result in rax when its
// destination is there.
bool makesIntoAccumulator(const LInsn& in) {
  switch (lirRow(in).shape) {
    case SH_MOV:
    case SH_UNARY:
    case SH_SHIFT:
    case SH_BINARY:
    case SH_LEA:
    case SH_LOAD:
    case SH_SETCC: return true;
    default: return false;
  }
}

// The last instruction of value t's block that reads it, when t (defined
// by instruction i) is read only there and nothing between writes rax;
// NO_INSN otherwise.
int32_t accumulatorSpan(const Lir* f, int32_t i, int32_t t, int32_t uses) {
  int32_t last = NO_INSN;
  for (int32_t k = f->insns[i].next; k != NO_INSN && uses > 0; k = f->insns[k].next) {
    const LInsn& in = f->insns[k];
    int n = 0;
    lirEachRead(const_cast<Lir*>(f), in, [&](int32_t v) { n += v == t; });
    uses -= n;
    if (uses == 0) return readsAccumulatorFirst(f, in, t) ? k : NO_INSN;
    if (!leavesAccumulator(f, in, t)) return NO_INSN;
    last = k;
  }
  (void)last;
  return NO_INSN;
}

// A value without a register whose reads all follow it in its block, with
// nothing between that writes rax, lives in rax (the emitter's accumulator)
// instead of a frame slot: no store and no reloads. One such value at a
// time; the slots left are numbered again. `du` as for keepInScratch.
void keepInAccumulator(Lir* f, const DefUse& du) {
  bool moved = false;
  int32_t busyUntil = NO_INSN;  // the last read of the value in rax
  Vec<uint8_t> shared = splitSlotsShared(f);
  lirEachInsn(f, [&](int32_t i) {
    const LInsn& in = f->insns[i];
    if (busyUntil != NO_INSN) {
      if (busyUntil == i) busyUntil = NO_INSN;
      return;
    }
    int32_t t = in.d;
    if (!isVreg(t) || f->loc[t].reg >= 0 || f->loc[t].slot < 0 || holdsHome(f, shared, t)) return;
    if (du.defs[t] != 1 || du.uses[t] < 1 || !makesIntoAccumulator(in) || lirIsSplitCopy(f, in))
      return;
    int32_t last = accumulatorSpan(f, i, t, du.uses[t]);
    if (last == NO_INSN) return;
    f->loc[t] = Loc{(int8_t)RAX, -1};
    busyUntil = last;
    moved = true;
  });
  if (moved) compactSlots(f);
}

// ---- after the allocation of loop splits --------------------------------------

bool sameLoc(const Lir* f, int32_t x, int32_t y) {
  const Loc &p = f->loc[x], &q = f->loc[y];
  return (p.reg >= 0 || p.slot >= 0) && p.reg == q.reg && (p.reg >= 0 || p.slot == q.slot);
}

// A copy without a register shares its variable's slot when the variable
// has one; the moves between a variable and a copy in one place go, and so
// do the copies back into a slot of a variable that the loop does not
// write (the slot still holds the value).
void settleSplits(Lir* f) {
  Vec<uint8_t> written;  // by vreg: defined in a loop block of a region
  written.resize(f->vregs.size(), 0);
  lirEachInsn(f, [&](int32_t i) {
    const LInsn& in = f->insns[i];
    if (isVreg(in.d) && f->blockRegion[in.block] >= 0 && !f->regionExit[in.block])
      written[in.d] = 1;
  });
  for (int k = 0; k < f->splits.size(); k++) {
    const LirSplit& s = f->splits[k];
    if (f->loc[s.copy].reg < 0 && f->loc[s.var].reg < 0) f->loc[s.copy] = f->loc[s.var];
  }
  lirEachInsn(f, [&](int32_t i) {
    const LInsn& in = f->insns[i];
    // A 32-bit move clears the upper half even within one place: it stays.
    if (in.op != L_MOV || in.w32 || !isVreg(in.d) || !isVreg(in.a)) return;
    bool back = f->regionExit[in.block];
    if (sameLoc(f, in.d, in.a) || (back && !written[in.a] && f->loc[in.d].reg < 0)) lirUnlink(f, i);
  });
  compactSlots(f);
}

// One round: intervals, the scan, and the values handed over in the
// scratch register.
void allocateOnce(Lir* f) {
  Alloc a = {};
  a.f = f;
  numberInstructions(&a);
  buildIntervals(&a);
  int nv = f->vregs.size();
  f->loc.resize(0, Loc{-1, -1});
  f->loc.resize(nv, Loc{-1, -1});
  f->slotCount = 0;
  f->slotVreg.clear();
  Vec<int32_t> order;
  Scan s = {};
  s.end.resize(nv, 0);
  for (int v = 0; v < nv; v++) {
    if (a.iv[v].head < 0) continue;
    order.push(v);
    s.end[v] = endOf(&a, v);
  }
  std::sort(order.data(), order.data() + order.size(), [&a](int32_t x, int32_t y) {
    int32_t sx = startOf(&a, x), sy = startOf(&a, y);
    return sx != sy ? sx < sy : x < y;
  });
  for (int k = 0; k < order.size(); k++) allocateOne(&a, &s, order[k]);
  if (f->splits.size() > 0) settleSplits(f);
  DefUse du = {};
  lirDefUse(f, &du);
  keepInScratch(f, du);
  keepInAccumulator(f, du);
}

}  // namespace

// A second round when loops short of registers were split (split.cpp).
void lirAllocate(Lir* f) {
  f->splits.clear();
  allocateOnce(f);
  // Not in a program with functions: a callee reads and writes the globals in
  // their homes, not in a loop's copies, and the functions' blocks and
  // values are placed before allocation (lirPlaceFunctions).
  if (!hasFunctions(f) && lirSplitLoops(f)) allocateOnce(f);
}
