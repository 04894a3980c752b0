// Loop optimizations: preheaders, loop-invariant code motion and induction
// pointers for element addresses.
//
// Every loop gets a preheader, a block that runs once before the loop is
// entered and whose only successor is the header; a loop entered from one
// block that has no other successor already has one. Invariant code moves
// there, from the innermost loops outwards: a computation that cannot fault
// and has no effect beyond its result (never a variable's definition, whose
// home must change where the script changes it), of operands that nothing
// in the loop writes. Its result then lives across the loop.
//
// Induction pointers: in a loop whose counter i changes once per round by
// i = i + s (s constant or invariant), an element access a[x] whose index x
// is computed in the access's block from i and invariants by sums, products
// with constants or invariants, shifts and lea, with no change of i between,
// is affine in i: x = A * i + B. The address a + x * W is then kept in a
// pointer p, set in the preheader from the computation of x copied there,
// and stepped by A * s * W right after i's definition, so that p always
// equals the address the access would compute. Addresses wrap at the word
// as the access's own computation does.
#include <algorithm>

#include "lir.h"

namespace {

// ---- preheaders -----------------------------------------------------------

bool inLoop(const Lir* f, int32_t l, int32_t b) {
  for (int32_t m = f->blocks[b].loop; m != NO_LOOP; m = f->loops[m].parent)
    if (m == l) return true;
  return false;
}

// The blocks outside loop l that enter its header, each once; their count.
int enteringBlocks(Lir* f, int32_t l, Vec<int32_t>* out) {
  int32_t h = f->loops[l].header;
  out->clear();
  for (int k = f->predStart[h]; k < f->predStart[h + 1]; k++) {
    int32_t b = f->preds[k];
    if (inLoop(f, l, b)) continue;
    bool seen = false;
    for (int j = 0; j < out->size(); j++) seen = seen || (*out)[j] == b;
    if (!seen) out->push(b);
  }
  return out->size();
}

// A new block placed just before `before` in the layout.
int32_t blockBefore(Lir* f, int32_t before) {
  int32_t b = lirNewBlock(f);  // appended to the layout; moved below
  int n = f->layout.size();
  int at = 0;
  while (f->layout[at] != before) at++;
  for (int k = n - 1; k > at; k--) f->layout[k] = f->layout[k - 1];
  f->layout[at] = b;
  return b;
}

bool hasPreheader(Lir* f, const Vec<int32_t>& entering) {
  if (entering.size() != 1) return false;
  int32_t succ[2];
  return lirSuccessors(f, entering[0], succ) == 1;
}

// ---- invariant code --------------------------------------------------------

// The preheader of loop l: its header's only entering block.
int32_t preheaderOf(Lir* f, int32_t l) {
  Vec<int32_t> entering;
  enteringBlocks(f, l, &entering);
  int32_t p = entering.size() == 1 ? entering[0] : NO_BLOCK;
  return p;
}

// Puts instruction i (in a block or new) at the end of block p, before its
// jump if any.
void moveToEnd(Lir* f, int32_t i, int32_t p) {
  lirUnlink(f, i);
  int32_t tail = f->blocks[p].tail;
  if (tail != NO_INSN && hasFlag(f->insns[tail], L_TERM))
    lirInsertBefore(f, tail, i);
  else
    lirAppend(f, p, i);
}

// inside[v] == stamp: v is written in the loop being worked on.
void markWrites(Lir* f, int32_t l, Vec<int32_t>* inside, int32_t stamp) {
  const LLoop& loop = f->loops[l];
  for (int k = 0; k < loop.blocks.size(); k++)
    for (int32_t i = f->blocks[loop.blocks[k]].head; i != NO_INSN; i = f->insns[i].next)
      if (isVreg(f->insns[i].d)) (*inside)[f->insns[i].d] = stamp;
}

// The instructions the hoist may move: a computation without effect of a
// value that is not a variable.
bool movable(const Lir* f, const LInsn& in) {
  return hasFlag(in, L_PURE) && isVreg(in.d) && f->vregs[in.d].kind != V_VAR;
}

// The hoist, loop by loop from the innermost out. A loop's walk visits, in
// reverse postorder of their blocks (so that a value's definition is met
// before its uses), the instructions of its own blocks and those that the
// walks of the loops directly inside it left as candidates: what an inner
// walk did not move could only move now if an operand it found written has
// moved out since (a use met before its definition), so an instruction that
// reads a variable the inner loop writes is no candidate, variables being
// never moved. A loop without a preheader moves nothing and passes every
// movable instruction on. So a deep nest is not walked once per loop around
// each block, and the instructions move as a walk of every block would move
// them.
struct Hoist {
  Lir* f;
  const LoopNest& nest;
  Vec<int32_t> moved;      // by value: the loop whose walk moved its definition, or -1
  Vec<Vec<int32_t>> left;  // by loop: the candidates its walk left
};

bool invariantIn(const Hoist& h, int32_t o, int32_t l) {
  return o == NO_OPND || isConst(o) || h.moved[o] == l || !lirNestWrites(h.nest, l, o);
}

// A variable operand written in loop l keeps the instruction in every loop
// around l as well.
bool readsWrittenVar(const Hoist& h, const LInsn& in, int32_t l) {
  for (int32_t o : {in.a, in.b, in.c})
    if (isVreg(o) && h.f->vregs[o].kind == V_VAR && !invariantIn(h, o, l)) return true;
  return false;
}

// Moves instruction i to preheader p (NO_BLOCK: l has none) when its
// operands are invariant in l, or leaves it as a candidate for the loops
// around l.
void hoistInsn(Hoist* h, int32_t l, int32_t p, int32_t i, Vec<int32_t>* left) {
  Lir* f = h->f;
  const LInsn& in = f->insns[i];
  if (!movable(f, in)) return;
  if (p == NO_BLOCK) {
    left->push(i);
  } else if (invariantIn(*h, in.a, l) && invariantIn(*h, in.b, l) && invariantIn(*h, in.c, l)) {
    h->moved[in.d] = l;
    moveToEnd(f, i, p);
  } else if (!readsWrittenVar(*h, in, l)) {
    left->push(i);
  }
}

// What loop l's walk visits, by reverse postorder of the block: one of its
// own blocks whole (insn NO_INSN), or a candidate of an inner loop.
struct HoistItem {
  int32_t rpo, seq, block, insn;
};

void hoistItems(Hoist* h, int32_t l, Vec<HoistItem>* items) {
  Lir* f = h->f;
  const LoopNest& n = h->nest;
  items->clear();
  for (int k = n.ownStart[l]; k < n.ownStart[l + 1]; k++)
    items->push({f->blocks[n.own[k]].rpo, items->size(), n.own[k], NO_INSN});
  for (int c = n.childStart[l + 1]; c < n.childStart[l + 2]; c++) {
    Vec<int32_t>& from = h->left[n.child[c]];
    for (int k = 0; k < from.size(); k++) {
      int32_t b = f->insns[from[k]].block;
      items->push({f->blocks[b].rpo, items->size(), b, from[k]});
    }
    from.release();
  }
  // Candidates of one block come from one inner loop, in the block's order,
  // which the sequence numbers keep.
  std::sort(items->data(), items->data() + items->size(),
            [](const HoistItem& x, const HoistItem& y) {
              return x.rpo != y.rpo ? x.rpo < y.rpo : x.seq < y.seq;
            });
}

void hoistLoop(Hoist* h, int32_t l, Vec<HoistItem>* items) {
  Lir* f = h->f;
  int32_t p = preheaderOf(f, l);
  hoistItems(h, l, items);
  Vec<int32_t>& left = h->left[l];
  for (int k = 0; k < items->size(); k++) {
    HoistItem it = (*items)[k];
    if (it.insn != NO_INSN) {
      hoistInsn(h, l, p, it.insn, &left);
      continue;
    }
    for (int32_t i = f->blocks[it.block].head, next; i != NO_INSN; i = next) {
      next = f->insns[i].next;
      hoistInsn(h, l, p, i, &left);
    }
  }
}

void loopsInnermostFirst(Lir* f, Vec<int32_t>* order) {
  order->clear();
  for (int l = 0; l < f->loops.size(); l++) order->push(l);
  std::sort(order->data(), order->data() + order->size(), [f](int32_t x, int32_t y) {
    int a = f->loops[x].depth, b = f->loops[y].depth;
    return a != b ? a > b : x < y;
  });
}

// ---- induction pointers ----------------------------------------------------

struct Induction {
  int32_t var;   // the counter
  int32_t def;   // its one definition in the loop
  int32_t step;  // operand added per round (a constant or an invariant)
};

// A coefficient c * sym (sym NO_OPND: the constant c).
struct Coef {
  bool ok;
  Word c;
  int32_t sym;
};

const Coef NOT_AFFINE = {false, 0, NO_OPND};

Coef plus(Coef x, Coef y) {
  if (!x.ok || !y.ok) return NOT_AFFINE;
  if (x.c == 0) return y;
  if (y.c == 0) return x;
  if (x.sym != y.sym) return NOT_AFFINE;
  return Coef{true, (Word)((UWord)x.c + (UWord)y.c), x.sym};
}

Coef times(Coef x, Word k) { return Coef{x.ok, (Word)((UWord)x.c * (UWord)k), x.sym}; }

// Whether operand o is invariant in loop l by the nest, as built when the
// pointer pass began: the values made since are the pass's own (pointers,
// their steps and starts), which no question is about; they count as written.
bool invariantInNest(const LoopNest& n, int32_t l, int32_t o) {
  if (o == NO_OPND || isConst(o)) return true;
  return o < n.vregs && !lirNestWrites(n, l, o);
}

struct Chain {
  Lir* f;
  const DefUse* du;
  const LoopNest* nest;
  int32_t loop, iv, block;
  Vec<int32_t> insns;  // the computation, operands first
};

Coef coefficient(Chain* ch, int32_t v, int depth);

// A product with an invariant factor k (constant or value) on one side.
Coef product(Chain* ch, int32_t a, int32_t b, int depth) {
  Coef x = coefficient(ch, a, depth), y = coefficient(ch, b, depth);
  if (!x.ok || !y.ok) return NOT_AFFINE;
  if (x.c == 0 && y.c == 0) return Coef{true, 0, NO_OPND};
  if (x.c == 0) {
    Coef t = x;
    x = y;
    y = t;
    int32_t o = a;
    a = b;
    b = o;
  }
  if (y.c != 0) return NOT_AFFINE;  // i * i
  if (isConst(b)) return times(x, constValue(ch->f, b));
  return x.sym == NO_OPND ? Coef{true, x.c, b} : NOT_AFFINE;
}

// How value v, computed in the chain's block, moves with the counter.
Coef coefficient(Chain* ch, int32_t v, int depth) {
  Lir* f = ch->f;
  if (v == ch->iv) return Coef{true, 1, NO_OPND};
  if (invariantInNest(*ch->nest, ch->loop, v)) return Coef{true, 0, NO_OPND};
  if (depth > 8 || v >= ch->du->defs.size() || f->vregs[v].kind == V_VAR || ch->du->defs[v] != 1)
    return NOT_AFFINE;
  int32_t d = ch->du->def[v];
  const LInsn in = f->insns[d];
  if (in.block != ch->block || in.w32) return NOT_AFFINE;  // a 32-bit form wraps
  Coef r = NOT_AFFINE;
  switch (in.op) {
    case L_MOV: r = coefficient(ch, in.a, depth + 1); break;
    case L_ADD: r = plus(coefficient(ch, in.a, depth + 1), coefficient(ch, in.b, depth + 1)); break;
    case L_SUB:
      r = plus(coefficient(ch, in.a, depth + 1), times(coefficient(ch, in.b, depth + 1), -1));
      break;
    case L_NEG: r = times(coefficient(ch, in.a, depth + 1), -1); break;
    case L_MUL: r = product(ch, in.a, in.b, depth + 1); break;
    case L_SHL:
      r = times(coefficient(ch, in.a, depth + 1), (Word)((UWord)1 << (in.imm & (f->wordBits - 1))));
      break;
    case L_LEA:
      r = coefficient(ch, in.a, depth + 1);
      if (in.b != NO_OPND) r = plus(r, times(coefficient(ch, in.b, depth + 1), in.scale));
      break;
    default: break;
  }
  if (r.ok) ch->insns.push(d);
  return r;
}

// True when the chain lies in the access's block before it, with no
// definition of the counter from its first instruction on.
bool chainIntact(const Chain& ch, int32_t access) {
  int left = ch.insns.size();
  for (int32_t i = ch.f->insns[access].prev; i != NO_INSN && left > 0; i = ch.f->insns[i].prev) {
    if (ch.f->insns[i].d == ch.iv) return false;
    for (int k = 0; k < ch.insns.size(); k++)
      if (ch.insns[k] == i) left--;
  }
  return left <= 0;
}

// Calls fn(instruction) for every instruction of loop l.
template <typename F>
void eachLoopInsn(Lir* f, int32_t l, F fn) {
  const LLoop& loop = f->loops[l];
  for (int k = 0; k < loop.blocks.size(); k++)
    for (int32_t i = f->blocks[loop.blocks[k]].head; i != NO_INSN; i = f->insns[i].next) fn(i);
}

// The shape of a counter's step: i = i + s, i = s + i or i = i - c.
bool stepShape(const LInsn& in) {
  if (!isVreg(in.d)) return false;
  if (in.op == L_ADD) return in.a == in.d || in.b == in.d;
  return in.op == L_SUB && in.a == in.d && isConst(in.b);
}

// The definitions of v in loop l by the nest (v defined since: two, the
// pointers being set before the loop and stepped in it).
int32_t defsIn(const LoopNest& n, int32_t l, int32_t v) {
  return v >= n.vregs ? 2 : lirNestDefs(n, l, v);
}

// Blocks that hold a counter's step (STEP_BLOCK) or an access by an index
// (ACCESS_BLOCK) when the pass began: the pass looks into no other block. A
// step that is no counter of a loop is none of any loop around it either
// (the loops around hold its other definitions, and what writes its step),
// so it is passed by from then on, and a block without steps left loses
// STEP_BLOCK.
enum : uint8_t { STEP_BLOCK = 1, ACCESS_BLOCK = 2 };

struct PointerScan {
  Vec<uint8_t> kinds;       // by block
  Vec<int32_t> stepsLeft;   // by block: steps not yet passed by
  Vec<uint8_t> passedStep;  // by instruction (those of the pass's start)
};

bool passed(const PointerScan* ps, int32_t i) {
  return i < ps->passedStep.size() && ps->passedStep[i];
}

void passStep(PointerScan* ps, const Lir* f, int32_t i) {
  if (i >= ps->passedStep.size() || ps->passedStep[i]) return;
  ps->passedStep[i] = 1;
  int32_t b = f->insns[i].block;
  if (--ps->stepsLeft[b] == 0) ps->kinds[b] &= (uint8_t)~STEP_BLOCK;
}

// Step i as a counter of loop l, if it is one.
bool counterStep(Lir* f, int32_t l, const LoopNest& n, int32_t i, Vec<Induction>* out) {
  const LInsn& in = f->insns[i];
  if (defsIn(n, l, in.d) != 1) return false;
  if (in.op == L_ADD && in.a == in.d && invariantInNest(n, l, in.b))
    out->push({in.d, i, in.b});
  else if (in.op == L_ADD && in.b == in.d && invariantInNest(n, l, in.a))
    out->push({in.d, i, in.a});
  else if (in.op == L_SUB)
    out->push({in.d, i, lirConst(f, (Word)(0 - (UWord)constValue(f, in.b)))});
  else
    return false;
  return true;
}

// The loop's counters: written once in it, by i = i + s or i = i - c; in
// the order of the loop's blocks.
void inductions(Lir* f, int32_t l, const LoopNest& n, PointerScan* ps, Vec<Induction>* out) {
  out->clear();
  const LLoop& loop = f->loops[l];
  for (int k = 0; k < loop.blocks.size(); k++) {
    if (!(ps->kinds[loop.blocks[k]] & STEP_BLOCK)) continue;
    for (int32_t i = f->blocks[loop.blocks[k]].head; i != NO_INSN; i = f->insns[i].next)
      if (stepShape(f->insns[i]) && !passed(ps, i) && !counterStep(f, l, n, i, out))
        passStep(ps, f, i);
  }
}

// Copies the chain's instructions to the end of preheader p (before its
// jump), the counter and invariants read as they are there; returns the
// copy of v.
int32_t copyChain(Lir* f, const Chain& ch, int32_t v, int32_t p) {
  Vec<int32_t> from, to;
  auto mapped = [&](int32_t o) {
    for (int k = 0; k < from.size(); k++)
      if (from[k] == o) return to[k];
    return o;
  };
  for (int k = 0; k < ch.insns.size(); k++) {
    LInsn copy = f->insns[ch.insns[k]];
    if (mapped(copy.d) != copy.d) continue;  // copied already
    int32_t t = lirNewVreg(f, V_NEW, 0);
    int32_t n = lirNewInsn(f, copy.op, t, mapped(copy.a), mapped(copy.b));
    LInsn& in = f->insns[n];
    in.c = mapped(copy.c);
    in.imm = copy.imm;
    in.scale = copy.scale;
    in.cond = copy.cond;
    moveToEnd(f, n, p);
    from.push(copy.d);
    to.push(t);
  }
  int32_t r = mapped(v);
  return r;
}

// A new value computed in preheader p.
int32_t inPreheader(Lir* f, int32_t p, uint8_t op, int32_t a, int32_t b, uint8_t scale) {
  int32_t n = lirValueInsn(f, op, a, b);
  f->insns[n].scale = scale;
  moveToEnd(f, n, p);
  return f->insns[n].d;
}

// What the pointer is stepped by, A * s * W (made in preheader p when it is
// not a constant); NO_OPND when neither A nor s is a constant.
int32_t pointerStep(Lir* f, Coef a, int32_t step, int32_t p) {
  Word w = f->wordBits / 8;
  if (isConst(step)) {
    Word k = (Word)((UWord)a.c * (UWord)constValue(f, step) * (UWord)w);
    if (a.sym == NO_OPND) return lirConst(f, k);
    return inPreheader(f, p, L_MUL, a.sym, lirConst(f, k), 0);
  }
  if (a.sym != NO_OPND) return NO_OPND;
  return inPreheader(f, p, L_MUL, step, lirConst(f, (Word)((UWord)a.c * (UWord)w)), 0);
}

struct Pointer {
  int32_t base, index, ptr;
};

struct PointerLoop {
  Lir* f;
  const DefUse* du;
  const LoopNest* nest;
  int32_t loop, preheader;
  Vec<Induction> ivs;
  Vec<Pointer> made;
};

// The pointer for base + index * W moving with counter iv, made on first use.
int32_t pointerFor(PointerLoop* pl, const Chain& ch, Coef a, const Induction& iv, int32_t base,
                   int32_t index) {
  Lir* f = pl->f;
  for (int k = 0; k < pl->made.size(); k++)
    if (pl->made[k].base == base && pl->made[k].index == index) return pl->made[k].ptr;
  int32_t step = pointerStep(f, a, iv.step, pl->preheader);
  if (step == NO_OPND) return NO_OPND;
  int32_t x0 = copyChain(f, ch, index, pl->preheader);
  int32_t ptr = inPreheader(f, pl->preheader, L_LEA, base, x0, (uint8_t)(f->wordBits / 8));
  int32_t n = lirNewInsn(f, L_ADD, ptr, ptr, step);
  lirInsertAfter(f, iv.def, n);
  pl->made.push({base, index, ptr});
  return ptr;
}

// A load or store by an index of whole words.
bool isAccess(const Lir* f, const LInsn& in) {
  return (in.op == L_LOAD || in.op == L_STORE) && isVreg(in.b) && in.scale == f->wordBits / 8;
}

// Access i (a load or store by an index) through a pointer, when one fits.
void pointerAccess(PointerLoop* pl, int32_t i) {
  Lir* f = pl->f;
  LInsn in = f->insns[i];
  if (!isAccess(f, in)) return;
  if (in.b >= pl->du->defs.size() || !invariantInNest(*pl->nest, pl->loop, in.a)) return;
  for (int k = 0; k < pl->ivs.size(); k++) {
    Chain ch = {f, pl->du, pl->nest, pl->loop, pl->ivs[k].var, in.block, {}};
    Coef a = coefficient(&ch, in.b, 0);
    int32_t ptr = NO_OPND;
    if (a.ok && a.c != 0 && chainIntact(ch, i)) ptr = pointerFor(pl, ch, a, pl->ivs[k], in.a, in.b);
    if (ptr == NO_OPND) continue;
    f->insns[i].a = ptr;
    f->insns[i].b = NO_OPND;
    return;
  }
}

void pointersOfLoop(Lir* f, int32_t l, const DefUse& du, const LoopNest& n, PointerScan* ps) {
  PointerLoop pl = {f, &du, &n, l, preheaderOf(f, l), {}, {}};
  if (pl.preheader == NO_BLOCK) return;
  inductions(f, l, n, ps, &pl.ivs);
  const LLoop& loop = f->loops[l];
  for (int k = 0; k < loop.blocks.size() && pl.ivs.size() > 0; k++) {
    if (!(ps->kinds[loop.blocks[k]] & ACCESS_BLOCK)) continue;
    for (int32_t i = f->blocks[loop.blocks[k]].head, next; i != NO_INSN; i = next) {
      next = f->insns[i].next;
      pointerAccess(&pl, i);
    }
  }
}

// What each block holds that the pointer pass looks for.
void scanBlocks(const Lir* f, PointerScan* ps) {
  ps->kinds.resize(f->blocks.size(), 0);
  ps->stepsLeft.resize(f->blocks.size(), 0);
  ps->passedStep.resize(f->insns.size(), 0);
  for (int b = 0; b < f->blocks.size(); b++)
    for (int32_t i = f->blocks[b].head; i != NO_INSN; i = f->insns[i].next) {
      if (stepShape(f->insns[i])) {
        ps->kinds[b] |= STEP_BLOCK;
        ps->stepsLeft[b]++;
      }
      if (isAccess(f, f->insns[i])) ps->kinds[b] |= ACCESS_BLOCK;
    }
}

// ---- copies of invariant variables -------------------------------------------

// innermost[l]: no loop lies in loop l.
void innermostLoops(const Lir* f, Vec<uint8_t>* innermost) {
  innermost->resize(f->loops.size(), 1);
  for (int m = 0; m < f->loops.size(); m++)
    if (f->loops[m].parent != NO_LOOP) (*innermost)[f->loops[m].parent] = 0;
}

// Innermost loop l reads variable v (not written in it) from a copy made in
// its preheader p; the copy is a value of its own, which no call in the loop
// keeps out of the registers that calls overwrite.
void copyInvariants(Lir* f, int32_t l, Vec<int32_t>* inside, Vec<int32_t>* copy) {
  int32_t p = preheaderOf(f, l);
  bool calls = false;
  eachLoopInsn(f, l, [&](int32_t i) { calls = calls || lirIsCall(f->insns[i]); });
  if (p == NO_BLOCK || calls) return;
  markWrites(f, l, inside, l);
  eachLoopInsn(f, l, [&](int32_t i) {
    lirEachOperand(f, f->insns[i], [&](int32_t& o) {
      if (!isVreg(o) || f->vregs[o].kind != V_VAR || (*inside)[o] == l) return;
      if ((*copy)[o] == NO_OPND) {
        int32_t n = lirNewInsn(f, L_MOV, lirNewVreg(f, V_NEW, 0), o, NO_OPND);
        moveToEnd(f, n, p);
        (*copy)[o] = f->insns[n].d;
      }
      o = (*copy)[o];
    });
  });
}

}  // namespace

