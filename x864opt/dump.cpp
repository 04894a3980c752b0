// The tier's lower-level code as text (`codedump 3;` prints it after every
// pass, see opt.cpp), for the user and for the tests that check what one
// pass made of a program.
//
// One line per block, then one per instruction: blocks in emission order as
// "bN:" with their loop depth and predecessors, the block they fall into
// and, for unreachable blocks, "unreachable"; instructions as
// "d = op a, b" with the operands the row reads. Values are vN, variables
// by name, constants by value, memory operands as [a + b*scale + imm],
// branch targets as bN, built-ins by name, the script's functions by their
// index (fK) and a parameter by its argument's number (#j); a variable whose
// name would read as a value or as no operand ("v3", "_") is written "$v3",
// and one with a blank (the compiler's "call depth") "$\"call depth\"".
// Nothing in the text depends on addresses, so that it is the same from run
// to run, and parse.cpp reads it back.
#include <ctype.h>
#include <stdio.h>
#include <string.h>

#include "lir.h"

namespace {

// Whether a variable's name reads as a value ("v" and digits) or as no
// operand ("_"), so that it needs its "$".
bool readsAsOther(const char* s, int n) {
  if (n == 1 && s[0] == '_') return true;
  if (n < 2 || s[0] != 'v') return false;
  for (int i = 1; i < n; i++)
    if (!isdigit((unsigned char)s[i])) return false;
  return true;
}

void operand(FILE* out, const Lir* f, int32_t o) {
  if (o == NO_OPND) {
    fprintf(out, "_");
  } else if (isConst(o)) {
    fprintf(out, "%lld", (long long)constValue(f, o));
  } else if (f->vregs[o].kind == V_VAR) {
    int32_t t = f->vregs[o].token;
    int n = (int)tokenLength[t];
    if (memchr(tokenText[t], ' ', (size_t)n))  // a name of the compiler's ("call depth")
      fprintf(out, "$\"%.*s\"", n, tokenText[t]);
    else
      fprintf(out, "%s%.*s", readsAsOther(tokenText[t], n) ? "$" : "", n, tokenText[t]);
  } else {
    fprintf(out, "v%d", (int)o);
  }
}

#define COND_SUFFIX(name, suffix) suffix,
const char* const CONDITION[] = {X86_CONDS(COND_SUFFIX)};
#undef COND_SUFFIX
static_assert(sizeof(CONDITION) / sizeof(CONDITION[0]) == X86_COND_COUNT, "a name per condition");

void opName(FILE* out, uint8_t op) {
  for (const char* p = lirNames[op] + 2; *p; p++) fputc(tolower((unsigned char)*p), out);
}

void memoryOperand(FILE* out, const Lir* f, const LInsn& in) {
  fprintf(out, "[");
  operand(out, f, in.a);
  if (in.b != NO_OPND) {
    fprintf(out, " + ");
    operand(out, f, in.b);
    fprintf(out, "*%d", in.scale);
  }
  if (in.imm != 0) fprintf(out, " + %lld", (long long)in.imm);
  fprintf(out, "]");
}

// The operands after the name: memory, call arguments, condition,
// immediate and target as the row has them.
void operands(FILE* out, const Lir* f, const LInsn& in) {
  const char* sep = " ";
  auto next = [&] {
    fprintf(out, "%s", sep);
    sep = ", ";
  };
  if (in.op == L_LOAD || in.op == L_STORE || in.op == L_LEA) {
    next();
    memoryOperand(out, f, in);
    if (in.op == L_STORE) {
      next();
      operand(out, f, in.c);
    }
    return;
  }
  if (in.op == L_CALL) {
    const Builtin* b = builtinByEntry(in.imm);
    fprintf(out, " %s", b ? b->name : "?");
  }
  if (in.op == L_SCALL) fprintf(out, " f%d", (int)in.imm);  // the script's function by its index
  if (in.op == L_BR || in.op == L_BRTEST || in.op == L_SETCC || in.op == L_CMOV)
    fprintf(out, ".%s", lirCondName(in.cond));
  if (in.op != L_RET)
    lirEachOperand(const_cast<Lir*>(f), in, [&](int32_t o) {
      next();
      operand(out, f, o);
    });
  const LirShape sh = lirRow(in).shape;
  if (sh == SH_SHIFT || sh == SH_DIVCONST || in.op == L_BRTEST || in.op == L_PARAM) {
    next();
    fprintf(out, "#%lld", (long long)in.imm);
  }
  if (in.target != NO_BLOCK && !lirIsCall(in)) fprintf(out, " -> b%d", (int)in.target);
}

void instruction(FILE* out, const Lir* f, const LInsn& in) {
  fprintf(out, "  ");
  if (hasFlag(in, L_DEST) && isVreg(in.d)) {
    operand(out, f, in.d);
    fprintf(out, in.partial ? " =~ " : " = ");
  }
  opName(out, in.op);
  if (in.w32) fprintf(out, "32");
  operands(out, f, in);
  fprintf(out, "\n");
}

// Before the block graph is analysed every block counts as reachable.
bool analysed(const Lir* f) { return f->predStart.size() > 0; }

void blockLine(FILE* out, const Lir* f, int32_t b) {
  const LBlock& blk = f->blocks[b];
  fprintf(out, "b%d:", (int)b);
  if (!analysed(f)) {
    if (blk.fall != NO_BLOCK) fprintf(out, " fall b%d", (int)blk.fall);
    fprintf(out, "\n");
    return;
  }
  if (!blockReachable(f, b)) {
    fprintf(out, " unreachable\n");
    return;
  }
  if (blk.depth > 0) fprintf(out, " depth %d", (int)blk.depth);
  if (f->predStart.size() > b + 1 && f->predStart[b + 1] > f->predStart[b]) {
    fprintf(out, " from");
    for (int k = f->predStart[b]; k < f->predStart[b + 1]; k++)
      fprintf(out, " b%d", (int)f->preds[k]);
  }
  if (blk.fall != NO_BLOCK) fprintf(out, " fall b%d", (int)blk.fall);
  fprintf(out, "\n");
}

}  // namespace

const char* lirCondName(uint8_t cc) { return cc < X86_COND_COUNT ? CONDITION[cc] : "?"; }

void lirPrint(FILE* out, const Lir* f, const char* pass) {
  fprintf(out, "lir %s:\n", pass);
  for (int k = 0; k < f->layout.size(); k++) {
    int32_t b = f->layout[k];
    blockLine(out, f, b);
    if (analysed(f) && !blockReachable(f, b)) continue;
    for (int32_t i = f->blocks[b].head; i != NO_INSN; i = f->insns[i].next)
      instruction(out, f, f->insns[i]);
  }
}

void lirDump(const Lir* f, const char* pass) { lirPrint(stdout, f, pass); }
