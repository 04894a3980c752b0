// Rewrites of single computations, each exact at the word width W of the
// generated code.
//
// Idioms: scripts written without xor and or write a + b - 2 * (a & b),
// a + b - (a & b) and (a | b) - (a & b); each becomes one instruction in
// any operand order. A remainder by 2^k (or a mask) compared with 0 becomes
// a test of the low bits. The parts must be temporaries read only there, in
// one block, with a and b unchanged in between.
//
// Constants: a product by 2^k is a shift, by -2^k a shift and a negation,
// by 3, 5 or 9 an lea, by 2^k times those an lea and a shift; in 64-bit
// code by 2^k - 1 a shift and a subtraction, by 2^k + 1 a shift and an
// addition; by others an immediate multiply. A quotient by 2^k
// adds 2^k - 1 to a negative dividend (the sign shifted down) and shifts;
// the remainder subtracts the masked sum; by -2^k the quotient is negated
// and the remainder is the same. Other divisors go through multiply-high by
// a magic number (emitted by emit.cpp). Divisors 0 and -1 keep the division
// instruction, whose fault is the run-time error the interpreter reports,
// and so does the most negative word. A sum of an lea's result and a
// constant folds into the lea.
//
// In 64-bit code a constant that no immediate field holds becomes a value
// of its own, loaded once before the loop that needs it (loops.cpp).
#include <initializer_list>
#include <type_traits>

#include "lir.h"

