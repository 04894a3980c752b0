// Loop splits: variables that live in a value of their own inside an
// innermost loop, so that the allocator can give them a register there
// and a slot (or another register) outside.
//
// A variable holds one home for the whole body, because a run stopped
// anywhere stores every home back into its cell. That keeps a variable
// that a hot loop uses in a slot when it lost to others over the whole
// program, and keeps a register busy in the loop for a value that only
// the code around the loop uses. After a first allocation, each innermost
// loop in which some value got no register (the loop is short of them)
// gets a split for every value living across it (with more than 64 such
// values: for the loop's values without a register, and as many of the
// least used register holders that the loop does not use). A new value,
// the copy, stands for the value in the loop's blocks; the preheader sets
// it, and every edge that leaves the loop goes through a new exit block
// that copies it back (one exit block per block the loop leaves to). The
// loop's blocks and its exit blocks are the split's region; the second
// allocation gives the copy its own place and lets the value's place serve
// others inside the loop, and the emitter hands the copy's place to the
// stop map as the variable's home within the region. The copies at a
// region's edge are one parallel move and one step for a stop, which comes
// before them: in the preheader every variable is still in its home, in an
// exit block every copy still holds its variable's value.
#include <algorithm>

#include "lir.h"

namespace {

// Up to this many values living across a loop, all of them are split.
const int MAX_SPLIT_ALL = 64;

struct Splitter {
  Lir* f;
  Vec<uint8_t> inLoop;   // by block, for the loop being split
  Vec<int32_t> copyOf;   // by vreg of the first allocation: its copy in the loop, or NO_OPND
  Vec<int32_t> chosen;   // the values split in the loop being split, by number
  Vec<int32_t> exitFor;  // by block: the exit block made for it, or NO_BLOCK
  Vec<int32_t> usedIn;   // by vreg: the last loop found to use it
  Vec<int32_t> placed;   // the values that may live across a loop, ascending
  DefUse du;             // of the code as the first allocation saw it
};

// The only block outside loop l that enters its header, when its only
// successor is the header; NO_BLOCK otherwise.
int32_t preheader(Splitter* s, int32_t l) {
  Lir* f = s->f;
  int32_t h = f->loops[l].header, p = NO_BLOCK;
  for (int k = f->predStart[h]; k < f->predStart[h + 1]; k++) {
    int32_t b = f->preds[k];
    if (s->inLoop[b]) continue;
    if (p != NO_BLOCK && p != b) return NO_BLOCK;
    p = b;
  }
  int32_t succ[2];
  return p != NO_BLOCK && lirSuccessors(f, p, succ) == 1 ? p : NO_BLOCK;
}

template <typename F>
void eachInsnOfLoop(Lir* f, int32_t l, F fn) {
  const LLoop& loop = f->loops[l];
  for (int k = 0; k < loop.blocks.size(); k++)
    for (int32_t i = f->blocks[loop.blocks[k]].head; i != NO_INSN; i = f->insns[i].next) fn(i);
}

// A loop is short of registers when a value it reads or writes has none.
bool shortOfRegisters(Lir* f, int32_t l) {
  bool spilled = false;
  auto note = [&](int32_t v) { spilled = spilled || (v < f->loc.size() && f->loc[v].reg < 0); };
  eachInsnOfLoop(f, l, [&](int32_t i) {
    const LInsn& in = f->insns[i];
    if (isVreg(in.d)) note(in.d);
    lirEachRead(f, in, note);
  });
  return spilled;
}

bool isInnermost(const Lir* f, int32_t l) {
  for (int m = 0; m < f->loops.size(); m++)
    if (f->loops[m].parent == l) return false;
  return true;
}

bool hasPlace(const Lir* f, int32_t v) { return f->loc[v].reg >= 0 || f->loc[v].slot >= 0; }

// Whether value v, which has a place, lives across loop l: a variable, or
// another value live where the loop's header starts.
bool liveAtHeader(Lir* f, int32_t l, int32_t v) {
  if (f->vregs[v].kind == V_VAR) return true;
  int32_t g = f->globalIndex[v];
  const uint64_t* in = &f->liveIn[f->loops[l].header * f->bitWords];
  return g >= 0 && ((in[g >> 6] >> (g & 63)) & 1);
}

// Whether value v lives across loop l: a variable with a place, or another
// value with a place live where the loop's header starts.
bool livesAcross(Lir* f, int32_t l, int32_t v) { return hasPlace(f, v) && liveAtHeader(f, l, v); }

// The values of the first allocation that livesAcross can take: those
// with a place that are variables or global values. Collected once, so that
// each loop tests these instead of every value of the program.
void collectPlaced(Splitter* s) {
  Lir* f = s->f;
  int n = f->loc.size();
  for (int v = 0; v < n; v++)
    if (hasPlace(f, v) && (f->vregs[v].kind == V_VAR || f->globalIndex[v] >= 0)) s->placed.push(v);
}

void choose(Splitter* s, int32_t v) {
  s->copyOf[v] = 0;
  s->chosen.push(v);
}

// With many values living across loop l: the loop's values that have no
// register, and as many of the register holders (in `across`) that the
// loop does not use, the least used first.
void chooseFew(Splitter* s, int32_t l, const Vec<int32_t>& across) {
  Lir* f = s->f;
  int n = f->loc.size();
  int needy = 0;
  auto mark = [&](int32_t v) {
    if (v >= n || s->usedIn[v] == l) return;
    s->usedIn[v] = l;
    if (f->loc[v].reg < 0 && livesAcross(f, l, v)) {
      choose(s, v);
      needy++;
    }
  };
  eachInsnOfLoop(f, l, [&](int32_t i) {
    const LInsn& in = f->insns[i];
    if (isVreg(in.d)) mark(in.d);
    lirEachRead(f, in, mark);
  });
  Vec<int32_t> holders;
  for (int k = 0; k < across.size(); k++)
    if (f->loc[across[k]].reg >= 0 && s->usedIn[across[k]] != l) holders.push(across[k]);
  const DefUse& du = s->du;
  std::sort(holders.data(), holders.data() + holders.size(), [&du](int32_t x, int32_t y) {
    int a = du.uses[x] + du.defs[x], b = du.uses[y] + du.defs[y];
    return a != b ? a < b : x < y;
  });
  for (int k = 0; k < holders.size() && k < needy; k++) choose(s, holders[k]);
}

// Marks (copyOf = 0, chosen) the values to split in loop l: every value that lives
// across it, so that a value the loop does not use gives its register up
// there. With very many such values, only the loop's values that have no
// register, and as many of the register holders the loop does not use, the
// least used first.
void chooseValues(Splitter* s, int32_t l) {
  Lir* f = s->f;
  Vec<int32_t> across;
  for (int k = 0; k < s->placed.size(); k++)
    if (liveAtHeader(f, l, s->placed[k])) across.push(s->placed[k]);
  if (across.size() <= MAX_SPLIT_ALL) {
    for (int k = 0; k < across.size(); k++) choose(s, across[k]);
    return;
  }
  chooseFew(s, l, across);
}

// The loop's instructions read and write the copies instead of the
// variables.
void renameInLoop(Splitter* s, int32_t l) {
  Lir* f = s->f;
  eachInsnOfLoop(f, l, [&](int32_t i) {
    LInsn& in = f->insns[i];
    lirEachOperand(f, in, [&](int32_t& o) {
      if (isVreg(o) && o < s->copyOf.size() && s->copyOf[o] != NO_OPND) o = s->copyOf[o];
    });
    if (isVreg(in.d) && in.d < s->copyOf.size() && s->copyOf[in.d] != NO_OPND)
      in.d = s->copyOf[in.d];
  });
}

void insertBeforeJump(Lir* f, int32_t b, int32_t insn) {
  int32_t tail = f->blocks[b].tail;
  if (tail != NO_INSN && hasFlag(f->insns[tail], L_TERM))
    lirInsertBefore(f, tail, insn);
  else
    lirAppend(f, b, insn);
}

// The reachable block before b in the layout, or NO_BLOCK; its index in
// *at.
int32_t blockBeforeInLayout(Lir* f, int32_t b, int* at) {
  int32_t prev = NO_BLOCK;
  for (int k = 0; k < f->layout.size(); k++) {
    if (f->layout[k] == b) {
      *at = k;
      return prev;
    }
    if (blockReachable(f, f->layout[k])) prev = f->layout[k];
  }
  *at = f->layout.size();
  return prev;
}

// Places exit block e (at the end of the layout), which goes on to block
// to: just before `to` when nothing falls into `to` there, else it stays at
// the end (with a jump).
void placeExit(Lir* f, int32_t e, int32_t to) {
  int at;
  int32_t prev = blockBeforeInLayout(f, to, &at);
  if (prev != NO_BLOCK && f->blocks[prev].fall == to) return;
  int from = 0;
  while (f->layout[from] != e) from++;
  for (int k = from; k > at; k--) f->layout[k] = f->layout[k - 1];
  f->layout[at] = e;
}

// The exit block of region r for the edges to block `to`, made with the
// copies back on first use.
int32_t exitBlock(Splitter* s, int32_t to, int32_t r) {
  Lir* f = s->f;
  if (s->exitFor[to] != NO_BLOCK) return s->exitFor[to];
  int32_t e = lirNewBlock(f);
  f->blocks[e].fall = to;
  for (int k = 0; k < s->chosen.size(); k++) {
    int32_t v = s->chosen[k];
    lirAppend(f, e, lirNewInsn(f, L_MOV, v, s->copyOf[v], NO_OPND));
  }
  f->blockRegion.resize(f->blocks.size(), -1);
  f->regionExit.resize(f->blocks.size(), 0);
  f->blockRegion[e] = r;
  f->regionExit[e] = 1;
  s->exitFor[to] = e;
  return e;
}

// Routes every edge that leaves loop l through the exit blocks of region
// r; the exit blocks are placed once all edges are retargeted.
void exitThroughCopies(Splitter* s, int32_t l, int32_t r) {
  Lir* f = s->f;
  const LLoop& loop = f->loops[l];
  Vec<int32_t> made;
  for (int k = 0; k < loop.blocks.size(); k++) {
    int32_t b = loop.blocks[k], succ[2];
    int n = lirSuccessors(f, b, succ);
    for (int j = 0; j < n; j++) {
      if (s->inLoop[succ[j]]) continue;
      bool fresh = s->exitFor[succ[j]] == NO_BLOCK;
      int32_t e = exitBlock(s, succ[j], r);
      if (fresh) made.push(succ[j]);
      lirRetarget(f, b, succ[j], e);
    }
  }
  for (int k = 0; k < made.size(); k++) {
    placeExit(f, s->exitFor[made[k]], made[k]);
    s->exitFor[made[k]] = NO_BLOCK;
  }
}

// Splits loop l (an innermost loop short of registers) as region r.
void splitLoop(Splitter* s, int32_t l) {
  Lir* f = s->f;
  const LLoop& loop = f->loops[l];
  for (int k = 0; k < loop.blocks.size(); k++) s->inLoop[loop.blocks[k]] = 1;
  int32_t p = preheader(s, l);
  if (p != NO_BLOCK) {
    int32_t r = f->regionEntry.push(p);
    s->chosen.clear();
    chooseValues(s, l);
    std::sort(s->chosen.data(), s->chosen.data() + s->chosen.size());
    for (int k = 0; k < s->chosen.size(); k++) {
      int32_t v = s->chosen[k], c = lirNewVreg(f, V_NEW, 0);
      f->vregs[c].hintReg = f->vregs[v].hintReg;
      s->copyOf[v] = c;
      f->splits.push(LirSplit{v, c, r});
      f->copyRegion.resize(c + 1, -1);
      f->copyRegion[c] = r;
      insertBeforeJump(f, p, lirNewInsn(f, L_MOV, c, v, NO_OPND));
    }
    renameInLoop(s, l);
    for (int k = 0; k < loop.blocks.size(); k++) f->blockRegion[loop.blocks[k]] = r;
    exitThroughCopies(s, l, r);
    for (int k = 0; k < s->chosen.size(); k++) s->copyOf[s->chosen[k]] = NO_OPND;
  }
  for (int k = 0; k < loop.blocks.size(); k++) s->inLoop[loop.blocks[k]] = 0;
}

}  // namespace

