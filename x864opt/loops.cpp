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

void retarget(Lir* f, int32_t b, int32_t from, int32_t to) {
  LBlock& blk = f->blocks[b];
  if (blk.tail != NO_INSN) {
    LInsn& t = f->insns[blk.tail];
    if ((t.op == L_JMP || t.op == L_BR || t.op == L_BRTEST) && t.target == from) t.target = to;
  }
  if (blk.fall == from) blk.fall = to;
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

bool invariant(int32_t o, const Vec<int32_t>& inside, int32_t stamp) {
  return o == NO_OPND || isConst(o) || inside[o] != stamp;
}

bool hoistable(Lir* f, const LInsn& in, const Vec<int32_t>& inside, int32_t stamp) {
  if (!hasFlag(in, L_PURE) || !isVreg(in.d) || f->vregs[in.d].kind == V_VAR) return false;
  return invariant(in.a, inside, stamp) && invariant(in.b, inside, stamp) &&
         invariant(in.c, inside, stamp);
}

// Blocks of loop l in reverse postorder, so that a value's definition is
// met before its uses.
void loopOrder(Lir* f, int32_t l, Vec<int32_t>* out) {
  out->clear();
  const LLoop& loop = f->loops[l];
  for (int k = 0; k < loop.blocks.size(); k++) out->push(loop.blocks[k]);
  std::sort(out->data(), out->data() + out->size(),
            [f](int32_t x, int32_t y) { return f->blocks[x].rpo < f->blocks[y].rpo; });
}

void hoistLoop(Lir* f, int32_t l, Vec<int32_t>* inside, int32_t stamp) {
  int32_t p = preheaderOf(f, l);
  if (p == NO_BLOCK) return;
  markWrites(f, l, inside, stamp);
  Vec<int32_t> order;
  loopOrder(f, l, &order);
  for (int k = 0; k < order.size(); k++) {
    for (int32_t i = f->blocks[order[k]].head, next; i != NO_INSN; i = next) {
      next = f->insns[i].next;
      if (!hoistable(f, f->insns[i], *inside, stamp)) continue;
      (*inside)[f->insns[i].d] = -1;
      moveToEnd(f, i, p);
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

struct Chain {
  Lir* f;
  const DefUse* du;
  const Vec<int32_t>* inside;
  int32_t stamp, iv, block;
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
  if (invariant(v, *ch->inside, ch->stamp)) return Coef{true, 0, NO_OPND};
  if (depth > 8 || v >= ch->du->defs.size() || f->vregs[v].kind == V_VAR || ch->du->defs[v] != 1)
    return NOT_AFFINE;
  int32_t d = ch->du->def[v];
  const LInsn in = f->insns[d];
  if (in.block != ch->block) return NOT_AFFINE;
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

// The loop's counters: written once in it, by i = i + s or i = i - c.
// count (by vreg, all 0) counts the loop's definitions and is left all 0.
void inductions(Lir* f, int32_t l, const Vec<int32_t>& inside, int32_t stamp, Vec<int32_t>* count,
                Vec<Induction>* out) {
  out->clear();
  eachLoopInsn(f, l, [&](int32_t i) {
    if (isVreg(f->insns[i].d)) (*count)[f->insns[i].d]++;
  });
  eachLoopInsn(f, l, [&](int32_t i) {
    const LInsn& in = f->insns[i];
    if (!isVreg(in.d) || (*count)[in.d] != 1) return;
    if (in.op == L_ADD && in.a == in.d && invariant(in.b, inside, stamp))
      out->push({in.d, i, in.b});
    else if (in.op == L_ADD && in.b == in.d && invariant(in.a, inside, stamp))
      out->push({in.d, i, in.a});
    else if (in.op == L_SUB && in.a == in.d && isConst(in.b))
      out->push({in.d, i, lirConst(f, (Word)(0 - (UWord)constValue(f, in.b)))});
  });
  eachLoopInsn(f, l, [&](int32_t i) {
    if (isVreg(f->insns[i].d)) (*count)[f->insns[i].d] = 0;
  });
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
  Vec<int32_t>* inside;
  int32_t stamp, preheader;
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
  pl->inside->resize(f->vregs.size(), -1);
  (*pl->inside)[ptr] = pl->stamp;
  pl->made.push({base, index, ptr});
  return ptr;
}

// Access i (a load or store by an index) through a pointer, when one fits.
void pointerAccess(PointerLoop* pl, int32_t i) {
  Lir* f = pl->f;
  LInsn in = f->insns[i];
  if ((in.op != L_LOAD && in.op != L_STORE) || !isVreg(in.b) || in.scale != f->wordBits / 8) return;
  if (in.b >= pl->du->defs.size() || !invariant(in.a, *pl->inside, pl->stamp)) return;
  for (int k = 0; k < pl->ivs.size(); k++) {
    Chain ch = {f, pl->du, pl->inside, pl->stamp, pl->ivs[k].var, in.block, {}};
    Coef a = coefficient(&ch, in.b, 0);
    int32_t ptr = NO_OPND;
    if (a.ok && a.c != 0 && chainIntact(ch, i)) ptr = pointerFor(pl, ch, a, pl->ivs[k], in.a, in.b);
    if (ptr == NO_OPND) continue;
    f->insns[i].a = ptr;
    f->insns[i].b = NO_OPND;
    return;
  }
}

void pointersOfLoop(Lir* f, int32_t l, const DefUse& du, Vec<int32_t>* inside,
                    Vec<int32_t>* count) {
  PointerLoop pl = {f, &du, inside, l, preheaderOf(f, l), {}, {}};
  if (pl.preheader == NO_BLOCK) return;
  markWrites(f, l, inside, l);
  inductions(f, l, *inside, l, count, &pl.ivs);
  const LLoop& loop = f->loops[l];
  for (int k = 0; k < loop.blocks.size() && pl.ivs.size() > 0; k++)
    for (int32_t i = f->blocks[loop.blocks[k]].head, next; i != NO_INSN; i = next) {
      next = f->insns[i].next;
      pointerAccess(&pl, i);
    }
}

// ---- copies of invariant variables -------------------------------------------

bool isInnermost(const Lir* f, int32_t l) {
  for (int m = 0; m < f->loops.size(); m++)
    if (f->loops[m].parent == l) return false;
  return true;
}

// Loop l reads variable v (not written in it) from a copy made in its
// preheader p; the copy is a value of its own, which no call in the loop
// keeps out of the registers that calls overwrite.
void copyInvariants(Lir* f, int32_t l, Vec<int32_t>* inside, Vec<int32_t>* copy) {
  int32_t p = preheaderOf(f, l);
  bool calls = false;
  eachLoopInsn(f, l, [&](int32_t i) { calls = calls || f->insns[i].op == L_CALL; });
  if (p == NO_BLOCK || calls || !isInnermost(f, l)) return;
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
  lirEachInsn(f, [&](int32_t i) { calls = calls || f->insns[i].op == L_CALL; });
  if (!calls) return;  // without calls, variables may have every register
  Vec<int32_t> inside, copy;
  int n = f->vregs.size();
  inside.resize(n, -1);
  for (int l = 0; l < f->loops.size(); l++) {
    copy.resize(0, NO_OPND);
    copy.resize(n, NO_OPND);
    copyInvariants(f, l, &inside, &copy);
  }
}

void lirInductionPointers(Lir* f) {
  Vec<int32_t> order, inside, count;
  DefUse du = {};
  lirDefUse(f, &du);
  inside.resize(f->vregs.size(), -1);
  loopsInnermostFirst(f, &order);
  for (int k = 0; k < order.size(); k++) {
    count.resize(f->vregs.size(), 0);  // grows with the pointers made
    pointersOfLoop(f, order[k], du, &inside, &count);
  }
}

bool lirPreheaders(Lir* f) {
  Vec<int32_t> entering;
  bool added = false;
  for (int l = 0; l < f->loops.size(); l++) {
    if (enteringBlocks(f, l, &entering) == 0 || hasPreheader(f, entering)) continue;
    int32_t h = f->loops[l].header;
    int32_t p = blockBefore(f, h);
    f->blocks[p].fall = h;
    for (int k = 0; k < entering.size(); k++) retarget(f, entering[k], h, p);
    added = true;
  }
  return !added || lirAnalyzeCfg(f);
}

void lirHoist(Lir* f) {
  Vec<int32_t> order, inside;
  inside.resize(f->vregs.size(), -1);
  loopsInnermostFirst(f, &order);
  for (int k = 0; k < order.size(); k++) hoistLoop(f, order[k], &inside, order[k]);
}