namespace {

bool isTemp(const Lir* f, int32_t v) { return isVreg(v) && f->vregs[v].kind != V_VAR; }

bool sameOperand(const Lir* f, int32_t a, int32_t b) {
  return a == b || (isConst(a) && isConst(b) && constValue(f, a) == constValue(f, b));
}

// The constant fits the word of the generated code (always in 64-bit code).
bool fitsTarget(const Lir* f, Word v) { return f->wordBits == 64 || fitsInt32(v); }

// k when v is 2^k as an unsigned word, else -1.
int log2Exact(UWord v) {
  if (v == 0 || (v & (v - 1)) != 0) return -1;
  int k = 0;
  while (v > 1) {
    v >>= 1;
    k++;
  }
  return k;
}

// The single definition of temporary v in block b, or NO_INSN.
int32_t localDef(const Lir* f, const DefUse& du, int32_t v, int32_t b) {
  if (!isTemp(f, v) || du.defs[v] != 1 || du.uses[v] != 1) return NO_INSN;
  int32_t d = du.def[v];
  return f->insns[d].block == b ? d : NO_INSN;
}

// True when no instruction after `from` and before `to` (same block)
// writes x or y, and `from` precedes `to`.
bool unchangedBetween(const Lir* f, int32_t from, int32_t to, int32_t x, int32_t y) {
  for (int32_t i = f->insns[to].prev; i != NO_INSN; i = f->insns[i].prev) {
    if (i == from) return true;
    int32_t d = f->insns[i].d;
    if (isVreg(d) && (d == x || d == y)) return false;
  }
  return false;
}

// The earlier of two instructions of one block.
int32_t earlier(const Lir* f, int32_t p, int32_t q) {
  for (int32_t i = f->insns[q].prev; i != NO_INSN; i = f->insns[i].prev)
    if (i == p) return p;
  return q;
}

// SUB d = (a + b) - 2 * (a & b) as XOR, (a + b) - (a & b) as OR, and
// (a | b) - (a & b) as XOR.
void xorOr(Lir* f, const DefUse& du, int32_t i) {
  const LInsn& in = f->insns[i];
  int32_t pd = localDef(f, du, in.a, in.block), qd = localDef(f, du, in.b, in.block);
  if (pd == NO_INSN || qd == NO_INSN) return;
  uint8_t sum = f->insns[pd].op;
  if (sum != L_ADD && sum != L_OR) return;
  int32_t x = f->insns[pd].a, y = f->insns[pd].b, andDef = qd;
  uint8_t op = sum == L_OR ? L_XOR : L_OR;
  const LInsn& q = f->insns[qd];
  bool twice = (q.op == L_MUL && isConst(q.b) && constValue(f, q.b) == 2) ||
               (q.op == L_SHL && q.imm == 1) || (q.op == L_ADD && q.a == q.b);
  if (twice && sum == L_OR) return;
  if (twice) {
    andDef = localDef(f, du, q.a, in.block);
    op = L_XOR;
  }
  if (andDef == NO_INSN || f->insns[andDef].op != L_AND) return;
  const LInsn& r = f->insns[andDef];
  bool same = (sameOperand(f, r.a, x) && sameOperand(f, r.b, y)) ||
              (sameOperand(f, r.a, y) && sameOperand(f, r.b, x));
  if (!same || !unchangedBetween(f, earlier(f, pd, andDef), i, x, y)) return;
  LInsn& out = f->insns[i];
  out.op = op;
  out.a = x;
  out.b = y;
}

// if (x % 2^k) or if (x & m), against 0: a test of x's low bits.
void bitTest(Lir* f, const DefUse& du, int32_t i) {
  const LInsn& in = f->insns[i];
  if ((in.cond != CC_E && in.cond != CC_NE) || !isConst(in.b) || constValue(f, in.b) != 0) return;
  int32_t td = localDef(f, du, in.a, in.block);
  if (td == NO_INSN) return;
  const LInsn& t = f->insns[td];
  if (!isConst(t.b) || (t.op != L_MOD && t.op != L_AND)) return;
  Word c = constValue(f, t.b);
  Word mask = c;
  if (t.op == L_MOD) {
    UWord magnitude = c < 0 ? 0 - (UWord)c : (UWord)c;
    int k = log2Exact(magnitude);
    if (k < 1 || !fitsTarget(f, c)) return;
    mask = (Word)(magnitude - 1);
  }
  if (!unchangedBetween(f, td, i, t.a, t.a)) return;
  int32_t x = t.a;
  LInsn& out = f->insns[i];
  out.op = L_BRTEST;
  out.a = x;
  out.b = NO_OPND;
  out.imm = mask;
}

// A new value computed by op from a and b (imm as given) before `at`.
int32_t before(Lir* f, int32_t at, uint8_t op, int32_t a, int32_t b, Word imm) {
  int32_t n = lirValueInsn(f, op, a, b);
  f->insns[n].imm = imm;
  lirInsertBefore(f, at, n);
  return f->insns[n].d;
}

void setOp(Lir* f, int32_t i, uint8_t op, int32_t a, int32_t b, Word imm) {
  LInsn& in = f->insns[i];
  in.op = op;
  in.a = a;
  in.b = b;
  in.imm = imm;
}

// A product by 2^k * (3, 5 or 9) as lea then shift; in 64-bit code also
// by 2^k - 1 and 2^k + 1 as shift then subtract or add, which keep x live
// beside the shifted copy: 32-bit code has too few registers for that to
// beat the one imul. Every form wraps at the word width as imul does.
void reduceMulPair(Lir* f, int32_t i, int32_t x, UWord c) {
  int low = 0;
  while (c > 1 && (c & 1) == 0) {
    c >>= 1;
    low++;
  }
  if (low >= 1 && (c == 3 || c == 5 || c == 9)) {
    int32_t n = lirValueInsn(f, L_LEA, x, x);
    f->insns[n].scale = (uint8_t)(c - 1);
    f->insns[n].imm = 0;
    lirInsertBefore(f, i, n);
    setOp(f, i, L_SHL, f->insns[n].d, NO_OPND, low);
    return;
  }
  if (low != 0 || f->wordBits != 64) return;
  int below = log2Exact(c + 1), above = log2Exact(c - 1);
  if (below >= 2 || above >= 4) {
    int32_t t = before(f, i, L_SHL, x, NO_OPND, below >= 2 ? below : above);
    setOp(f, i, below >= 2 ? L_SUB : L_ADD, t, x, 0);
  }
}

void reduceMul(Lir* f, int32_t i) {
  const LInsn& in = f->insns[i];
  Word c = constValue(f, in.b);
  int32_t x = in.a;
  int k = log2Exact((UWord)c), nk = log2Exact(0 - (UWord)c);
  if (!fitsTarget(f, c)) return;
  if (k >= 1) {
    setOp(f, i, L_SHL, x, NO_OPND, k);
  } else if (nk >= 1) {
    int32_t t = before(f, i, L_SHL, x, NO_OPND, nk);
    setOp(f, i, L_NEG, t, NO_OPND, 0);
  } else if (c == 3 || c == 5 || c == 9) {
    setOp(f, i, L_LEA, x, x, 0);
    f->insns[i].scale = (uint8_t)(c - 1);
  } else {
    reduceMulPair(f, i, x, (UWord)c);
  }
}

// a / 2^k and a % 2^k: bias = (a >> (W - 1)) >>> (W - k) is 2^k - 1 for a
// negative a, else 0.
void reducePowerOfTwo(Lir* f, int32_t i, int k, bool negative) {
  int w = f->wordBits;
  int32_t x = f->insns[i].a;
  int32_t sign = k == 1 ? x : before(f, i, L_SAR, x, NO_OPND, w - 1);
  int32_t bias = before(f, i, L_SHR, sign, NO_OPND, w - k);
  int32_t sum = before(f, i, L_ADD, x, bias, 0);
  if (f->insns[i].op == L_MOD) {
    int32_t low = before(f, i, L_AND, sum, lirConst(f, (Word)(0 - ((UWord)1 << k))), 0);
    setOp(f, i, L_SUB, x, low, 0);
  } else if (negative) {
    int32_t q = before(f, i, L_SAR, sum, NO_OPND, k);
    setOp(f, i, L_NEG, q, NO_OPND, 0);
  } else {
    setOp(f, i, L_SAR, sum, NO_OPND, k);
  }
}

// a / 2^k and a % 2^k for an a that is never negative: a shift, a mask.
void reduceNonNegative(Lir* f, int32_t i, int k, bool negative) {
  int32_t x = f->insns[i].a;
  if (f->insns[i].op == L_MOD) {
    setOp(f, i, L_AND, x, lirConst(f, (Word)(((UWord)1 << k) - 1)), 0);
  } else if (negative) {
    int32_t q = before(f, i, L_SAR, x, NO_OPND, k);
    setOp(f, i, L_NEG, q, NO_OPND, 0);
  } else {
    setOp(f, i, L_SAR, x, NO_OPND, k);
  }
}

void reduceDiv(Lir* f, const LirRanges* rs, int32_t i) {
  const LInsn& in = f->insns[i];
  Word c = constValue(f, in.b);
  int w = f->wordBits;
  if (c == 0 || c == -1 || c == 1 || !fitsTarget(f, c)) return;
  UWord magnitude = c < 0 ? 0 - (UWord)c : (UWord)c;
  int k = log2Exact(magnitude);
  if (k >= w - 1) return;  // the most negative word: the division instruction
  if (k >= 1 && lirNonNegativeAt(rs, i, in.a)) {
    reduceNonNegative(f, i, k, c < 0);
    return;
  }
  if (k >= 1) {
    reducePowerOfTwo(f, i, k, c < 0);
    return;
  }
  setOp(f, i, in.op == L_DIV ? L_DIVM : L_MODM, in.a, NO_OPND, c);
}

// t = lea(...); d = t + c  ->  d = lea(..., disp + c).
void foldIntoLea(Lir* f, const DefUse& du, int32_t i) {
  const LInsn& in = f->insns[i];
  if (!isConst(in.b)) return;
  int32_t td = localDef(f, du, in.a, in.block);
  if (td == NO_INSN || f->insns[td].op != L_LEA) return;
  const LInsn& t = f->insns[td];
  Word disp = (Word)((UWord)t.imm + (UWord)constValue(f, in.b));
  if (!fitsInt32(disp) || !unchangedBetween(f, td, i, t.a, t.b)) return;
  LInsn& out = f->insns[i];
  out.op = L_LEA;
  out.a = t.a;
  out.b = t.b;
  out.scale = t.scale;
  out.imm = disp;
}

// The constant that instruction `in` adds to its first operand (x + c,
// x - c), in *c; false for others.
bool addsConstant(const Lir* f, const LInsn& in, UWord* c) {
  if ((in.op != L_ADD && in.op != L_SUB) || !isConst(in.b)) return false;
  *c = (UWord)constValue(f, in.b);
  if (in.op == L_SUB) *c = 0 - *c;
  return true;
}

// t = x + c1; d = t + c2 (either a sum or a difference), t read only
// here: d = x + (c1 + c2).
void foldConstantSteps(Lir* f, const DefUse& du, int32_t i) {
  UWord c1, c2;
  if (!addsConstant(f, f->insns[i], &c2)) return;
  int32_t td = localDef(f, du, f->insns[i].a, f->insns[i].block);
  if (td == NO_INSN || !addsConstant(f, f->insns[td], &c1)) return;
  int32_t x = f->insns[td].a;
  Word c = (Word)(c1 + c2);
  if (!fitsTarget(f, c) || !unchangedBetween(f, td, i, x, x)) return;
  setOp(f, i, L_ADD, x, lirConst(f, c), 0);
}

// [a + t*s + imm] with t = x + c (or x - c) read only here: [a + x*s +
// imm + c*s], so that the constant goes into the displacement.
void foldIndexOffset(Lir* f, const DefUse& du, int32_t i) {
  const LInsn& in = f->insns[i];
  if ((in.op != L_LOAD && in.op != L_STORE) || in.b == NO_OPND || in.b == in.c) return;
  int32_t td = localDef(f, du, in.b, in.block);
  if (td == NO_INSN) return;
  const LInsn& t = f->insns[td];
  if ((t.op != L_ADD && t.op != L_SUB) || !isConst(t.b) || !isVreg(t.a)) return;
  UWord c = (UWord)constValue(f, t.b);
  if (t.op == L_SUB) c = 0 - c;
  Word disp = (Word)((UWord)in.imm + c * (UWord)in.scale);
  if (!fitsInt32(disp) || !fitsInt32((Word)c) || !unchangedBetween(f, td, i, t.a, t.a)) return;
  LInsn& out = f->insns[i];
  out.b = t.a;
  out.imm = disp;
}

// Constants made values in the block being legalized, for sharing.
struct Made {
  int32_t block;
  Vec<Word> value;
  Vec<int32_t> vreg;
};

// The value holding constant operand o, made before instruction i unless
// the block made it already.
int32_t constantValue(Lir* f, Made* made, int32_t i, int32_t o) {
  int32_t b = f->insns[i].block;
  if (made->block != b) {
    made->block = b;
    made->value.clear();
    made->vreg.clear();
  }
  Word v = constValue(f, o);
  for (int k = 0; k < made->value.size(); k++)
    if (made->value[k] == v) return made->vreg[k];
  made->value.push(v);
  return made->vreg[made->vreg.push(before(f, i, L_MOV, o, NO_OPND, 0))];
}

// 64-bit code: wide immediates, and the constants that stores write, as
// values of their own.
void legalize(Lir* f, Made* made, int32_t i) {
  if (f->wordBits != 64) return;
  const LInsn& in = f->insns[i];
  if (hasFlag(in, L_IMM32) && !in.w32 && isConst(in.b) && !fitsInt32(constValue(f, in.b))) {
    int32_t v = constantValue(f, made, i, in.b);
    f->insns[i].b = v;
  }
  if (f->insns[i].op == L_STORE && isConst(f->insns[i].c)) {
    int32_t v = constantValue(f, made, i, f->insns[i].c);
    f->insns[i].c = v;
  }
}

// The magic number by the method of Granlund and Montgomery as Warren
// gives it: p grows from W - 1 until 2^p / |nc| (nc the largest dividend
// with nc mod d == d - 1) exceeds 2^p mod |d|'s distance to |d|; the magic
// is 2^p / |d| + 1 and the shift p - W. All arithmetic is unsigned at the
// word: U is uint32_t or uint64_t.
template <typename U>
void magicOf(Word d, Word* magic, int* shift) {
  const int bits = (int)sizeof(U) * 8;
  const U top = (U)1 << (bits - 1);
  U ad = d < 0 ? (U)0 - (U)d : (U)d;
  U t = top + (U)((U)d >> (bits - 1));
  U anc = t - 1 - t % ad;
  int p = bits - 1;
  U q1 = top / anc, r1 = top - q1 * anc, q2 = top / ad, r2 = top - q2 * ad, delta;
  do {
    p++;
    q1 *= 2;
    r1 *= 2;
    if (r1 >= anc) q1++, r1 -= anc;
    q2 *= 2;
    r2 *= 2;
    if (r2 >= ad) q2++, r2 -= ad;
    delta = ad - r2;
  } while (q1 < delta || (q1 == delta && r1 == 0));
  U m = q2 + 1;
  if (d < 0) m = (U)0 - m;
  *magic = (Word)(typename std::make_signed<U>::type)m;
  *shift = p - bits;
}

// t = x op y; v = t op' z  ->  v = x op y; v = v op' z, for a variable v and
// a temporary t read only by the next instruction: the result is made in
// v's own register instead of being copied there. Between the two, v holds
// a value the program never gives it: the first is marked partial.
void forwardInto(Lir* f, const DefUse& du, int32_t i) {
  LInsn& in = f->insns[i];
  if (!isVreg(in.d) || f->vregs[in.d].kind != V_VAR || !hasFlag(in, L_IN_PLACE)) return;
  if (hasFlag(in, L_COMM) && !isTemp(f, in.a) && isTemp(f, in.b)) {
    int32_t t = in.a;
    in.a = in.b;
    in.b = t;
  }
  int32_t t = in.a, td = in.prev;
  if (!isTemp(f, t) || td == NO_INSN || f->insns[td].d != t) return;
  if (du.defs[t] != 1 || du.uses[t] != 1 || in.b == in.d || in.c == in.d) return;
  f->insns[td].d = in.d;
  f->insns[td].partial = 1;
  in.a = in.d;
}

// A value read once, by an instruction of its block that computes the next
// value of a chain in place (t2 = t1 + x, t3 = t2 + y, ...): every value of
// the chain becomes the first one, so that one register carries the whole
// chain and the emitter computes each step in it. root[v] is the value
// that v became, NO_OPND for values of other blocks; a chain goes on only
// through values read once, so the first one is never read after a step
// overwrote it. steps[r] counts the steps of r's chain; with `allowed`, only
// the chains that it gives at least two steps are joined (a single step
// gains little and makes a value with two definitions, which the
// allocator cannot hand over in the scratch register when it has no
// register of its own).
void joinChains(Lir* f, const DefUse& du, const Vec<int32_t>& readIn, int32_t b, Vec<int32_t>* root,
                Vec<int32_t>* set, Vec<int32_t>* steps, const Vec<int32_t>* allowed) {
  for (int32_t j = f->blocks[b].head; j != NO_INSN; j = f->insns[j].next) {
    LInsn& in = f->insns[j];
    int32_t chain = NO_OPND;  // the first value of the chain that comes in
    lirEachOperand(f, in, [&](int32_t& o) {
      if (!isVreg(o) || (*root)[o] == NO_OPND) return;
      if (chain == NO_OPND && du.uses[o] == 1 && du.defs[o] == 1 && isTemp(f, o))
        chain = (*root)[o];
      o = (*root)[o];
    });
    if (!isTemp(f, in.d) || du.defs[in.d] != 1) continue;
    (*root)[in.d] = in.d;
    set->push(in.d);
    if (chain == NO_OPND || !hasFlag(in, L_IN_PLACE) || in.a == in.b) continue;
    if (readIn[in.d] != b && readIn[in.d] != NO_BLOCK) continue;  // read in other blocks too
    if (in.b == chain && hasFlag(in, L_COMM)) {
      in.b = in.a;
      in.a = chain;
    }
    if (in.a != chain || (allowed && (*allowed)[chain] < 2)) continue;
    (*steps)[chain]++;
    (*root)[in.d] = chain;
    in.d = chain;
  }
}

// True when instruction i reads or writes memory at [a + b*scale + imm]
// with a and b values.
bool indexedAccess(const LInsn& in) {
  return (in.op == L_LOAD || in.op == L_STORE) && isVreg(in.a) && isVreg(in.b);
}

// Accesses of block b at the same base and index (a, b and scale) with
// neither written in between share one address: t = lea [a + b*scale]
// before the first, and each reads [t + imm], one register for the two.
void shareAddresses(Lir* f, int32_t b) {
  for (int32_t i = f->blocks[b].head; i != NO_INSN; i = f->insns[i].next) {
    if (!indexedAccess(f->insns[i])) continue;
    const int32_t base = f->insns[i].a, index = f->insns[i].b;
    const uint8_t scale = f->insns[i].scale;
    int32_t t = NO_OPND;
    for (int32_t j = f->insns[i].next; j != NO_INSN; j = f->insns[j].next) {
      LInsn& in = f->insns[j];
      if (indexedAccess(in) && in.a == base && in.b == index && in.scale == scale) {
        if (t == NO_OPND) {
          int32_t n = lirNewInsn(f, L_LEA, lirNewVreg(f, V_NEW, 0), base, index);
          f->insns[n].scale = scale;
          lirInsertBefore(f, i, n);
          t = f->insns[n].d;
          f->insns[i].a = t;
          f->insns[i].b = NO_OPND;
        }
        f->insns[j].a = t;
        f->insns[j].b = NO_OPND;
      }
      int32_t d = f->insns[j].d;
      if (isVreg(d) && (d == base || d == index)) break;
    }
  }
}

// The dividends of quotients and remainders by 2^k, whose ranges decide
// their rewrite.
void dividends(Lir* f, Vec<int32_t>* asked) {
  lirEachInsn(f, [&](int32_t i) {
    const LInsn& in = f->insns[i];
    if ((in.op != L_DIV && in.op != L_MOD) || !isConst(in.b) || !isVreg(in.a)) return;
    Word c = constValue(f, in.b);
    if (log2Exact(c < 0 ? 0 - (UWord)c : (UWord)c) >= 1) asked->push(in.a);
  });
}

// ---- 32-bit forms -----------------------------------------------------------------

const Word MASK32 = 0xffffffff;

// True when the low 32 bits of in's result depend on the low halves of its
// operands alone (moves, the ring operations, lea, left shifts by 1 to 31):
// its result masked to 32 bits is its 32-bit form.
bool lowHalfOnly(const LInsn& in) {
  if (!hasFlag(in, L_OP32) || in.w32 || in.op == L_SHR || lirRow(in).shape == SH_DIVIDE)
    return false;
  return in.op != L_SHL || ((in.imm & 63) >= 1 && (in.imm & 63) <= 31);
}

// k when in shifts right (either way) by k from 1 to 31, else 0.
int rightShift(const LInsn& in) {
  if ((in.op != L_SAR && in.op != L_SHR) || in.w32) return 0;
  int k = (int)(in.imm & 63);
  return k <= 31 ? k : 0;
}

// Instruction i computes what instruction `from` does, in the 32-bit form
// of op.
void narrowFrom(Lir* f, int32_t i, int32_t from, uint8_t op) {
  const LInsn src = f->insns[from];
  setOp(f, i, op, src.a, src.b, src.imm);
  f->insns[i].scale = src.scale;
  f->insns[i].w32 = 1;
}

// d = x & c: x & 0xffffffff is the 32-bit form of x's computation (x a
// temporary of the block read only here), or a 32-bit move (a plain one
// when x fits); (x >> k) & (0xffffffff >> k) is the 32-bit shift; a mask
// that keeps every bit x's range can have is a move.
void narrowMask(Lir* f, const DefUse& du, const LirRanges* rs, int32_t i) {
  const LInsn& in = f->insns[i];
  int32_t x = isConst(in.a) ? in.b : in.a, m = isConst(in.a) ? in.a : in.b;
  if (in.op != L_AND || in.w32 || !isConst(m) || !isVreg(x)) return;
  Word c = constValue(f, m);
  int32_t def = localDef(f, du, x, in.block);
  const LInsn* dx = def == NO_INSN ? nullptr : &f->insns[def];
  bool intact = dx && unchangedBetween(f, def, i, dx->a, dx->b);
  int64_t lo, hi;
  if (c == MASK32 && intact && lowHalfOnly(*dx)) {
    narrowFrom(f, i, def, dx->op);
  } else if (c == MASK32) {
    bool fits = lirFits32At(rs, i, x);
    setOp(f, i, L_MOV, x, NO_OPND, 0);
    f->insns[i].w32 = !fits;
  } else if (intact && rightShift(*dx) > 0 && c == (Word)(MASK32 >> rightShift(*dx))) {
    narrowFrom(f, i, def, L_SHR);
  } else if (c >= 0 && lirBoundsAt(rs, i, x, &lo, &hi) && lo >= 0 && (lirOnesUpTo(hi) & ~c) == 0) {
    setOp(f, i, L_MOV, x, NO_OPND, 0);
  }
}

bool fitsAt(const Lir* f, const LirRanges* rs, int32_t i, int32_t o) {
  if (isConst(o)) return constValue(f, o) >= 0 && constValue(f, o) <= MASK32;
  return isVreg(o) && lirFits32At(rs, i, o);
}

// Xor, and, or and right shifts of values that fit 32 bits compute the same
// at 32 bits, in shorter instructions.
void narrowFitting(Lir* f, const LirRanges* rs, int32_t i) {
  LInsn& in = f->insns[i];
  bool bits = in.op == L_XOR || in.op == L_AND || in.op == L_OR;
  if (in.w32 || (!bits && rightShift(in) == 0) || !fitsAt(f, rs, i, in.a)) return;
  if (bits && !fitsAt(f, rs, i, in.b)) return;
  if (!bits) in.op = L_SHR;
  in.w32 = 1;
}

// A division or remainder whose operands both fit 32 bits unsigned is the
// unsigned division of their low halves.
void narrowDivide(Lir* f, const LirRanges* rs, int32_t i) {
  LInsn& in = f->insns[i];
  if (lirRow(in).shape != SH_DIVIDE || in.w32) return;
  in.w32 = fitsAt(f, rs, i, in.a) && fitsAt(f, rs, i, in.b);
}

// The operands whose ranges the 32-bit rewrites ask for: in loops only,
// where the shorter forms are run often enough to count. The analysis costs
// blocks times asked variables, and a long straight script would ask for
// nearly every variable it masks.
void narrowCandidates(Lir* f, Vec<int32_t>* asked) {
  lirEachInsn(f, [&](int32_t i) {
    const LInsn& in = f->insns[i];
    if (f->blocks[in.block].depth == 0) return;
    bool bits = in.op == L_AND || in.op == L_OR || in.op == L_XOR;
    if (!bits && rightShift(in) == 0 && lirRow(in).shape != SH_DIVIDE) return;
    for (int32_t o : {in.a, in.b})
      if (isVreg(o)) asked->push(o);
  });
}

}  // namespace

