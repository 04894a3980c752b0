// Unroll-and-jam of a loop around an inner product: two rounds of the
// middle loop share one run of the inner loop.
//
// The shape is the one of a matrix product's middle loop: a header that
// sets an accumulator c and the inner counter k from values the loop does
// not change (and may skip the inner loop), an inner loop of one block
// that only computes and loads, updating c and k, and a latch that stores
// (or computes) with c and steps the middle counter j by j = j + s:
//
//   H: c = X; k = K0; [if K0 !< N: goto L]
//   I: ... c = c + f(j, k) ...; k = k + 1; if k < N: goto I
//   L: W(j, c); j = j + s; if j < M: goto H
//
// Round j + s then runs the same inner rounds as round j, and the two can
// run side by side, with a second accumulator c1 for round j + s, so that
// every value of round j's inner loop that does not depend on j or c (the
// row element a[i][k] of a product, its address) is computed and loaded
// once for both, and both columns' elements come from the same cache lines:
//
//   D:  t = j + s; if t !< M: goto H          (one round left: the original)
//   H2: c = X; k = K0; c1 = c; [if K0 !< N: goto L2]
//   I2: ... c = c + f(j, k); c1 = c1 + f(t, k) ...; k = k + 1; if k < N: goto I2
//   L2: W(j, c); j = j + s; c = c1; W(j, c); j = j + s; if j < M: goto D
//   H .. L: the original loop, for the last round
//
// D's test is the latch's own test of round j's result, so the pair runs
// only when the original would run both rounds (with the counter wrapping
// as the latch's add wraps); the original blocks, entered with one round
// left, leave after it.
//
// Why it computes what the original computes: round j + s's inner loop
// moves before round j's latch W(j), so W must not store to an array that
// the inner loop loads (each array is a variable set only by allocArray,
// always before the loop, and two such variables hold different blocks;
// element indices stay within their arrays), and must write no variable
// that the header or the inner loop reads. The inner loop must have no
// store, call, division or other effect, so that running two rounds'
// instructions interleaved changes nothing but the order of loads.
//
// Why a stopped run sees a state the original passes through: every
// variable keeps its one home, and c holds round j's accumulator while k
// counts, exactly as during round j of the original; c1 is a value of the
// tier's own, never stored back. The latch gives the variables round j's
// results, steps j, then sets c to c1 (the state at the end of round j +
// s's inner loop) before the second W. The one difference is when an
// element read of round j + s far out of range faults: during round j,
// with round j's state.
#include "lir.h"

