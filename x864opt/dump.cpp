// The tier's lower-level code as text (`codedump 3;` prints it after every
// pass, see opt.cpp), for the user and for the tests that check what one
// pass made of a program.
//
// One line per block, then one per instruction: blocks in emission order as
// "bN:" with their loop depth and predecessors, the block they fall into
// and, for unreachable blocks, "unreachable"; instructions as
// "d = op a, b" with the operands the row reads. Values are vN, variables
// by name, constants by value, memory operands as [a + b*scale + imm],
// branch targets as bN and built-ins by name. Nothing in the text depends
// on addresses, so that it is the same from run to run.
#include <ctype.h>
#include <stdio.h>

#include "lir.h"

namespace {

void operand(const Lir* f, int32_t o) {
  if (o == NO_OPND) {
    printf("_");
  } else if (isConst(o)) {
    printf("%lld", (long long)constValue(f, o));
  } else if (f->vregs[o].kind == V_VAR) {
    int32_t t = f->vregs[o].token;
    printf("%.*s", (int)tokenLength[t], tokenText[t]);
  } else {
    printf("v%d", (int)o);
  }
}

#define COND_SUFFIX(name, suffix) suffix,
const char* const CONDITION[] = {X86_CONDS(COND_SUFFIX)};
#undef COND_SUFFIX
static_assert(sizeof(CONDITION) / sizeof(CONDITION[0]) == X86_COND_COUNT, "a name per condition");

void opName(uint8_t op) {
  for (const char* p = lirNames[op] + 2; *p; p++) putchar(tolower((unsigned char)*p));
}

void memoryOperand(const Lir* f, const LInsn& in) {
  printf("[");
  operand(f, in.a);
  if (in.b != NO_OPND) {
    printf(" + ");
    operand(f, in.b);
    printf("*%d", in.scale);
  }
  if (in.imm != 0) printf(" + %lld", (long long)in.imm);
  printf("]");
}

// The operands after the name: memory, call arguments, condition,
// immediate and target as the row has them.
void operands(const Lir* f, const LInsn& in) {
  const char* sep = " ";
  auto next = [&] {
    printf("%s", sep);
    sep = ", ";
  };
  if (in.op == L_LOAD || in.op == L_STORE || in.op == L_LEA) {
    next();
    memoryOperand(f, in);
    if (in.op == L_STORE) {
      next();
      operand(f, in.c);
    }
    return;
  }
  if (in.op == L_CALL) {
    const Builtin* b = builtinByEntry(in.imm);
    printf(" %s", b ? b->name : "?");
  }
  if (in.op == L_BR || in.op == L_BRTEST || in.op == L_SETCC || in.op == L_CMOV)
    printf(".%s", in.cond < X86_COND_COUNT ? CONDITION[in.cond] : "?");
  if (in.op != L_RET)
    lirEachOperand(const_cast<Lir*>(f), in, [&](int32_t o) {
      next();
      operand(f, o);
    });
  const LirShape sh = lirRow(in).shape;
  if (sh == SH_SHIFT || sh == SH_DIVCONST || in.op == L_BRTEST) {
    next();
    printf("#%lld", (long long)in.imm);
  }
  if (in.target != NO_BLOCK && in.op != L_CALL) printf(" -> b%d", (int)in.target);
}

void instruction(const Lir* f, const LInsn& in) {
  printf("  ");
  if (hasFlag(in, L_DEST) && isVreg(in.d)) {
    operand(f, in.d);
    printf(in.partial ? " =~ " : " = ");
  }
  opName(in.op);
  operands(f, in);
  printf("\n");
}

// Before the block graph is analysed every block counts as reachable.
bool analysed(const Lir* f) { return f->predStart.size() > 0; }

void blockLine(const Lir* f, int32_t b) {
  const LBlock& blk = f->blocks[b];
  printf("b%d:", (int)b);
  if (!analysed(f)) {
    if (blk.fall != NO_BLOCK) printf(" fall b%d", (int)blk.fall);
    printf("\n");
    return;
  }
  if (!blockReachable(f, b)) {
    printf(" unreachable\n");
    return;
  }
  if (blk.depth > 0) printf(" depth %d", (int)blk.depth);
  if (f->predStart.size() > b + 1 && f->predStart[b + 1] > f->predStart[b]) {
    printf(" from");
    for (int k = f->predStart[b]; k < f->predStart[b + 1]; k++) printf(" b%d", (int)f->preds[k]);
  }
  if (blk.fall != NO_BLOCK) printf(" fall b%d", (int)blk.fall);
  printf("\n");
}

}  // namespace

void lirDump(const Lir* f, const char* pass) {
  printf("lir %s:\n", pass);
  for (int k = 0; k < f->layout.size(); k++) {
    int32_t b = f->layout[k];
    blockLine(f, b);
    if (analysed(f) && !blockReachable(f, b)) continue;
    for (int32_t i = f->blocks[b].head; i != NO_INSN; i = f->insns[i].next)
      instruction(f, f->insns[i]);
  }
}