void lirNarrow(Lir* f) {
  if (f->wordBits != 64) return;
  Vec<int32_t> asked;
  narrowCandidates(f, &asked);
  LirRanges* rs = lirRangesMake(f, asked);
  DefUse du = {};
  lirDefUse(f, &du);
  lirEachInsn(f, [&](int32_t i) { narrowMask(f, du, rs, i); });
  lirEachInsn(f, [&](int32_t i) { narrowFitting(f, rs, i); });
  lirEachInsn(f, [&](int32_t i) { narrowDivide(f, rs, i); });
  lirRangesFree(rs);
}

void lirShareAddresses(Lir* f) {
  if (f->mode != 1) return;  // 64-bit code has the registers to address from base and index
  for (int k = 0; k < f->layout.size(); k++)
    if (blockReachable(f, f->layout[k])) shareAddresses(f, f->layout[k]);
}

void lirJoinChains(Lir* f) {
  DefUse du = {};
  lirDefUse(f, &du);
  Vec<int32_t> root, set, readIn;  // readIn: the one block that reads v, -2 for several
  Vec<int32_t> steps, counted;
  Vec<LInsn> saved;
  Vec<int32_t> savedArgs;  // the count pass renames call arguments too
  root.resize(f->vregs.size(), NO_OPND);
  readIn.resize(f->vregs.size(), NO_BLOCK);
  steps.resize(f->vregs.size(), 0);
  counted.resize(f->vregs.size(), 0);
  saved.resize(f->insns.size(), LInsn{});
  memcpy(saved.data(), f->insns.data(), sizeof(LInsn) * (size_t)f->insns.size());
  savedArgs.resize(f->args.size(), 0);
  if (f->args.size() > 0)
    memcpy(savedArgs.data(), f->args.data(), sizeof(int32_t) * (size_t)f->args.size());
  lirEachInsn(f, [&](int32_t i) {
    int32_t b = f->insns[i].block;
    lirEachRead(f, f->insns[i],
                [&](int32_t v) { readIn[v] = readIn[v] == NO_BLOCK || readIn[v] == b ? b : -2; });
  });
  for (int pass = 0; pass < 2; pass++) {  // count the steps, then join
    for (int k = 0; k < f->layout.size(); k++) {
      if (!blockReachable(f, f->layout[k])) continue;
      joinChains(f, du, readIn, f->layout[k], &root, &set, pass == 0 ? &counted : &steps,
                 pass == 0 ? nullptr : &counted);
      for (int j = 0; j < set.size(); j++) root[set[j]] = NO_OPND;  // values of this block only
      set.clear();
    }
    if (pass > 0) continue;
    memcpy(f->insns.data(), saved.data(), sizeof(LInsn) * (size_t)f->insns.size());
    if (f->args.size() > 0)
      memcpy(f->args.data(), savedArgs.data(), sizeof(int32_t) * (size_t)f->args.size());
  }
}

