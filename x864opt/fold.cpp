// Constant propagation, folding, algebraic simplification and dead code.
//
// The intermediate code's own folding stops at labels, so a constant given
// to a variable before a loop (a mask, a size) still arrives as a variable
// in the loop. Here a variable counts as that constant everywhere when the
// program writes it exactly once, by a constant, and no path from the start
// reads it before that write; its definition itself stays, since the
// variable's home and cell must still receive the value. Rounds of
// propagation and folding repeat while they find something, so that a
// product of two such variables becomes a constant variable in turn.
//
// Folding computes at the word width of the program, as the interpreter
// does; division, remainder and mul64shr are never folded here (a division
// may fault, and mul64shr's counts of 32 to 63 differ between the code
// modes). A branch with a known outcome becomes a jump or disappears. An
// element index that became a constant goes into the displacement, as
// lowering does with the constant indexes it sees.
#include "lir.h"

namespace {

const int WORD_BITS = (int)sizeof(Word) * 8;
enum { FOLD_ROUNDS = 8 };

bool holds(uint8_t cc, Word a, Word b) {
  switch (cc) {
    case CC_E: return a == b;
    case CC_NE: return a != b;
    case CC_L: return a < b;
    case CC_GE: return a >= b;
    case CC_LE: return a <= b;
    default: return a > b;  // CC_G
  }
}

// The value of an instruction whose sources are all constants.
bool evaluate(const Lir* f, const LInsn& in, Word* out) {
  auto k = [&](int32_t o) -> Word { return o == NO_OPND ? 0 : constValue(f, o); };
  UWord a = (UWord)k(in.a), b = (UWord)k(in.b);
  int count = (int)(in.imm & (WORD_BITS - 1));
  switch (in.op) {
    case L_MOV: *out = (Word)a; return true;
    case L_ADD: *out = (Word)(a + b); return true;
    case L_SUB: *out = (Word)(a - b); return true;
    case L_MUL: *out = (Word)(a * b); return true;
    case L_AND: *out = (Word)(a & b); return true;
    case L_OR: *out = (Word)(a | b); return true;
    case L_XOR: *out = (Word)(a ^ b); return true;
    case L_NEG: *out = (Word)(0 - a); return true;
    case L_NOT: *out = (Word)~a; return true;
    case L_SHL: *out = (Word)(a << count); return true;
    case L_SAR: *out = (Word)a >> count; return true;
    case L_SHR: *out = (Word)(a >> count); return true;
    case L_LEA: *out = (Word)(a + b * in.scale + (UWord)in.imm); return true;
    case L_SETCC: *out = holds(in.cond, (Word)a, (Word)b); return true;
    default: return false;
  }
}

bool allConstant(const LInsn& in) {
  const int32_t ops[] = {in.a, in.b, in.c};
  bool any = false, all = true;
  for (int32_t o : ops) {
    if (o == NO_OPND) continue;
    any = true;
    all = all && isConst(o);
  }
  return any && all;
}

void becomeMov(LInsn& in, int32_t src) {
  in.op = L_MOV;
  in.a = src;
  in.b = in.c = NO_OPND;
  in.imm = 0;
}

void becomeUnary(LInsn& in, uint8_t op, int32_t src) {
  becomeMov(in, src);
  in.op = op;
}

bool isConstOf(const Lir* f, int32_t o, Word v) { return isConst(o) && constValue(f, o) == v; }

// x op identity, x op absorbing element, x op x.
bool identity(Lir* f, LInsn& in) {
  int32_t a = in.a, b = in.b;
  switch (in.op) {
    case L_ADD:
    case L_OR:
    case L_XOR:
      if (isConstOf(f, b, 0)) return becomeMov(in, a), true;
      if (in.op == L_XOR && a == b) return becomeMov(in, lirConst(f, 0)), true;
      if (in.op == L_XOR && isConstOf(f, b, -1)) return becomeUnary(in, L_NOT, a), true;
      if (in.op == L_OR && a == b) return becomeMov(in, a), true;
      return false;
    case L_SUB:
      if (isConstOf(f, b, 0)) return becomeMov(in, a), true;
      if (isConstOf(f, a, 0)) return becomeUnary(in, L_NEG, b), true;
      if (a == b) return becomeMov(in, lirConst(f, 0)), true;
      return false;
    case L_MUL:
      if (isConstOf(f, b, 1)) return becomeMov(in, a), true;
      if (isConstOf(f, b, 0)) return becomeMov(in, b), true;
      if (isConstOf(f, b, -1)) return becomeUnary(in, L_NEG, a), true;
      return false;
    case L_AND:
      if (isConstOf(f, b, -1) || a == b) return becomeMov(in, a), true;
      if (isConstOf(f, b, 0)) return becomeMov(in, b), true;
      return false;
    case L_SHL:
    case L_SAR:
    case L_SHR:
      if ((in.imm & (f->wordBits - 1)) == 0) return becomeMov(in, a), true;
      return false;
    case L_SARV:
    case L_SHLV:
      if (!isConst(b)) return false;
      in.op = in.op == L_SARV ? L_SAR : L_SHL;
      in.imm = constValue(f, b) & (f->wordBits - 1);
      in.b = NO_OPND;
      return true;
    case L_DIV:
      if (isConstOf(f, b, 1)) return becomeMov(in, a), true;
      return false;
    case L_MOD:
      if (isConstOf(f, b, 1)) return becomeMov(in, lirConst(f, 0)), true;
      return false;
    default: return false;
  }
}

// Constants to the second operand of commutative operations and compares.
void canonical(LInsn& in) {
  if (!isConst(in.a) || isConst(in.b) || in.b == NO_OPND) return;
  if (hasFlag(in, L_COMM) || in.op == L_BR || in.op == L_SETCC) {
    int32_t t = in.a;
    in.a = in.b;
    in.b = t;
    if (!hasFlag(in, L_COMM)) in.cond = condSwap(in.cond);
  }
}

// A branch whose outcome is known: 1 taken, 0 not taken, -1 unknown.
int outcome(const Lir* f, const LInsn& in) {
  if (in.op == L_BRTEST)
    return isConst(in.a) ? holds(in.cond, constValue(f, in.a) & in.imm, 0) : -1;
  if (in.op != L_BR) return -1;
  if (in.a == in.b) return holds(in.cond, 0, 0);
  if (isConst(in.a) && isConst(in.b))
    return holds(in.cond, constValue(f, in.a), constValue(f, in.b));
  return -1;
}

// Simplifies instruction i; true when a branch was decided.
bool simplify(Lir* f, int32_t i) {
  LInsn& in = f->insns[i];
  canonical(in);
  int taken = outcome(f, in);
  if (taken == 1) {
    in.op = L_JMP;
    in.a = in.b = NO_OPND;
    return true;
  }
  if (taken == 0) {
    lirUnlink(f, i);
    return true;
  }
  Word v;
  if (hasFlag(in, L_DEST) && allConstant(in) && evaluate(f, in, &v)) {
    if (in.op != L_MOV || !isConst(in.a)) becomeMov(in, lirConst(f, v));
    return false;
  }
  while (identity(f, in)) {
  }
  lirFoldConstantIndex(f, &in);  // a propagated constant index
  return false;
}

// The constant each value stands for in this round, NO_OPND for none.
void constantValues(Lir* f, const DefUse& du, Vec<int32_t>* value) {
  int n = f->vregs.size();
  value->resize(0, NO_OPND);
  value->resize(n, NO_OPND);
  const uint64_t* entry = &f->liveIn[0];
  for (int v = 0; v < n; v++) {
    if (du.defs[v] != 1) continue;
    const LInsn& d = f->insns[du.def[v]];
    if (d.op != L_MOV || !isConst(d.a)) continue;
    int32_t g = v < f->globalIndex.size() ? f->globalIndex[v] : -1;
    if (f->vregs[v].kind == V_VAR && (g < 0 || ((entry[g >> 6] >> (g & 63)) & 1))) continue;
    (*value)[v] = d.a;
  }
}

// One round; *changed when any operand or instruction changed.
bool foldRound(Lir* f, bool* changed) {
  DefUse du = {};
  lirDefUse(f, &du);
  Vec<int32_t> value;
  constantValues(f, du, &value);
  bool decided = false;
  *changed = false;
  lirEachInsn(f, [&](int32_t i) {
    lirEachOperand(f, f->insns[i], [&](int32_t& o) {
      if (isVreg(o) && value[o] != NO_OPND) {
        o = value[o];
        *changed = true;
      }
    });
    LInsn before = f->insns[i];
    if (simplify(f, i)) decided = true;
    if (memcmp(&before, &f->insns[i], sizeof before) != 0) *changed = true;
  });
  return decided;
}

}  // namespace