namespace {

// A middle loop of the shape above.
struct Nest {
  int32_t loop;
  Vec<int32_t> chain;  // its blocks in fall order, H first, L last
  int32_t head, inner, latch, exit;
  int32_t j, step, jinc;  // the middle counter, its step, the latch's j = j + s
  int32_t k, c, cdef;     // inner counter, accumulator, the header's definition of c
};

bool inChain(const Nest& n, int32_t b) {
  for (int k = 0; k < n.chain.size(); k++)
    if (n.chain[k] == b) return true;
  return false;
}

// Block b belongs to loop l or to a loop directly inside it.
bool inNest(Lir* f, int32_t l, int32_t b) {
  int32_t m = f->blocks[b].loop;
  return m == l || (m != NO_LOOP && f->loops[m].parent == l);
}

bool writtenIn(const Vec<int32_t>& writes, int32_t o) { return isVreg(o) && writes[o] != 0; }

// writes[v]: how many instructions of the nest's blocks define v.
void countWrites(Lir* f, const Nest& n, Vec<int32_t>* writes) {
  writes->resize(0, 0);
  writes->resize(f->vregs.size(), 0);
  for (int k = 0; k < n.chain.size(); k++)
    for (int32_t i = f->blocks[n.chain[k]].head; i != NO_INSN; i = f->insns[i].next)
      if (isVreg(f->insns[i].d)) (*writes)[f->insns[i].d]++;
}

bool isBuiltinCall(const LInsn& in, BuiltinId id) {
  return in.op == L_CALL && builtinByEntry(in.imm) == &builtinTable[id];
}

// Variable v holds a block of its own in the loop headed by h: every
// definition of v is an allocArray call, and one of them dominates h.
bool ownArray(Lir* f, int32_t v, int32_t h) {
  if (!isVreg(v) || f->vregs[v].kind != V_VAR) return false;
  bool before = false;
  for (int32_t i = 0; i < f->insns.size(); i++) {
    const LInsn& in = f->insns[i];
    if (in.d != v || in.block == NO_BLOCK || !blockReachable(f, in.block)) continue;
    if (!isBuiltinCall(in, BI_allocArray)) return false;
    before = before || (in.block != h && lirDominates(f, in.block, h));
  }
  return before;
}

// The blocks of loop l from its header along the falls to the block that
// branches back; false unless they are all of l's blocks.
bool fallChain(Lir* f, Nest* n) {
  const LLoop& loop = f->loops[n->loop];
  n->head = loop.header;
  n->chain.clear();
  for (int32_t b = n->head; b != NO_BLOCK && inNest(f, n->loop, b);) {
    n->chain.push(b);
    int32_t tail = f->blocks[b].tail;
    if (tail != NO_INSN && f->insns[tail].op == L_BR && f->insns[tail].target == n->head) {
      n->latch = b;
      n->exit = f->blocks[b].fall;
      return n->chain.size() == loop.blocks.size();
    }
    b = f->blocks[b].fall;
    if (b == n->head || n->chain.size() > loop.blocks.size()) return false;
  }
  return false;
}

// Which block of the chain is the inner loop: l's one inner loop, of one
// block that branches to itself; every other block but H and L is empty.
bool innerBlock(Lir* f, Nest* n) {
  int32_t inner = NO_LOOP;
  for (int m = 0; m < f->loops.size(); m++) {
    if (f->loops[m].parent != n->loop) continue;
    if (inner != NO_LOOP || f->loops[m].blocks.size() != 1) return false;
    inner = m;
  }
  if (inner == NO_LOOP) return false;
  n->inner = f->loops[inner].blocks[0];
  int32_t tail = f->blocks[n->inner].tail;
  if (tail == NO_INSN || f->insns[tail].op != L_BR || f->insns[tail].target != n->inner)
    return false;
  for (int k = 1; k < n->chain.size(); k++) {
    int32_t b = n->chain[k];
    if (b != n->inner && b != n->latch && f->blocks[b].head != NO_INSN) return false;
  }
  return n->chain[0] != n->inner && n->latch != n->inner;
}

// The latch ends in j = j + s and a test of j against a value the loop
// does not change.
bool middleCounter(Lir* f, Nest* n, const Vec<int32_t>& writes) {
  const LInsn& br = f->insns[f->blocks[n->latch].tail];
  n->jinc = br.prev;
  if (n->jinc == NO_INSN) return false;
  const LInsn& inc = f->insns[n->jinc];
  n->j = inc.d;
  if (inc.op != L_ADD || !isVreg(n->j) || f->vregs[n->j].kind != V_VAR) return false;
  n->step = inc.a == n->j ? inc.b : inc.b == n->j ? inc.a : NO_OPND;
  if (n->step == NO_OPND || writtenIn(writes, n->step) || writes[n->j] != 1) return false;
  int32_t bound = br.a == n->j ? br.b : br.b == n->j ? br.a : NO_OPND;
  return bound != NO_OPND && !writtenIn(writes, bound);
}

// The inner loop's counter k (the variable its branch tests) and the one
// other variable it writes, the accumulator c.
bool innerVariables(Lir* f, Nest* n, const Vec<int32_t>& writes) {
  const LInsn& br = f->insns[f->blocks[n->inner].tail];
  n->k = n->c = NO_OPND;
  for (int32_t i = f->blocks[n->inner].head; i != NO_INSN; i = f->insns[i].next) {
    int32_t d = f->insns[i].d;
    if (!isVreg(d) || f->vregs[d].kind != V_VAR || d == n->k || d == n->c) continue;
    if (d == br.a || d == br.b) {
      if (n->k != NO_OPND) return false;
      n->k = d;
    } else if (n->c == NO_OPND) {
      n->c = d;
    } else {
      return false;
    }
  }
  if (n->k == NO_OPND || n->c == NO_OPND || n->k == n->j || n->c == n->j) return false;
  int32_t other = br.a == n->k ? br.b : br.a;
  return !writtenIn(writes, other) || other == n->k;
}

// What the nest's instructions may be: no call, no partial value, nothing
// but computations and loads in the inner loop; a value other than a
// variable is read only in the block that makes it (or made outside).
bool plainInstructions(Lir* f, const Nest& n) {
  Vec<int32_t> blockOf;
  blockOf.resize(f->vregs.size(), NO_BLOCK);
  for (int k = 0; k < n.chain.size(); k++)
    for (int32_t i = f->blocks[n.chain[k]].head; i != NO_INSN; i = f->insns[i].next)
      if (isVreg(f->insns[i].d) && f->vregs[f->insns[i].d].kind != V_VAR)
        blockOf[f->insns[i].d] = n.chain[k];
  for (int k = 0; k < n.chain.size(); k++) {
    int32_t b = n.chain[k];
    for (int32_t i = f->blocks[b].head; i != NO_INSN; i = f->insns[i].next) {
      const LInsn& in = f->insns[i];
      if (in.op == L_CALL || in.partial || in.op == L_JMP || in.op == L_BRTEST) return false;
      if (b == n.inner && !hasFlag(in, L_TERM) && !hasFlag(in, L_PURE) && in.op != L_LOAD)
        return false;
      bool local = true;
      lirEachRead(f, in,
                  [&](int32_t o) { local = local && (blockOf[o] == NO_BLOCK || blockOf[o] == b); });
      if (!local) return false;
    }
  }
  return true;
}

// A guard of the header skips the inner loop to a block after it.
bool guardTarget(const Nest& n, int32_t target) {
  bool after = false;
  for (int k = 0; k < n.chain.size(); k++) {
    if (n.chain[k] == target) return after;
    after = after || n.chain[k] == n.inner;
  }
  return false;
}

// The header sets c once and reads none of j, k and c before its guard,
// which reads neither j nor c; besides c and k it defines only values of
// its own.
bool plainHeader(Lir* f, Nest* n) {
  n->cdef = NO_INSN;
  bool kSet = false;
  for (int32_t i = f->blocks[n->head].head; i != NO_INSN; i = f->insns[i].next) {
    const LInsn& in = f->insns[i];
    bool ok = true;
    lirEachRead(f, in, [&](int32_t o) {
      ok = ok && o != n->j && o != n->c && (o != n->k || (kSet && in.op == L_BR));
    });
    if (!ok || (!hasFlag(in, L_PURE) && in.op != L_BR)) return false;
    if (in.d == n->c) {
      if (n->cdef != NO_INSN) return false;
      n->cdef = i;
    }
    kSet = kSet || in.d == n->k;
    if (isVreg(in.d) && f->vregs[in.d].kind == V_VAR && in.d != n->c && in.d != n->k) return false;
  }
  int32_t tail = f->blocks[n->head].tail;
  if (tail != NO_INSN && f->insns[tail].op == L_BR && !guardTarget(*n, f->insns[tail].target))
    return false;
  return n->cdef != NO_INSN && kSet;
}

// tainted[v]: v depends on the round: j, c and what the inner loop
// computes from them. False when k or the inner loop's test would.
bool markRound(Lir* f, const Nest& n, Vec<uint8_t>* tainted) {
  tainted->resize(0, 0);
  tainted->resize(f->vregs.size(), 0);
  (*tainted)[n.j] = (*tainted)[n.c] = 1;
  for (int32_t i = f->blocks[n.inner].head; i != NO_INSN; i = f->insns[i].next) {
    const LInsn& in = f->insns[i];
    bool round = in.d == n.c;
    lirEachRead(f, in, [&](int32_t o) { round = round || (*tainted)[o]; });
    if (!round) continue;
    if (hasFlag(in, L_TERM) || in.d == n.k) return false;
    (*tainted)[in.d] = 1;
  }
  return true;
}

// The latch's work before j = j + s defines only values of its own, and
// every store of it writes an array of its own that the inner loop does
// not load.
bool plainLatch(Lir* f, const Nest& n) {
  for (int32_t i = f->blocks[n.latch].head; i != n.jinc; i = f->insns[i].next) {
    const LInsn& st = f->insns[i];
    if (isVreg(st.d) && f->vregs[st.d].kind == V_VAR) return false;
    if (st.op != L_STORE) continue;
    if (!ownArray(f, st.a, n.head)) return false;
    for (int32_t l = f->blocks[n.inner].head; l != NO_INSN; l = f->insns[l].next) {
      const LInsn& ld = f->insns[l];
      if (ld.op == L_LOAD && (ld.a == st.a || !ownArray(f, ld.a, n.head))) return false;
    }
  }
  return true;
}

bool matchNest(Lir* f, int32_t l, Nest* n, Vec<uint8_t>* tainted) {
  n->loop = l;
  Vec<int32_t> writes;
  if (!fallChain(f, n) || !innerBlock(f, n) || !plainInstructions(f, *n)) return false;
  countWrites(f, *n, &writes);
  return middleCounter(f, n, writes) && innerVariables(f, n, writes) && plainHeader(f, n) &&
         markRound(f, *n, tainted) && plainLatch(f, *n);
}

// ---- the pair of rounds -----------------------------------------------------

// A copy of instruction i in no block, its operands and its destination
// renamed by map (-1: the value itself); a value of the nest's own that the
// copy defines first gets a new value.
int32_t copyInsn(Lir* f, int32_t i, Vec<int32_t>* map) {
  LInsn in = f->insns[i];
  in.next = in.prev = NO_INSN;
  in.block = NO_BLOCK;
  lirEachOperand(f, in, [&](int32_t& o) {
    if (isVreg(o) && o < map->size() && (*map)[o] >= 0) o = (*map)[o];
  });
  if (isVreg(in.d) && in.d < map->size()) {
    if ((*map)[in.d] < 0 && f->vregs[in.d].kind != V_VAR) (*map)[in.d] = lirNewVreg(f, V_NEW, 0);
    if ((*map)[in.d] >= 0) in.d = (*map)[in.d];
  }
  return f->insns.push(in);
}

int32_t appendCopy(Lir* f, int32_t b, int32_t i, Vec<int32_t>* map) {
  int32_t c = copyInsn(f, i, map);
  lirAppend(f, b, c);
  return c;
}

int32_t appendNew(Lir* f, int32_t b, uint8_t op, int32_t d, int32_t a, int32_t bOp, int32_t src) {
  int32_t keep = f->src;
  f->src = src;
  int32_t i = lirNewInsn(f, op, d, a, bOp);
  f->src = keep;
  lirAppend(f, b, i);
  return i;
}

struct Pair {
  Vec<int32_t> blocks;  // copy of each chain block
  Vec<int32_t> rename;  // values of the nest to their copies in the pair
  Vec<int32_t> second;  // the same for the second round's instructions
  int32_t test, t, c1;  // block D, j + s, the second accumulator
};

int32_t pairBlock(const Nest& n, const Pair& p, int32_t b) {
  for (int k = 0; k < n.chain.size(); k++)
    if (n.chain[k] == b) return p.blocks[k];
  return b;
}

// D: t = j + s; if the latch's test of t fails: goto H.
void fillTest(Lir* f, const Nest& n, Pair* p) {
  int32_t src = f->insns[n.jinc].src;
  p->t = lirNewVreg(f, V_NEW, 0);
  appendNew(f, p->test, L_ADD, p->t, n.j, n.step, src);
  int32_t br = appendCopy(f, p->test, f->blocks[n.latch].tail, &p->rename);
  LInsn& in = f->insns[br];
  if (in.a == n.j) in.a = p->t;
  if (in.b == n.j) in.b = p->t;
  in.cond = condNegate(in.cond);
  in.target = n.head;
  f->blocks[p->test].fall = p->blocks[0];
}

// H2: the header, with c1 = c after c's definition (made from c, which
// the loop writes, so that it stays where it is).
void fillHeader(Lir* f, const Nest& n, Pair* p) {
  int32_t h = p->blocks[0];
  for (int32_t i = f->blocks[n.head].head; i != NO_INSN; i = f->insns[i].next) {
    int32_t c = appendCopy(f, h, i, &p->rename);
    if (f->insns[c].op == L_BR) f->insns[c].target = pairBlock(n, *p, f->insns[c].target);
    if (i == n.cdef) appendNew(f, h, L_MOV, p->c1, n.c, NO_OPND, f->insns[i].src);
  }
}

// I2: every instruction of the inner loop, each one that depends on the
// round followed by its copy for round j + s.
void fillInner(Lir* f, const Nest& n, const Vec<uint8_t>& tainted, Pair* p) {
  int32_t b = pairBlock(n, *p, n.inner);
  for (int32_t i = f->blocks[n.inner].head; i != NO_INSN; i = f->insns[i].next) {
    int32_t c = appendCopy(f, b, i, &p->rename);
    int32_t d = f->insns[i].d;
    if (hasFlag(f->insns[i], L_TERM))
      f->insns[c].target = b;
    else if (tainted[d])
      appendCopy(f, b, i, &p->second);
    else if (f->vregs[d].kind != V_VAR)
      p->second[d] = p->rename[d];
  }
}

// L2: W(j, c); j = j + s; c = c1; W(j, c); j = j + s; if j < M: goto D.
void fillLatch(Lir* f, const Nest& n, Pair* p) {
  int32_t b = pairBlock(n, *p, n.latch), tail = f->blocks[n.latch].tail;
  Vec<int32_t> again;
  again.resize(f->vregs.size(), -1);
  for (int32_t i = f->blocks[n.latch].head; i != n.jinc; i = f->insns[i].next)
    appendCopy(f, b, i, &p->rename);
  appendCopy(f, b, n.jinc, &p->rename);
  appendNew(f, b, L_MOV, n.c, p->c1, NO_OPND, f->insns[n.jinc].src);
  for (int32_t i = f->blocks[n.latch].head; i != n.jinc; i = f->insns[i].next)
    appendCopy(f, b, i, &again);
  appendCopy(f, b, n.jinc, &again);
  f->insns[appendCopy(f, b, tail, &again)].target = p->test;
  f->blocks[b].fall = n.exit;
}

// The blocks outside the nest that enter H enter D instead.
void enterTest(Lir* f, const Nest& n, int32_t test) {
  int32_t h = n.head;
  for (int k = f->predStart[h]; k < f->predStart[h + 1]; k++) {
    int32_t b = f->preds[k];
    if (inChain(n, b)) continue;
    LBlock& blk = f->blocks[b];
    if (blk.tail != NO_INSN) {
      LInsn& t = f->insns[blk.tail];
      if ((t.op == L_JMP || t.op == L_BR) && t.target == h) t.target = test;
    }
    if (blk.fall == h) blk.fall = test;
  }
}

// New blocks D and the chain's copies, in that order before H in the
// layout (lirNewBlock appended them at its end).
void placeBlocks(Lir* f, const Nest& n, Pair* p) {
  p->test = lirNewBlock(f);
  for (int k = 0; k < n.chain.size(); k++) p->blocks.push(lirNewBlock(f));
  int added = n.chain.size() + 1, total = f->layout.size(), at = 0;
  while (f->layout[at] != n.head) at++;
  Vec<int32_t> moved;
  for (int k = total - added; k < total; k++) moved.push(f->layout[k]);
  for (int k = total - 1; k >= at + added; k--) f->layout[k] = f->layout[k - added];
  for (int k = 0; k < added; k++) f->layout[at + k] = moved[k];
  for (int k = 0; k + 1 < n.chain.size(); k++) f->blocks[p->blocks[k]].fall = p->blocks[k + 1];
}

void jamNest(Lir* f, const Nest& n, const Vec<uint8_t>& tainted) {
  Pair p;
  placeBlocks(f, n, &p);
  p.c1 = lirNewVreg(f, V_NEW, 0);
  p.rename.resize(f->vregs.size(), -1);
  fillTest(f, n, &p);
  p.second.resize(f->vregs.size(), -1);
  p.second[n.j] = p.t;
  p.second[n.c] = p.c1;
  fillHeader(f, n, &p);
  fillInner(f, n, tainted, &p);
  fillLatch(f, n, &p);
  enterTest(f, n, p.test);
}

}  // namespace

bool lirJam(Lir* f) {
  if (f->wordBits == 32) return true;  // five registers do not hold both rounds' values
  Vec<Nest> nests;
  Vec<Vec<uint8_t>> rounds;
  int count = f->loops.size();
  for (int l = 0; l < count; l++) {
    Nest n;
    Vec<uint8_t> tainted;
    if (!matchNest(f, l, &n, &tainted)) continue;
    nests.push(std::move(n));
    rounds.push(std::move(tainted));
  }
  for (int k = 0; k < nests.size(); k++) jamNest(f, nests[k], rounds[k]);
  return nests.size() == 0 || lirAnalyzeCfg(f);
}