bool lirIsSplitCopy(const Lir* f, const LInsn& in) {
  if (in.op != L_MOV || in.block == NO_BLOCK || f->splits.size() == 0) return false;
  if (f->regionExit[in.block]) return true;
  int32_t r = isVreg(in.d) && in.d < f->copyRegion.size() ? f->copyRegion[in.d] : -1;
  return r >= 0 && f->blockRegion[in.block] != r;
}

bool lirSplitLoops(Lir* f) {
  f->splits.clear();
  f->copyRegion.resize(0, -1);
  f->regionEntry.clear();
  f->blockRegion.resize(0, -1);
  f->blockRegion.resize(f->blocks.size(), -1);
  f->regionExit.resize(0, 0);
  f->regionExit.resize(f->blocks.size(), 0);
  Splitter s = {};
  s.f = f;
  s.inLoop.resize(f->blocks.size(), 0);
  s.exitFor.resize(f->blocks.size(), NO_BLOCK);
  s.usedIn.resize(f->loc.size(), NO_LOOP);
  s.copyOf.resize(f->loc.size(), NO_OPND);
  lirDefUse(f, &s.du);
  collectPlaced(&s);
  int32_t src = f->src;
  f->src = -1;
  for (int l = 0; l < f->loops.size(); l++)
    if (isInnermost(f, l) && shortOfRegisters(f, l)) splitLoop(&s, l);
  f->src = src;
  if (f->splits.size() == 0) return false;
  if (!lirAnalyzeCfg(f) || !lirLiveness(f)) aFatal("lirSplitLoops: internal error #0");
  if (codedump == 3) lirDump(f, "split");
  return true;
}
