// Loop tests on the induction pointer: an innermost loop whose counter i
// is read only by its own step (i = i + 1) and by the loop's one exit test
// (i < n, n invariant), and that steps an induction pointer p by 2^s (or
// -2^s) with it, tests p against an end pointer e = p + ((n - i) << s) (or
// p - ...) set in the preheader instead, and loses the counter's step. The
// counter's home keeps its value from before the loop; the loop's one exit
// edge gets a block that sets it to n, its value when the test fails.
//
// A run can stop anywhere in the loop (Ctrl-C, a run-time error), and the
// counter must then hold what the interpreter has: the pass notes the test
// and the exit's move (LirCounter), and the emitter gives the stop map a
// counter home over the records of the loop's blocks, of a split's exit
// blocks on the way out and of the exit block: there the counter is
// n - ((e - p) >> s) (n - ((p - e) >> s) for a pointer stepped down), read
// from the places of n, e and p: the test's operands and the exit move's
// source, so that renaming by later passes and by loop splits is followed.
//
// The test p != e is the test i < n only when the counter runs by ones
// from i0 < n and (n - i0) << s does not wrap the word; both are proved
// from the value ranges of i where the preheader ends and of n at the test
// (constants, or the bounds that branches on constants give). A counter
// stepped by an invariant s >= 1 (general) may step past n: its loop tests
// the sign of p - e (the flags of cmp p, e: js), which is that of i - n
// while the distances have room in the word, and its exit block computes
// i from the pointers. A loop without such bounds keeps its counter.
#include "lir.h"

