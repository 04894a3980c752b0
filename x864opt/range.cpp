// Value ranges: bounds that hold where an instruction reads a value, for
// the rewrites that need a dividend never to be negative
// (lirNonNegativeAt), so that a quotient or remainder by 2^k is a shift or
// a mask instead of the signed sequence, and for those that need a value
// to fit 32 bits unsigned (lirFits32At) or a mask to keep every bit it can
// have (lirBoundsAt), so that 64-bit code uses 32-bit operations.
//
// The variables (several definitions each) get a range per block entry,
// solved forwards over the block graph: a block's entry joins what its
// predecessors' ends hold, each narrowed by the outcome of the branch on
// that edge when it compares a variable with a constant (x < 256 taken,
// x >= 256 not taken); an edge whose narrowing leaves a variable no value
// cannot be taken and adds nothing. A variable that the program reads
// before it writes it (its cell's value) is unbounded at the entry. The
// other values have one definition each and one range, the union of what
// their definition computed in every visit. Arithmetic is at the word width
// of the generated code: a bound that would wrap makes the range unbounded.
// A range that keeps growing has its moving bound pushed out after
// WIDEN_AFTER changes to the next constant that a branch compares with (or
// one beside it), or to the end of the word, so the iteration ends; programs whose table of
// block-entry ranges would exceed MAX_CELLS get no ranges at all.
#include <algorithm>

#include "lir.h"

