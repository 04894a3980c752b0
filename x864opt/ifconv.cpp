// If-conversion: small if statements in loops without branches.
//
// A branch whose outcome follows the data (a counter incremented when a
// random point falls inside a circle, x = 3x + 1 or x / 2 by x's parity)
// is mispredicted about half the time. When each arm of the if is a few
// computations that cannot fault or have effects, ending in one assignment
// to a variable, both arms are computed before the test, into temporaries,
// and the variable takes its value by a conditional move:
//
//   if (a cond b) skip;  v = e;              ->  t = e; v = !cond ? t : v
//   if (a cond b) else;  v = e1; .. else: v = e2  ->  t1 = e1; t2 = e2;
//                                                  v = t1; v = cond ? t2 : v
//
// A bit test's condition is first made a value (t = x & mask) and compared
// with 0. Only blocks in loops are converted, where the branch would run
// often; the arms must have no block but the test's own before them, and
// join where the test's other edge goes.
#include "lir.h"

namespace {

enum { MAX_ARM = 4 };

// The instructions of arm block b before its jump, in *insns; the variable
// its last one writes in *v. False unless the arm has only pure local
// computations and that one final assignment to a variable.
bool armOf(Lir* f, const DefUse& du, int32_t b, Vec<int32_t>* insns, int32_t* v) {
  insns->clear();
  for (int32_t i = f->blocks[b].head; i != NO_INSN; i = f->insns[i].next) {
    const LInsn& in = f->insns[i];
    if (in.op == L_JMP) break;
    if (!hasFlag(in, L_PURE) || !isVreg(in.d) || in.op == L_CMOV) return false;
    insns->push(i);
  }
  if (insns->size() == 0 || insns->size() > MAX_ARM) return false;
  for (int k = 0; k < insns->size(); k++) {
    int32_t d = f->insns[(*insns)[k]].d;
    bool last = k == insns->size() - 1;
    if (last != (f->vregs[d].kind == V_VAR)) return false;  // temporaries, then the variable
    if (!last && du.defs[d] != 1) return false;
  }
  *v = f->insns[(*insns)[insns->size() - 1]].d;
  return true;
}

// Where block b goes when it is left: its jump's target or its fall.
int32_t exitOf(Lir* f, int32_t b) {
  int32_t t = f->blocks[b].tail;
  if (t != NO_INSN && f->insns[t].op == L_JMP) return f->insns[t].target;
  if (t != NO_INSN && hasFlag(f->insns[t], L_TERM)) return NO_BLOCK;
  return f->blocks[b].fall;
}

int predCount(const Lir* f, int32_t b) { return f->predStart[b + 1] - f->predStart[b]; }

// Moves the arm's instructions before instruction `at`, its variable's
// assignment writing a new temporary instead; returns that temporary.
int32_t hoistArm(Lir* f, const Vec<int32_t>& insns, int32_t at) {
  int32_t t = lirNewVreg(f, V_NEW, 0);
  for (int k = 0; k < insns.size(); k++) {
    lirUnlink(f, insns[k]);
    lirInsertBefore(f, at, insns[k]);
  }
  f->insns[insns[insns.size() - 1]].d = t;
  return t;
}

int32_t newInsn(Lir* f, int32_t at, uint8_t op, int32_t d, int32_t a, int32_t b) {
  int32_t n = lirNewInsn(f, op, d, a, b);
  lirInsertBefore(f, at, n);
  return n;
}

// Branch br of block a becomes v = (cond) ? value : v, cond as the branch
// tests it (negated when value is what the fall-through arm computed); a
// compare operand that is v itself is read before v changes.
void conditionalMove(Lir* f, int32_t br, int32_t v, int32_t value, bool negate) {
  LInsn b = f->insns[br];
  int32_t x = b.a, y = b.b;
  if (b.op == L_BRTEST) {
    x = lirNewVreg(f, V_NEW, 0);
    newInsn(f, br, L_AND, x, b.a, lirConst(f, b.imm));
    y = lirConst(f, 0);
  }
  int32_t* operands[] = {&x, &y};
  for (int32_t* o : operands)
    if (*o == v) {
      int32_t c = lirNewVreg(f, V_NEW, 0);
      newInsn(f, br, L_MOV, c, v, NO_OPND);
      *o = c;
    }
  int32_t m = newInsn(f, br, L_CMOV, v, x, y);
  f->insns[m].c = value;
  f->insns[m].cond = negate ? condNegate(b.cond) : b.cond;
}

// Block a ends in branch br: converts the if it tests when it fits.
bool convert(Lir* f, const DefUse& du, int32_t a, int32_t br) {
  int32_t taken = f->insns[br].target, fall = f->blocks[a].fall;
  if (taken == fall || predCount(f, fall) != 1) return false;
  Vec<int32_t> then, other;
  int32_t v = NO_OPND, w = NO_OPND;
  bool ok = armOf(f, du, fall, &then, &v);
  if (ok && exitOf(f, fall) == taken) {  // if (cond) skip; v = e; skip:
    conditionalMove(f, br, v, hoistArm(f, then, br), true);
  } else if (ok && predCount(f, taken) == 1 && exitOf(f, fall) == exitOf(f, taken) &&
             exitOf(f, fall) != NO_BLOCK && armOf(f, du, taken, &other, &w) && v == w) {
    int32_t t1 = hoistArm(f, then, br), t2 = hoistArm(f, other, br);
    conditionalMove(f, br, v, t2, false);
    newInsn(f, f->insns[br].prev, L_MOV, v, t1, NO_OPND);  // before the move
    f->blocks[a].fall = exitOf(f, taken);
  } else {
    ok = false;
  }
  if (ok) {
    if (f->blocks[a].fall == fall) f->blocks[a].fall = taken;
    lirUnlink(f, br);
  }
  return ok;
}

}  // namespace

bool lirIfConvert(Lir* f) {
  DefUse du = {};
  lirDefUse(f, &du);
  bool changed = false;
  for (int k = 0; k < f->layout.size(); k++) {
    int32_t a = f->layout[k];
    const LBlock& blk = f->blocks[a];
    if (blk.rpo < 0 || blk.depth == 0 || blk.tail == NO_INSN) continue;
    uint8_t op = f->insns[blk.tail].op;
    if ((op == L_BR || op == L_BRTEST) && convert(f, du, a, blk.tail)) changed = true;
  }
  return !changed || lirAnalyzeCfg(f);
}