namespace {

struct Candidate {
  int32_t loop, pre, exitFrom, exitTo;
  int32_t test, step, ptr;  // the exit test, the counter's step, the pointer
  int32_t var, limit;       // i and n
  int32_t stride;           // what the counter's step adds: 1, or an invariant (general)
  int shift;
  bool down;     // the pointer steps by -2^s
  bool general;  // a step other than 1: the test is the sign of p - e, the exit computes i
};

// The loop's only entering block, when the header is its only successor.
int32_t preheaderOf(Lir* f, int32_t l) {
  int32_t h = f->loops[l].header, p = NO_BLOCK;
  for (int k = f->predStart[h]; k < f->predStart[h + 1]; k++) {
    int32_t b = f->preds[k];
    if (f->blocks[b].loop == l) continue;
    if (p != NO_BLOCK && p != b) return NO_BLOCK;
    p = b;
  }
  int32_t succ[2];
  return p != NO_BLOCK && lirSuccessors(f, p, succ) == 1 ? p : NO_BLOCK;
}

// The one edge that leaves innermost loop l, in *from and *to; false when
// there are several.
bool onlyExit(Lir* f, int32_t l, int32_t* from, int32_t* to) {
  int exits = 0;
  const LLoop& loop = f->loops[l];
  for (int k = 0; k < loop.blocks.size(); k++) {
    int32_t succ[2];
    int n = lirSuccessors(f, loop.blocks[k], succ);
    for (int j = 0; j < n; j++) {
      if (f->blocks[succ[j]].loop == l) continue;
      exits++;
      *from = loop.blocks[k];
      *to = succ[j];
    }
  }
  return exits == 1;
}

// Definitions (*defs) and reads (*reads) of v in loop l, and its last
// definition there.
int32_t countInLoop(Lir* f, int32_t l, int32_t v, int* defs, int* reads) {
  *defs = *reads = 0;
  int32_t def = NO_INSN;
  const LLoop& loop = f->loops[l];
  for (int k = 0; k < loop.blocks.size(); k++)
    for (int32_t i = f->blocks[loop.blocks[k]].head; i != NO_INSN; i = f->insns[i].next) {
      lirEachRead(f, f->insns[i], [&](int32_t o) { *reads += o == v; });
      if (f->insns[i].d == v) {
        (*defs)++;
        def = i;
      }
    }
  return def;
}

bool isInvariant(Lir* f, int32_t l, int32_t o) {
  int defs, reads;
  if (o == NO_OPND) return false;
  if (isConst(o)) return true;
  countInLoop(f, l, o, &defs, &reads);
  return defs == 0;
}

// The exit test at the end of block x as i < n on the edge that stays in
// the loop: fills var and limit.
bool counterTest(Lir* f, Candidate* c) {
  int32_t t = f->blocks[c->exitFrom].tail;
  if (t == NO_INSN || f->insns[t].op != L_BR) return false;
  const LInsn& br = f->insns[t];
  uint8_t stay = br.target != c->exitTo ? br.cond : condNegate(br.cond);
  c->test = t;
  c->var = stay == CC_L ? br.a : stay == CC_G ? br.b : NO_OPND;
  c->limit = stay == CC_L ? br.b : br.a;
  return isVreg(c->var) && f->vregs[c->var].kind == V_VAR && c->limit != c->var &&
         isInvariant(f, c->loop, c->limit);
}

// The step of a pointer by 2^s or -2^s among those that follow the
// counter's step (the pointer pass puts them right after it), whose pointer
// the preheader sets: fills ptr, shift and down.
bool pointerStep(Lir* f, Candidate* c) {
  for (int32_t i = f->insns[c->step].next; i != NO_INSN; i = f->insns[i].next) {
    const LInsn& ps = f->insns[i];
    if (ps.op != L_ADD || ps.w32 || !isVreg(ps.d) || ps.a != ps.d || !isConst(ps.b)) return false;
    if (f->vregs[ps.d].kind == V_VAR) return false;
    Word k = constValue(f, ps.b);
    UWord m = k < 0 ? 0 - (UWord)k : (UWord)k;
    int defs, reads;
    countInLoop(f, c->loop, ps.d, &defs, &reads);
    bool set = false;
    for (int32_t j = f->blocks[c->pre].head; j != NO_INSN; j = f->insns[j].next)
      set = set || f->insns[j].d == ps.d;
    if (m == 0 || (m & (m - 1)) != 0 || defs != 1 || !set) continue;
    c->ptr = ps.d;
    c->down = k < 0;
    for (c->shift = 0; ((UWord)1 << c->shift) != m;) c->shift++;
    return true;
  }
  return false;
}

// The pointer's start in the preheader, p = lea [b + i*W]: it moves by W
// per unit of the counter (the general step).
bool wordPointer(Lir* f, const Candidate& c, int32_t p) {
  for (int32_t j = f->blocks[c.pre].head; j != NO_INSN; j = f->insns[j].next) {
    const LInsn& in = f->insns[j];
    if (in.d == p)
      return in.op == L_LEA && in.b == c.var && in.scale == f->wordBits / 8 && !in.w32 &&
             isInvariant(f, c.loop, in.a);
  }
  return false;
}

// For a counter stepped by an invariant s: the step of a word pointer
// among the steps that follow the counter's, by s * W as the pointer pass
// makes it (a constant, or mul s, W in the preheader).
bool generalStep(Lir* f, Candidate* c) {
  Word w = f->wordBits / 8;
  for (int32_t i = f->insns[c->step].next; i != NO_INSN; i = f->insns[i].next) {
    const LInsn& ps = f->insns[i];
    if (ps.op != L_ADD || ps.w32 || !isVreg(ps.d) || ps.a != ps.d) return false;
    if (f->vregs[ps.d].kind == V_VAR || !wordPointer(f, *c, ps.d)) continue;
    bool byWords = isConst(c->stride) && isConst(ps.b) &&
                   constValue(f, ps.b) == (Word)((UWord)constValue(f, c->stride) * (UWord)w);
    for (int32_t j = f->blocks[c->pre].head; j != NO_INSN && !byWords; j = f->insns[j].next) {
      const LInsn& in = f->insns[j];
      byWords = in.d == ps.b && in.op == L_MUL && in.a == c->stride && isConst(in.b) &&
                constValue(f, in.b) == w;
    }
    if (!byWords) continue;
    c->ptr = ps.d;
    for (c->shift = 0; ((Word)1 << c->shift) != w;) c->shift++;
    return true;
  }
  return false;
}

// i = i + s, the counter's only definition in the loop, followed by the
// step of a pointer; i read by nothing else than its step and the test.
bool counterSteps(Lir* f, Candidate* c) {
  int defs, reads;
  c->step = countInLoop(f, c->loop, c->var, &defs, &reads);
  if (defs != 1 || reads != 2) return false;
  const LInsn& st = f->insns[c->step];
  c->stride = st.a == c->var ? st.b : st.a;
  if (st.op != L_ADD || st.w32 || c->stride == c->var || !isInvariant(f, c->loop, c->stride))
    return false;
  if (isConst(c->stride) && constValue(f, c->stride) == 1) return pointerStep(f, c);
  c->general = true;
  return generalStep(f, c);
}

// Loop l's candidate (an innermost loop), without the proof of its bounds.
bool candidateOf(Lir* f, int32_t l, Candidate* c) {
  c->loop = l;
  c->pre = preheaderOf(f, l);
  if (c->pre == NO_BLOCK) return false;
  if (!onlyExit(f, l, &c->exitFrom, &c->exitTo)) return false;
  return counterTest(f, c) && counterSteps(f, c);
}

// The bounds of operand o where instruction at reads it.
bool boundsOf(Lir* f, const LirRanges* rs, int32_t at, int32_t o, int64_t* lo, int64_t* hi) {
  if (!isConst(o)) return lirBoundsAt(rs, at, o, lo, hi);
  *lo = *hi = (int64_t)constValue(f, o);
  return true;
}

// Where the preheader ends, i0 = i is below n, and the pointer's distance
// to the end, (n - i0) << s, has room in the word with its sign. With a
// general step s >= 1, i also stays below n + s without wrapping and
// s << s' has room too, so that p - e is (i - n) << s' exactly and its
// sign is that of i - n, wherever the array's address lies.
bool boundsHold(Lir* f, const LirRanges* rs, const Candidate& c) {
  int32_t at = f->blocks[c.pre].tail;
  if (at == NO_INSN || f->insns[at].d == c.var) return false;
  int64_t ilo, ihi, nlo, nhi, slo, shi;
  if (!lirBoundsAt(rs, at, c.var, &ilo, &ihi) || !boundsOf(f, rs, c.test, c.limit, &nlo, &nhi))
    return false;
  int room = f->wordBits - 1 - c.shift;  // bits of a distance in units of the counter
  if (ihi >= nlo || room <= 0) return false;
  uint64_t span = (uint64_t)nhi - (uint64_t)ilo;  // exact: nhi > ilo
  if ((span >> room) != 0) return false;
  if (!c.general) return true;
  int64_t max = f->wordBits == 64 ? INT64_MAX : INT32_MAX;
  if (!boundsOf(f, rs, c.step, c.stride, &slo, &shi) || slo < 1) return false;
  return ((uint64_t)shi >> room) == 0 && nhi <= max - shi;
}

// A new value made at the end of block p.
int32_t valueAtEnd(Lir* f, int32_t p, uint8_t op, int32_t a, int32_t b, Word imm) {
  int32_t n = lirValueInsn(f, op, a, b);
  f->insns[n].imm = imm;
  int32_t tail = f->blocks[p].tail;
  if (tail != NO_INSN && hasFlag(f->insns[tail], L_TERM))
    lirInsertBefore(f, tail, n);
  else
    lirAppend(f, p, n);
  return f->insns[n].d;
}

// Constant k as an operand of an instruction at the end of block p (a
// value of its own when no immediate holds it).
int32_t constantAt(Lir* f, int32_t p, Word k) {
  int32_t o = lirConst(f, k);
  return (Word)(int32_t)k == k ? o : valueAtEnd(f, p, L_MOV, o, NO_OPND, 0);
}

// The end pointer, p + ((n - i) << s) (p - for a pointer stepped down), at
// the end of the preheader; with both known, one constant added.
int32_t endPointer(Lir* f, const LirRanges* rs, const Candidate& c) {
  int64_t lo, hi;
  lirBoundsAt(rs, f->blocks[c.pre].tail, c.var, &lo, &hi);
  if (isConst(c.limit) && lo == hi) {
    UWord d = ((UWord)constValue(f, c.limit) - (UWord)lo) << c.shift;
    Word k = (Word)(c.down ? 0 - d : d);
    if (f->wordBits == 32) k = (Word)(int32_t)(uint32_t)k;
    return valueAtEnd(f, c.pre, L_ADD, c.ptr, constantAt(f, c.pre, k), 0);
  }
  int32_t t = valueAtEnd(f, c.pre, L_SUB, c.limit, c.var, 0);
  if (c.shift > 0) t = valueAtEnd(f, c.pre, L_SHL, t, NO_OPND, (Word)c.shift);
  return valueAtEnd(f, c.pre, c.down ? L_SUB : L_ADD, c.ptr, t, 0);
}

// The general step's exit: i = n + ((p - e) >> s), one step for a stop
// (the counter home holds until its end).
int32_t settleFromPointer(Lir* f, const Candidate& c, int32_t m, int32_t end) {
  int32_t t = valueAtEnd(f, m, L_SUB, c.ptr, end, 0);
  f->insns[f->blocks[m].tail].partial = 1;
  t = valueAtEnd(f, m, L_SAR, t, NO_OPND, (Word)c.shift);
  f->insns[f->blocks[m].tail].partial = 1;
  int32_t n = isConst(c.limit) ? constantAt(f, m, constValue(f, c.limit)) : c.limit;
  int32_t settle = lirNewInsn(f, L_ADD, c.var, t, n);
  lirAppend(f, m, settle);
  return settle;
}

// The exit blocks into the layout, each right after the block it leaves
// from (placeAfter, by block), in one pass.
void placeExitBlocks(Lir* f, const Vec<int32_t>& placeAfter) {
  Vec<int32_t> layout;
  Vec<uint8_t> placed;
  placed.resize(f->blocks.size(), 0);
  for (int k = 0; k < placeAfter.size(); k++)
    if (placeAfter[k] != NO_BLOCK) placed[placeAfter[k]] = 1;
  for (int k = 0; k < f->layout.size(); k++) {
    int32_t b = f->layout[k];
    if (placed[b]) continue;
    layout.push(b);
    if (b < placeAfter.size() && placeAfter[b] != NO_BLOCK) layout.push(placeAfter[b]);
  }
  for (int k = 0; k < layout.size(); k++) f->layout[k] = layout[k];
}

// Returns the exit block, which the layout does not yet place.
int32_t rewrite(Lir* f, const LirRanges* rs, const Candidate& c) {
  int32_t src = f->src;
  f->src = f->insns[c.test].src;
  int32_t end = endPointer(f, rs, c);
  LInsn& br = f->insns[c.test];
  bool stays = br.target != c.exitTo;
  uint8_t stayCond = c.general ? (stays ? CC_S : CC_NS) : (stays ? CC_NE : CC_E);
  br.a = c.ptr;
  br.b = end;
  br.cond = stayCond;
  br.w32 = 0;
  lirUnlink(f, c.step);
  int32_t m = lirNewBlock(f);
  f->blocks[m].fall = c.exitTo;
  int32_t settle = NO_INSN;
  if (c.general) {
    settle = settleFromPointer(f, c, m, end);
  } else {
    settle = lirNewInsn(f, L_MOV, c.var, c.limit, NO_OPND);
    lirAppend(f, m, settle);
  }
  lirRetarget(f, c.exitFrom, c.exitTo, m);
  int32_t k = f->counters.push(LirCounter{c.test, settle, (uint8_t)c.shift, c.down, c.general});
  f->counterOf.resize(f->blocks.size(), -1);
  const LLoop& loop = f->loops[c.loop];
  for (int j = 0; j < loop.blocks.size(); j++) f->counterOf[loop.blocks[j]] = k;
  f->counterOf[m] = k;
  f->src = src;
  return m;
}

}  // namespace