namespace {

enum { WIDEN_AFTER = 4, MAX_CELLS = 1 << 22 };

struct Range {
  int64_t lo, hi;  // lo > hi: no value seen yet
};

const Range EMPTY = {1, 0};

struct Ranges {
  Lir* f;
  int64_t min, max;   // of the word
  Vec<int32_t> slot;  // by vreg: index among the variables, -1 for other values
  int vars;
  Vec<Range> in;  // by block * vars: at the block's entry
  Vec<uint8_t> grewIn;
  Vec<Range> value;  // by vreg, for the values that are not variables
  Vec<uint8_t> grew;
  Vec<int64_t> marks;  // the constants branches compare with, and beside them, in order
  bool none;           // too large: nothing is known
};

bool isEmpty(Range r) { return r.lo > r.hi; }
Range top(const Ranges* rs) { return Range{rs->min, rs->max}; }
Range constant(int64_t c) { return Range{c, c}; }

Range join(Range a, Range b) {
  if (isEmpty(a)) return b;
  if (isEmpty(b)) return a;
  return Range{a.lo < b.lo ? a.lo : b.lo, a.hi > b.hi ? a.hi : b.hi};
}

Range meet(Range a, Range b) { return Range{a.lo > b.lo ? a.lo : b.lo, a.hi < b.hi ? a.hi : b.hi}; }

bool same(Range a, Range b) { return a.lo == b.lo && a.hi == b.hi; }

// [lo, hi] when both fit the word, else unbounded.
Range bounded(const Ranges* rs, bool ok, int64_t lo, int64_t hi) {
  if (!ok || lo < rs->min || hi > rs->max || lo > hi) return top(rs);
  return Range{lo, hi};
}

Range add(const Ranges* rs, Range a, Range b) {
  int64_t lo = 0, hi = 0;
  bool ok = !__builtin_add_overflow(a.lo, b.lo, &lo) && !__builtin_add_overflow(a.hi, b.hi, &hi);
  return bounded(rs, ok, lo, hi);
}

// The most negative word has no negation: its range stays unbounded, and
// nothing is negated that would overflow.
Range negate(const Ranges* rs, Range a) {
  if (a.lo <= rs->min) return top(rs);
  return bounded(rs, true, -a.hi, -a.lo);
}

Range multiply(const Ranges* rs, Range a, Range b) {
  int64_t p[4] = {0, 0, 0, 0};
  bool ok =
      !__builtin_mul_overflow(a.lo, b.lo, &p[0]) && !__builtin_mul_overflow(a.lo, b.hi, &p[1]) &&
      !__builtin_mul_overflow(a.hi, b.lo, &p[2]) && !__builtin_mul_overflow(a.hi, b.hi, &p[3]);
  if (!ok) return top(rs);
  Range r = constant(p[0]);
  for (int k = 1; k < 4; k++) r = join(r, constant(p[k]));
  return bounded(rs, true, r.lo, r.hi);
}

// Quotient or remainder by a constant c.
Range byConstant(const Ranges* rs, uint8_t op, Range a, int64_t c) {
  if (c <= 0) return top(rs);
  if (op == L_DIV || op == L_DIVM) return Range{a.lo / c, a.hi / c};
  if (a.lo >= 0) return Range{0, a.hi < c - 1 ? a.hi : c - 1};
  return Range{-(c - 1), c - 1};
}

// Quotient or remainder of a by b, both never negative: the quotient is at
// most a, the remainder below b and at most a (a divisor of 0 faults and
// gives no result).
Range byValue(const Ranges* rs, uint8_t op, Range a, Range b) {
  if (a.lo < 0 || b.lo < 0) return top(rs);
  if (op == L_DIV) return Range{0, a.hi};
  return Range{0, std::min(a.hi, std::max(b.hi - 1, (int64_t)0))};
}

// A mask keeps a value within [0, m] once one side is never negative.
Range andRange(const Ranges* rs, Range a, Range b) {
  if (a.lo >= 0 && b.lo >= 0) return Range{0, a.hi < b.hi ? a.hi : b.hi};
  if (a.lo >= 0) return Range{0, a.hi};
  if (b.lo >= 0) return Range{0, b.hi};
  return top(rs);
}

// Xor and or of values that are never negative stay below the next power
// of two of the larger; or is at least the larger lower bound.
Range bitsRange(const Ranges* rs, uint8_t op, Range a, Range b) {
  if (a.lo < 0 || b.lo < 0) return top(rs);
  int64_t hi = lirOnesUpTo(a.hi > b.hi ? a.hi : b.hi);
  return Range{op == L_OR ? (a.lo > b.lo ? a.lo : b.lo) : 0, hi};
}

Range shiftRange(const Ranges* rs, uint8_t op, Range a, int k) {
  if (k <= 0) return a;
  if (op == L_SAR) return Range{a.lo >> k, a.hi >> k};
  if (op == L_SHR) {
    if (a.lo >= 0) return Range{a.lo >> k, a.hi >> k};
    return Range{0, (int64_t)(((uint64_t)rs->max * 2 + 1) >> k)};
  }
  if (k >= 63) return top(rs);
  return multiply(rs, a, constant((int64_t)1 << k));
}

// The range of operand o with the variables as in `state`.
Range operandIn(const Ranges* rs, const Range* state, int32_t o) {
  if (o == NO_OPND) return top(rs);
  if (isConst(o)) {
    int64_t c = (int64_t)constValue(rs->f, o);
    return c < rs->min || c > rs->max ? top(rs) : constant(c);
  }
  if (o >= rs->slot.size()) return top(rs);  // made after the ranges
  int32_t k = rs->slot[o];
  return k >= 0 ? state[k] : rs->value[o];
}

template <typename At>
Range resultFrom(const Ranges* rs, const LInsn& in, At at) {
  int k = (int)(in.imm & (rs->f->wordBits - 1));
  switch (in.op) {
    case L_MOV: return at(in.a);
    case L_ADD: return add(rs, at(in.a), at(in.b));
    case L_SUB: return add(rs, at(in.a), negate(rs, at(in.b)));
    case L_MUL: return multiply(rs, at(in.a), at(in.b));
    case L_NEG: return negate(rs, at(in.a));
    case L_AND: return andRange(rs, at(in.a), at(in.b));
    case L_OR:
    case L_XOR: return bitsRange(rs, in.op, at(in.a), at(in.b));
    case L_SHL:
    case L_SAR:
    case L_SHR: return shiftRange(rs, in.op, at(in.a), k);
    case L_DIVM:
    case L_MODM: return byConstant(rs, in.op, at(in.a), in.imm);
    case L_DIV:
    case L_MOD:
      return isConst(in.b) ? byConstant(rs, in.op, at(in.a), constValue(rs->f, in.b))
                           : byValue(rs, in.op, at(in.a), at(in.b));
    case L_LEA: {
      Range r = in.a == NO_OPND ? constant(0) : at(in.a);
      if (in.b != NO_OPND) r = add(rs, r, multiply(rs, at(in.b), constant(in.scale)));
      return add(rs, r, constant(in.imm));
    }
    case L_SETCC: return Range{0, 1};
    default: return top(rs);
  }
}

const int64_t LOW32 = 0xffffffffLL;

bool fits32(Range r) { return r.lo >= 0 && r.hi <= LOW32; }

// A 32-bit form's result (LInsn::w32) from the word result r: the low
// halves of the operands make the low half of the word result, which is r
// itself when r fits 32 bits; the right shift, which moves the low half of
// a, is a's shift when a fits.
Range low32(const LInsn& in, Range a, Range r) {
  if (in.op == L_SHR) return fits32(a) ? r : Range{0, LOW32 >> (in.imm & 31)};
  return fits32(r) ? r : Range{0, LOW32};
}

// The range of instruction in's result; empty while an operand has no
// value seen yet.
Range resultOf(const Ranges* rs, const Range* state, const LInsn& in) {
  if (in.op == L_CMOV) return join(operandIn(rs, state, in.c), operandIn(rs, state, in.d));
  bool unknown = false;
  auto at = [&](int32_t o) {
    Range v = operandIn(rs, state, o);
    if (isEmpty(v)) unknown = true;
    return isEmpty(v) ? top(rs) : v;
  };
  Range r = resultFrom(rs, in, at);
  if (in.w32) r = low32(in, at(in.a), r);
  return unknown ? EMPTY : r;
}

// now (which holds old) with its moving bounds pushed out to the next mark.
Range widen(const Ranges* rs, Range old, Range now) {
  if (isEmpty(old)) return now;
  if (now.hi > old.hi) {
    int64_t hi = rs->max;
    for (int k = 0; k < rs->marks.size(); k++)
      if (rs->marks[k] >= now.hi) {
        hi = rs->marks[k];
        break;
      }
    now.hi = hi;
  }
  if (now.lo < old.lo) {
    int64_t lo = rs->min;
    for (int k = rs->marks.size() - 1; k >= 0; k--)
      if (rs->marks[k] <= now.lo) {
        lo = rs->marks[k];
        break;
      }
    now.lo = lo;
  }
  return now;
}

// Instruction i's effect on state, and when `record` on the range of a
// value that is not a variable; true when that range grew.
bool step(Ranges* rs, Range* state, int32_t i, bool record) {
  const LInsn& in = rs->f->insns[i];
  if (!isVreg(in.d) || !hasFlag(in, L_DEST) || in.d >= rs->slot.size()) return false;
  Range r = resultOf(rs, state, in);
  int32_t k = rs->slot[in.d];
  if (k >= 0) {
    state[k] = r;
    return false;
  }
  if (!record) return false;
  Range now = join(rs->value[in.d], r);
  if (same(now, rs->value[in.d])) return false;
  if (++rs->grew[in.d] > WIDEN_AFTER) now = widen(rs, rs->value[in.d], now);
  rs->value[in.d] = now;
  return true;
}

// The range that `x cond c` (signed) proves for x; false for none.
bool condRange(const Ranges* rs, uint8_t cc, int64_t c, Range* r) {
  switch (cc) {
    case CC_L:  // nothing is below the word's minimum (and c - 1 would overflow)
      if (c <= rs->min) return false;
      *r = Range{rs->min, c - 1};
      return true;
    case CC_LE: *r = Range{rs->min, c}; return true;
    case CC_G:  // nothing is above the word's maximum (and c + 1 would overflow)
      if (c >= rs->max) return false;
      *r = Range{c + 1, rs->max};
      return true;
    case CC_GE: *r = Range{c, rs->max}; return true;
    case CC_E: *r = Range{c, c}; return true;
    default: return false;
  }
}

// Narrows state by the branch that ends block b on the edge to s; false
// when the edge cannot be taken.
bool narrow(const Ranges* rs, int32_t b, int32_t s, Range* state) {
  const Lir* f = rs->f;
  int32_t t = f->blocks[b].tail;
  if (t == NO_INSN || f->insns[t].op != L_BR) return true;
  const LInsn& br = f->insns[t];
  if (br.target == f->blocks[b].fall) return true;
  uint8_t cc = br.target == s ? br.cond : condNegate(br.cond);
  int32_t x = br.a, c = br.b;
  if (isConst(x) && isVreg(c)) {
    x = br.b;
    c = br.a;
    cc = condSwap(cc);
  }
  Range r;
  if (!isVreg(x) || rs->slot[x] < 0 || !isConst(c)) return true;
  if (!condRange(rs, cc, constValue(f, c), &r)) return true;
  Range& v = state[rs->slot[x]];
  v = meet(v, r);
  return !isEmpty(v);
}

// Joins an edge's state into block s's entry; true when it grew.
bool joinInto(Ranges* rs, int32_t s, const Range* state) {
  bool changed = false;
  for (int k = 0; k < rs->vars; k++) {
    Range& cur = rs->in[s * rs->vars + k];
    Range now = join(cur, state[k]);
    if (same(now, cur)) continue;
    if (++rs->grewIn[s * rs->vars + k] > WIDEN_AFTER) now = widen(rs, cur, now);
    cur = now;
    changed = true;
  }
  return changed;
}

bool liveAtEntry(const Lir* f, int32_t v) {
  int32_t g = v < f->globalIndex.size() ? f->globalIndex[v] : -1;
  return g >= 0 && f->liveIn.size() > 0 && ((f->liveIn[g >> 6] >> (g & 63)) & 1);
}

// The values that the ranges of `asked` depend on: their definitions'
// operands, and theirs, over all definitions.
void dependencies(Lir* f, const Vec<int32_t>& asked, Vec<uint8_t>* needed) {
  Vec<int32_t> work, defStart, defs;
  int n = f->vregs.size();
  Vec<int32_t> fill;
  auto definitions = [&](auto emit) {
    lirEachInsn(f, [&](int32_t i) {
      if (isVreg(f->insns[i].d)) emit(f->insns[i].d, i);
    });
  };
  lirGroup(n, definitions, &defStart, &defs, &fill);
  needed->resize(n, 0);
  for (int k = 0; k < asked.size(); k++) work.push(asked[k]);
  while (work.size() > 0) {
    int32_t v = work.pop();
    if ((*needed)[v]) continue;
    (*needed)[v] = 1;
    for (int k = defStart[v]; k < defStart[v + 1]; k++)
      lirEachRead(
          f, f->insns[defs[k]],
          [&](int32_t o) {
            if (!(*needed)[o]) work.push(o);
          },
          ~(unsigned)RD_WRITTEN);
  }
}

// Variables get a range per block only when an asked range depends on
// them; the others are unbounded, so that a program with many variables
// and few questions is analysed in little time.
void setUp(Ranges* rs, const Vec<int32_t>& asked) {
  Lir* f = rs->f;
  Vec<uint8_t> needed;
  dependencies(f, asked, &needed);
  rs->slot.resize(f->vregs.size(), -1);
  for (int v = 0; v < f->vregs.size(); v++)
    if (f->vregs[v].kind == V_VAR && needed[v]) rs->slot[v] = rs->vars++;
  int64_t cells = (int64_t)f->blocks.size() * (rs->vars > 0 ? rs->vars : 1);
  rs->none = cells > MAX_CELLS || asked.size() == 0;
  if (rs->none) return;
  rs->in.resize((int)cells, EMPTY);
  rs->grewIn.resize((int)cells, 0);
  rs->value.resize(f->vregs.size(), EMPTY);
  rs->grew.resize(f->vregs.size(), 0);
  for (int v = 0; v < f->vregs.size(); v++)
    if (f->vregs[v].kind == V_VAR && rs->slot[v] < 0) rs->value[v] = top(rs);
  for (int v = 0; v < f->vregs.size(); v++)
    if (rs->slot[v] >= 0 && liveAtEntry(f, v)) rs->in[rs->slot[v]] = top(rs);
  for (int k = 0; k < f->fnEntry.size(); k++) {  // a function may be called with any values
    int32_t b = f->fnEntry[k];
    if (b == NO_BLOCK) continue;
    for (int s = 0; s < rs->vars; s++) rs->in[b * rs->vars + s] = top(rs);
  }
  lirEachInsn(f, [&](int32_t i) {  // what a call writes is unbounded
    const LInsn& in = f->insns[i];
    bool unknown = lirIsCall(in) || in.op == L_PARAM || in.op == L_CLOBBER;
    if (unknown && isVreg(in.d) && rs->slot[in.d] < 0) rs->value[in.d] = top(rs);
    if (in.op != L_BR) return;
    for (int32_t o : {in.a, in.b}) {
      if (!isConst(o)) continue;
      int64_t c = (int64_t)constValue(f, o);
      if (c < rs->min || c > rs->max) continue;
      rs->marks.push(c);
      if (c > rs->min) rs->marks.push(c - 1);
      if (c < rs->max) rs->marks.push(c + 1);
    }
  });
  std::sort(rs->marks.data(), rs->marks.data() + rs->marks.size());
}

// Visits block b with its entry state; true when a value's range grew (the
// values that are not variables are read everywhere: every block is
// visited again).
bool visit(Ranges* rs, int32_t b, Range* state, Vec<int32_t>* work, Vec<uint8_t>* queued) {
  Lir* f = rs->f;
  for (int k = 0; k < rs->vars; k++) state[k] = rs->in[b * rs->vars + k];
  bool grew = false;
  for (int32_t i = f->blocks[b].head; i != NO_INSN; i = f->insns[i].next)
    grew = step(rs, state, i, true) || grew;
  int32_t succ[2];
  int n = lirSuccessors(f, b, succ);
  Vec<Range> edge;
  edge.resize(rs->vars, EMPTY);
  for (int j = 0; j < n; j++) {
    for (int k = 0; k < rs->vars; k++) edge[k] = state[k];
    if (!narrow(rs, b, succ[j], edge.data()) || !joinInto(rs, succ[j], edge.data())) continue;
    if (!(*queued)[succ[j]]) {
      (*queued)[succ[j]] = 1;
      work->push(succ[j]);
    }
  }
  return grew;
}

void solve(Ranges* rs) {
  Lir* f = rs->f;
  Vec<int32_t> work;
  Vec<uint8_t> queued;
  Vec<Range> state;
  state.resize(rs->vars > 0 ? rs->vars : 1, EMPTY);
  queued.resize(f->blocks.size(), 0);
  for (bool again = true; again;) {
    again = false;
    for (int k = f->layout.size() - 1; k >= 0; k--)  // every reachable block once more
      if (blockReachable(f, f->layout[k])) {
        queued[f->layout[k]] = 1;
        work.push(f->layout[k]);
      }
    while (work.size() > 0) {
      int32_t b = work.pop();
      queued[b] = 0;
      if (visit(rs, b, state.data(), &work, &queued)) again = true;
    }
  }
}

}  // namespace