void lirCopyInvariants(Lir* f) {
  bool calls = false;
  lirEachInsn(f, [&](int32_t i) { calls = calls || lirIsCall(f->insns[i]); });
  if (!calls) return;  // without calls, variables may have every register
  Vec<int32_t> inside, copy;
  Vec<uint8_t> innermost;
  int n = f->vregs.size();
  inside.resize(n, -1);
  innermostLoops(f, &innermost);  // the loops around them are passed at once
  for (int l = 0; l < f->loops.size(); l++) {
    if (!innermost[l]) continue;
    copy.resize(0, NO_OPND);
    copy.resize(n, NO_OPND);
    copyInvariants(f, l, &inside, &copy);
  }
}

// The loops are asked about through the nest, and only the blocks that hold
// a counter's step or an access are walked, so that a deep nest is not
// walked instruction by instruction once per loop around each block.
void lirInductionPointers(Lir* f) {
  if (f->loops.size() == 0) return;
  Vec<int32_t> order;
  PointerScan ps;
  DefUse du = {};
  lirDefUse(f, &du);
  const LoopNest& nest = lirNestBuild(f);
  scanBlocks(f, &ps);
  loopsInnermostFirst(f, &order);
  for (int k = 0; k < order.size(); k++) pointersOfLoop(f, order[k], du, nest, &ps);
}

bool lirPreheaders(Lir* f) {
  Vec<int32_t> entering;
  bool added = false;
  for (int l = 0; l < f->loops.size(); l++) {
    if (enteringBlocks(f, l, &entering) == 0 || hasPreheader(f, entering)) continue;
    int32_t h = f->loops[l].header;
    int32_t p = blockBefore(f, h);
    f->blocks[p].fall = h;
    for (int k = 0; k < entering.size(); k++) lirRetarget(f, entering[k], h, p);
    added = true;
  }
  return !added || lirAnalyzeCfg(f);
}

void lirHoist(Lir* f) {
  if (f->loops.size() == 0) return;
  Hoist h = {f, lirNestBuild(f), {}, {}};
  h.moved.resize(f->vregs.size(), -1);
  for (int l = 0; l < f->loops.size(); l++) h.left.push(Vec<int32_t>{});
  Vec<int32_t> order;
  Vec<HoistItem> items;
  loopsInnermostFirst(f, &order);
  for (int k = 0; k < order.size(); k++) hoistLoop(&h, order[k], &items);
}