void lirDefUse(Lir* f, DefUse* du) {
  int n = f->vregs.size();
  du->defs.resize(0, 0);
  du->defs.resize(n, 0);
  du->def.resize(0, NO_INSN);
  du->def.resize(n, NO_INSN);
  du->uses.resize(0, 0);
  du->uses.resize(n, 0);
  lirEachInsn(f, [&](int32_t i) {
    LInsn& in = f->insns[i];
    if (isVreg(in.d)) {
      du->defs[in.d]++;
      du->def[in.d] = i;
    }
    lirEachRead(
        f, in, [&](int32_t v) { du->uses[v]++; }, ~(unsigned)RD_WRITTEN);
  });
}

bool lirFold(Lir* f) {
  bool decided = false, changed = true;
  for (int round = 0; round < FOLD_ROUNDS && changed; round++)
    if (foldRound(f, &changed)) decided = true;
  return decided;
}

void lirRemoveDead(Lir* f) {
  DefUse du = {};
  lirDefUse(f, &du);
  Vec<int32_t> work;
  for (int v = 0; v < f->vregs.size(); v++)
    if (du.uses[v] == 0 && du.defs[v] == 1) work.push(v);
  while (work.size() > 0) {
    int32_t v = work.pop();
    LInsn& in = f->insns[du.def[v]];
    if (f->vregs[v].kind == V_VAR || in.d != v || in.block == NO_BLOCK) continue;
    if (lirIsCall(in)) {
      in.d = NO_OPND;
      continue;
    }
    if (!hasFlag(in, L_PURE)) continue;
    lirEachRead(f, in, [&](int32_t o) {
      if (--du.uses[o] == 0 && du.defs[o] == 1) work.push(o);
    });
    lirUnlink(f, du.def[v]);
  }
}
