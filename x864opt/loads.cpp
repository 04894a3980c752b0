// Shared loads: a block that reads one element twice, with nothing in
// between that may write memory (a store, a built-in call) or change the
// address (a write of its base or index), reads it once. Scripts write xor
// as a + b - 2 * (a & b), so that c ^ buf[i] reads buf[i] twice; with one
// load both reads are one value and the idiom pass sees the xor.
//
// This is done here rather than in the intermediate code because the
// default tier's listings must stay as they are, and because the idioms
// that profit are recognised here. A later load whose result is a
// temporary (one definition) is dropped and its readers read the first
// load's result when that is a temporary too; otherwise it becomes a copy.
// Each block keeps the last LOADS_KEPT loads it may still share, so that a
// long block of loads without stores is scanned in linear time.
#include "lir.h"

namespace {

enum { LOADS_KEPT = 32 };

struct Kept {
  int32_t insn[LOADS_KEPT];
  int n;
};

bool isTempValue(const Lir* f, const DefUse& du, int32_t v) {
  return isVreg(v) && f->vregs[v].kind != V_VAR && du.defs[v] == 1;
}

bool sameAddress(const LInsn& p, const LInsn& q) {
  return p.a == q.a && p.b == q.b && p.imm == q.imm && (p.b == NO_OPND || p.scale == q.scale);
}

// The kept loads that instruction in leaves valid: a store or a call may
// write any element; a definition of a base, an index or a kept result
// ends that load's sharing.
void forget(const Lir* f, const LInsn& in, Kept* kept) {
  if (in.op == L_STORE || in.op == L_CALL) {
    kept->n = 0;
    return;
  }
  if (!isVreg(in.d)) return;
  int n = 0;
  for (int k = 0; k < kept->n; k++) {
    const LInsn& p = f->insns[kept->insn[k]];
    if (p.a != in.d && p.b != in.d && p.d != in.d) kept->insn[n++] = kept->insn[k];
  }
  kept->n = n;
}

void keep(Kept* kept, int32_t i) {
  if (kept->n == LOADS_KEPT) {
    for (int k = 1; k < LOADS_KEPT; k++) kept->insn[k - 1] = kept->insn[k];
    kept->n--;
  }
  kept->insn[kept->n++] = i;
}

// Load i reads what kept load p read: i's readers read p's result.
void share(Lir* f, const DefUse& du, int32_t i, int32_t p, Vec<int32_t>* alias) {
  int32_t from = f->insns[i].d, to = f->insns[p].d;
  if (isTempValue(f, du, from) && isTempValue(f, du, to)) {
    (*alias)[from] = to;
    lirUnlink(f, i);
    return;
  }
  LInsn& in = f->insns[i];
  in.op = L_MOV;
  in.a = to;
  in.b = NO_OPND;
  in.imm = 0;
  in.scale = 0;
}

void shareInBlock(Lir* f, const DefUse& du, int32_t b, Vec<int32_t>* alias) {
  Kept kept = {{}, 0};
  for (int32_t i = f->blocks[b].head, next; i != NO_INSN; i = next) {
    next = f->insns[i].next;
    const LInsn& in = f->insns[i];
    int32_t p = NO_INSN;
    for (int k = 0; k < kept.n && in.op == L_LOAD && p == NO_INSN; k++)
      if (sameAddress(f->insns[kept.insn[k]], in)) p = kept.insn[k];
    if (p != NO_INSN && isVreg(in.d)) {
      share(f, du, i, p, alias);
      if (f->insns[i].block != NO_BLOCK) forget(f, f->insns[i], &kept);
      continue;
    }
    forget(f, in, &kept);
    if (in.op == L_LOAD && isVreg(in.d) && in.a != in.d && in.b != in.d) keep(&kept, i);
  }
}

}  // namespace

void lirShareLoads(Lir* f) {
  DefUse du = {};
  lirDefUse(f, &du);
  Vec<int32_t> alias;
  alias.resize(f->vregs.size(), NO_OPND);
  bool any = false;
  for (int k = 0; k < f->layout.size(); k++)
    if (blockReachable(f, f->layout[k])) shareInBlock(f, du, f->layout[k], &alias);
  for (int v = 0; v < alias.size() && !any; v++) any = alias[v] != NO_OPND;
  if (any)
    lirEachInsn(f, [&](int32_t i) {
      lirEachOperand(f, f->insns[i], [&](int32_t& o) {
        if (isVreg(o) && alias[o] != NO_OPND) o = alias[o];
      });
    });
}
