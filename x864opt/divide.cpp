// The records of division and remainder: by a value (idiv, or div at 32
// bits) and by a constant (multiply-high). The emitter hands in the
// operands where the allocator put them and takes the result from the
// register these sequences leave it in.
//
// A word-wide idiv takes longer than a 32-bit div (the n-body kernel's
// pair loop, one division a round, runs in 5/6 of the time with div), and
// the operands of most divisions are small and never negative. When the range
// analysis proves both operands to lie in 0..2^32-1, the narrow pass gives
// the division its 32-bit form (w32): the unsigned division of the low
// halves, which for such operands is the signed quotient and remainder,
// zero-extended. When it cannot, a division by a value in 64-bit code tests
// at run time whether the high halves of both operands are zero (an or of
// the two and a shift, which leaves edx zero for the div) and takes the
// 32-bit div when they are, the word-wide idiv when they are not. Nothing
// observable changes: a divisor of 0 fits and faults in div as in idiv, at
// the same statement; every negative operand (the most negative word and -1
// among them) takes idiv, with its fault, its quotient truncated toward zero
// and its remainder's sign.
#include "lir.h"

namespace {

typedef X864Opnd Val;

Val regVal(int reg) { return x864RegOpnd(reg); }
bool isReg(Val v, int reg) { return v.kind == Val::REG && v.reg == reg; }
bool fitsUnsigned32(Word v) { return v >= 0 && (uint64_t)v <= 0xffffffffu; }

// reg = v, unless v is reg or the last record stored reg into v.
void load(X864Context* c, int reg, Val v) {
  if (isReg(v, reg) || x864JustStored(c, reg, v)) return;
  x864Mov(c, reg, v);
}

// With the dividend a in rax (a's value itself when a constant) and the
// divisor b (given: where the allocator put it, rdx when b is its copy in
// r11, so that rdx holds it already):
//   mov rdx, b; or rdx, rax; shr rdx, 32     (no or when a is a constant)
//   jz narrow; cqo; idiv b; jmp done
//   narrow: div b32                            edx is 0
//   done:
// The 32-bit path is the one the branch takes, so that it runs no jump of
// its own.
void testedDivide(X864Context* c, int idiv, Val a, Val given, Val b, int32_t labels) {
  load(c, RDX, given);
  if (a.kind != Val::IMM) x864Alu(c, ALU_OR, RDX, regVal(RAX));
  x864ShiftImm(c, SHIFT_SHR, RDX, 32);
  x864Jcc(c, CC_E, labels);
  x864SignExtend(c);
  x864Unary(c, idiv, b);
  x864Jmp(c, labels + 1);
  x864Label(c, labels);
  x864OperandSize(c, 32);
  x864Unary(c, GRP3_DIV, b);
  x864OperandSize(c, 64);
  x864Label(c, labels + 1);
}

}  // namespace

bool lirDivisionTested(const Lir* f, const LInsn& in) {
  if ((in.op != L_DIV && in.op != L_MOD) || f->mode == 1 || in.w32 || isConst(in.b)) return false;
  return !isConst(in.a) || fitsUnsigned32(constValue(f, in.a));
}

// Quotient in rax, remainder in rdx. A divisor in rdx moves to r11 before
// cqo (or the test) overwrites it; a constant divisor (0, -1 and others the
// rewrites keep) is loaded into rcx by the encoder. The 32-bit form runs
// at the operand size of 32 bits that the emitter sets for it: the moves
// read the low halves, and the xor clears edx for the div.
int lirDivideRecords(const Lir* f, X864Context* c, const LInsn& in, Val a, Val b, int32_t labels) {
  Val given = b;
  if (f->mode != 1 && isReg(b, RDX)) {
    load(c, R11, b);
    b = regVal(R11);
  }
  load(c, RAX, a);
  if (in.w32) {
    x864Alu(c, ALU_XOR, RDX, regVal(RDX));
    x864Unary(c, GRP3_DIV, b);
  } else if (lirDivisionTested(f, in)) {
    testedDivide(c, lirRow(in).x86, a, given, b, labels);
  } else {
    x864SignExtend(c);
    x864Unary(c, lirRow(in).x86, b);
  }
  return in.op == L_DIV ? RAX : RDX;
}

// Quotient (and remainder) by a constant through multiply-high, the
// dividend n in a register that the sequence leaves alone (r11 when it is
// in rdx, or not in a register, in 64-bit code; in 32-bit code it is never
// in eax or edx):
//   rax = n; rdx = magic; rdx:rax = rax * rdx; rdx += n or -= n;
//   rdx >>= shift; rdx += rdx >>> (W - 1)           quotient in rdx
//   rdx *= d; rax = n - rdx                          remainder in rax
int lirDivideByConstantRecords(const Lir* f, X864Context* c, const LInsn& in, Val n) {
  Word magic;
  int shift, w = f->wordBits;
  lirDivMagic(in.imm, w, &magic, &shift);
  if (f->mode != 1 && (n.kind != Val::REG || n.reg == RDX)) {
    load(c, R11, n);
    n = regVal(R11);
  }
  load(c, RAX, n);
  load(c, RDX, x864ImmOpnd(magic));
  x864Unary(c, GRP3_IMUL, regVal(RDX));
  if (in.imm > 0 && magic < 0) x864Alu(c, ALU_ADD, RDX, n);
  if (in.imm < 0 && magic > 0) x864Alu(c, ALU_SUB, RDX, n);
  if (shift) x864ShiftImm(c, SHIFT_SAR, RDX, shift);
  load(c, RAX, regVal(RDX));
  x864ShiftImm(c, SHIFT_SHR, RAX, w - 1);
  x864Alu(c, ALU_ADD, RDX, regVal(RAX));
  if (in.op == L_DIVM) return RDX;
  if (fitsInt32(in.imm)) {
    x864Imul(c, RDX, x864ImmOpnd(in.imm));
  } else {
    load(c, RAX, x864ImmOpnd(in.imm));
    x864Imul(c, RDX, regVal(RAX));
  }
  load(c, RAX, n);
  x864Alu(c, ALU_SUB, RAX, regVal(RDX));
  return RAX;
}