struct LirRanges : Ranges {};

LirRanges* lirRangesMake(Lir* f, const Vec<int32_t>& asked) {
  LirRanges* rs = new (aMalloc(sizeof(LirRanges))) LirRanges{};
  rs->f = f;
  rs->max = f->wordBits == 64 ? INT64_MAX : INT32_MAX;
  rs->min = f->wordBits == 64 ? INT64_MIN : INT32_MIN;
  setUp(rs, asked);
  if (!rs->none) solve(rs);
  return rs;
}

bool lirBoundsAt(const LirRanges* rs, int32_t insn, int32_t o, int64_t* lo, int64_t* hi) {
  if (rs->none || o == NO_OPND) return false;
  Range r;
  if (isVreg(o) && o < rs->slot.size() && rs->slot[o] >= 0) {  // the variable's state up to insn
    const Lir* f = rs->f;
    int32_t b = f->insns[insn].block;
    Vec<Range> state;
    state.resize(rs->vars, EMPTY);
    for (int k = 0; k < rs->vars; k++) state[k] = rs->in[b * rs->vars + k];
    for (int32_t i = f->blocks[b].head; i != insn && i != NO_INSN; i = f->insns[i].next)
      step(const_cast<LirRanges*>(rs), state.data(), i, false);
    r = state[rs->slot[o]];
  } else {
    r = operandIn(rs, nullptr, o);
  }
  *lo = r.lo;
  *hi = r.hi;
  return !isEmpty(r);
}

bool lirNonNegativeAt(const LirRanges* rs, int32_t insn, int32_t o) {
  int64_t lo, hi;
  return lirBoundsAt(rs, insn, o, &lo, &hi) && lo >= 0;
}

bool lirFits32At(const LirRanges* rs, int32_t insn, int32_t o) {
  int64_t lo, hi;
  return lirBoundsAt(rs, insn, o, &lo, &hi) && lo >= 0 && hi <= LOW32;
}

void lirRangesFree(LirRanges* rs) {
  rs->~LirRanges();
  aFree(rs, sizeof(LirRanges));
}