bool lirPointerTests(Lir* f) {
  if (hasFunctions(f)) return true;  // callees read the globals in their homes
  Vec<Candidate> found;
  Vec<int32_t> asked;
  Vec<uint8_t> inner;  // by loop: no loop lies in it
  inner.resize(f->loops.size(), 1);
  for (int l = 0; l < f->loops.size(); l++)
    if (f->loops[l].parent != NO_LOOP) inner[f->loops[l].parent] = 0;
  for (int l = 0; l < f->loops.size(); l++) {
    Candidate c = {};
    if (!inner[l] || !candidateOf(f, l, &c)) continue;
    found.push(c);
    asked.push(c.var);
    if (isVreg(c.limit)) asked.push(c.limit);
    if (isVreg(c.stride)) asked.push(c.stride);
  }
  if (found.size() == 0) return true;
  LirRanges* rs = lirRangesMake(f, asked);
  Vec<int32_t> placeAfter;  // by block: the exit block made for its edge out
  bool changed = false;
  for (int k = 0; k < found.size(); k++) {
    if (!boundsHold(f, rs, found[k])) continue;
    int32_t m = rewrite(f, rs, found[k]);
    placeAfter.resize(f->blocks.size(), NO_BLOCK);
    placeAfter[found[k].exitFrom] = m;
    changed = true;
  }
  lirRangesFree(rs);
  if (changed) placeExitBlocks(f, placeAfter);
  return !changed || lirAnalyzeCfg(f);
}