void lirDivMagic(Word d, int bits, Word* magic, int* shift) {
  if (bits == 32)
    magicOf<uint32_t>(d, magic, shift);
  else
    magicOf<uint64_t>(d, magic, shift);
}

void lirIdioms(Lir* f) {
  DefUse du = {};
  lirDefUse(f, &du);
  lirEachInsn(f, [&](int32_t i) {
    uint8_t op = f->insns[i].op;
    if (op == L_SUB) xorOr(f, du, i);
    if (op == L_BR) bitTest(f, du, i);
  });
}

void lirStrengthReduce(Lir* f) {
  Vec<int32_t> asked;
  dividends(f, &asked);
  LirRanges* rs = lirRangesMake(f, asked);
  lirEachInsn(f, [&](int32_t i) {
    const LInsn& in = f->insns[i];
    if (!isConst(in.b)) return;
    if (in.op == L_MUL)
      reduceMul(f, i);
    else if (in.op == L_DIV || in.op == L_MOD)
      reduceDiv(f, rs, i);
  });
  lirRangesFree(rs);
  DefUse du = {};
  lirDefUse(f, &du);
  lirEachInsn(f, [&](int32_t i) {
    foldConstantSteps(f, du, i);
    if (f->insns[i].op == L_ADD)
      foldIntoLea(f, du, i);
    else
      foldIndexOffset(f, du, i);
  });
}

void lirLegalize(Lir* f) {
  Made made = {NO_BLOCK, {}, {}};
  lirEachInsn(f, [&](int32_t i) { legalize(f, &made, i); });
}

void lirForwardResults(Lir* f) {
  DefUse du = {};
  lirDefUse(f, &du);
  lirEachInsn(f, [&](int32_t i) { forwardInto(f, du, i); });
}
