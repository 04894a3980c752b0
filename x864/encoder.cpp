// Machine-code encoder: X864Insn records to 32-bit or 64-bit x86 code.
// Layers, bottom up, each built only on the ones before it:
//   bytes      - little-endian immediates (put8aft, put32aft, put64aft) and
//                relative branch fields with their fix-ups (put8aft1,
//                put32aft1);
//   prefixes   - the REX bits an instruction gathers and the one prefix
//                byte made of them; ModRM, SIB and displacement (putModRm),
//                the only place that knows that rsp/r12 as a base need a
//                SIB byte, that rbp/r13 as a base need a displacement, and
//                that a 64-bit absolute address needs a SIB byte;
//   shapes     - the operand forms operations are made of: register to
//                register, register and the record's operand, a register in
//                the opcode, an immediate of the size it fits (the only
//                place that decides whether an imm8 fits), and the shortest
//                constant load into a register (loadConstant);
//   operations - one small function per template operation, chosen by the
//                dispatch switch in encodeRecord.
// While an instruction is encoded the REX bits it needs are gathered in
// Enc::rex; when it is complete (endInsn) and any bit is set, one prefix
// byte is inserted at its start by moving its bytes up by one. An operation
// that begins with a constant load (op 10 with a constant, the 64-bit
// constants of ops 8 and 9) thus writes two or three instructions, each
// with its own prefix. Opcode bytes are the named constants of X86Byte;
// registers, group operations and conditions are named in x86_vocab.h.
#include <string.h>

#include "x864_internal.h"

namespace {

// clang-format off
enum X86Byte : uint8_t {
  REX             = 0x40,  // | REX_W, REX_R, REX_X, REX_B
  ALU_R_RM        = 0x03,  // + op * 8: op reg, r/m
  ALU_ACC_IMM     = 0x05,  // + op * 8: op eax/rax, imm32
  XOR_RM_R        = 0x31,
  INC_R32         = 0x40,  // + reg (32-bit code only)
  DEC_R32         = 0x48,  // + reg (32-bit code only)
  PUSH_R          = 0x50,  // + reg
  POP_R           = 0x58,  // + reg
  IMUL_R_RM_IMM32 = 0x69,
  PUSH_IMM8       = 0x6A,
  IMUL_R_RM_IMM8  = 0x6B,
  JCC_SHORT       = 0x70,  // + condition
  GRP1_RM_IMM32   = 0x81,
  GRP1_RM_IMM8    = 0x83,
  TEST_RM_R       = 0x85,
  MOV_RM_R        = 0x89,
  MOV_R_RM        = 0x8B,
  LEA_R_M         = 0x8D,
  CDQ             = 0x99,  // cqo with REX.W
  MOV_R_IMM       = 0xB8,  // + reg
  SHIFT_RM_IMM8   = 0xC1,
  RET             = 0xC3,
  MOV_RM_IMM32    = 0xC7,
  INT3            = 0xCC,
  SHIFT_RM_1      = 0xD1,
  SHIFT_RM_CL     = 0xD3,
  CALL_REL32      = 0xE8,
  JMP_REL32       = 0xE9,
  JMP_REL8        = 0xEB,
  GRP3_RM         = 0xF7,
  GRP5_RM         = 0xFF,
  TWO_BYTE        = 0x0F,
  // second bytes after 0F
  JCC_NEAR        = 0x80,  // + condition
  SETCC           = 0x90,  // + condition
  OP0F_A0         = 0xA0,  // + ext: the shld/shrd family
  IMUL_R_RM       = 0xAF,
  MOVZX_R_RM8     = 0xB6,
};
// clang-format on

enum RexBit : uint8_t { REX_B = 1, REX_X = 2, REX_R = 4, REX_W = 8 };

// ModRM and SIB field values with a meaning of their own.
enum ModRmCode {
  MOD_REGISTER = 3,  // mod: register operand
  RM_SIB = 4,        // rm: a SIB byte follows
  RM_DISP32 = 5,     // rm with mod 0, and SIB base with mod 0: no base, disp32
  SIB_NO_INDEX = 4,  // SIB index: none
};

enum SizeClass { SIZE_ZERO = 0, SIZE_8 = 1, SIZE_32 = 2, SIZE_64 = 3 };
enum BranchClass { BRANCH_NONE = 0, BRANCH_REL8 = 1, BRANCH_REL32 = 2, BRANCH_ABS64 = 3 };

// ---- bytes ------------------------------------------------------------------

uint8_t* putLE(uint8_t* out, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; i++) *out++ = (uint8_t)(v >> (8 * i));
  return out;
}

// Appends one fix-up entry; a null list (measuring) keeps none.
void addFixup(GrowBuf* ap, Word kind, uint8_t* field, Word from, Word to) {
  if (!ap) return;
  if (!ap->data) GrowBuf_init(ap, 256);
  GrowBuf_reserve(ap, ap->len + (Word)sizeof(X864Fixup));
  *(X864Fixup*)(ap->data + ap->len) = X864Fixup{kind, (Word)field, from, to};
  ap->len += (Word)sizeof(X864Fixup);
}

}  // namespace

uint8_t* AEs_X864_put8aft(X864Value v, uint8_t* out) {
  if (v.kind != KIND_PLAIN) aFatal("AEs_X864_put8aft: internal error #0");
  return putLE(out, (uint64_t)v.num, 1);
}

uint8_t* AEs_X864_put32aft(X864Value v, uint8_t* out) {
  if (v.kind != KIND_PLAIN) aFatal("AEs_X864_put32aft: internal error #0");
  return putLE(out, (uint64_t)v.num, 4);
}

uint8_t* AEs_X864_put64aft(X864Value v, uint8_t* out) {
  if (v.kind != KIND_PLAIN && v.kind != KIND_ADDRESS)
    aFatal("AEs_X864_put64aft: internal error #0");
  return putLE(out, (uint64_t)v.num, 8);
}

// The displacement counts from the end of the field; label fields are left
// for the fix-up pass, which knows the final lengths.
uint8_t* AEs_X864_put8aft1(X864Value v, uint8_t* out, GrowBuf* ap, const X864Insn* branch,
                           const VarInfo* vars, const X864Insn* listStart) {
  if (v.kind != KIND_LABEL) aFatal("AEs_X864_put8aft1: internal error #0");
  addFixup(ap, FIXUP_REL8, out, (Word)(branch - listStart) + 1, vars[v.num].labelAt);
  return out + 1;
}

// An absolute target is made relative to the field's own address, which is
// exact only when out is the code's final place (the final pass).
uint8_t* AEs_X864_put32aft1(X864Value v, uint8_t* out, GrowBuf* ap, const X864Insn* branch,
                            const VarInfo* vars, const X864Insn* listStart) {
  if (v.kind == KIND_LABEL) {
    addFixup(ap, FIXUP_REL32, out, (Word)(branch - listStart) + 1, vars[v.num].labelAt);
    return out + 4;
  }
  if (v.kind != KIND_ADDRESS) aFatal("AEs_X864_put32aft1: internal error #0");
  int64_t fieldEnd = (int64_t)(intptr_t)out + 4;
  return putLE(out, (uint64_t)(v.num - fieldEnd), 4);
}

// Size class of an immediate or displacement: zero, fits 8 bits, fits 32
// bits, wider.
int AEs_X864_indBit0(X864Value v) {
  if (v.kind != KIND_PLAIN) aFatal("AEs_X864_indBit0: internal error #0");
  if (v.num == 0) return SIZE_ZERO;
  if (fitsInt8(v.num)) return SIZE_8;
  if (fitsInt32(v.num)) return SIZE_32;
  return SIZE_64;
}

// ---- prefixes, ModRM, SIB, displacement -------------------------------------------

namespace {

uint8_t modRm(int mod, int reg, int rm) { return (uint8_t)(mod << 6 | (reg & 7) << 3 | (rm & 7)); }

// SIB scale bits: 1, 2, 4, 8 as 0 to 3 (no index: 0).
int scaleBits(int scale) { return scale == 2 ? 1 : scale == 4 ? 2 : scale == 8 ? 3 : 0; }

// The rm field of a base register cannot say "base rsp/r12" (that value
// means "a SIB byte follows"), and with mod 0 it cannot say "base rbp/r13"
// (that means "no base, disp32"): the first needs a SIB byte, the second an
// 8-bit displacement of 0.
bool baseNeedsSib(int base) { return (base & 7) == RSP; }
bool baseNeedsDisp(int base) { return (base & 7) == RBP; }

// Displacement bytes of a memory operand: none, 1 or 4 (a class-3 value
// keeps its low 32 bits). No base means an absolute address, always 4.
int dispBytes(int sizeClass, bool hasBase, int base) {
  if (!hasBase) return 4;
  if (sizeClass == SIZE_ZERO) return baseNeedsDisp(base) ? 1 : 0;
  return sizeClass == SIZE_8 ? 1 : 4;
}

}  // namespace

// Memory operands: base + index * scale + displacement, any part absent. In
// 64-bit output an absolute address also takes a SIB byte, since rm 5 alone
// would be relative to the instruction pointer there.
uint8_t* AEs_X864_putModRm(uint8_t* out, uint8_t* rex, const X864Insn* r, int x, int modeIndex,
                           int pass, GrowBuf* ap) {
  (void)ap;
  if (isHighReg(x)) *rex |= REX_R;
  if (isHighReg(r->base)) *rex |= REX_B;
  if (isHighReg(r->index)) *rex |= REX_X;
  if (r->mode == X864_MODE_REG) {
    *out++ = modRm(MOD_REGISTER, x, r->base);
    return out;
  }
  X864Value disp = {r->disp, pass, r->dispKind};
  bool hasBase = r->base < X86_REG_COUNT;
  bool hasIndex = r->index < X86_REG_COUNT;
  int bytes = dispBytes(AEs_X864_indBit0(disp), hasBase, r->base);
  int mod = !hasBase ? 0 : bytes == 1 ? 1 : bytes == 4 ? 2 : 0;
  int rm = hasBase ? (r->base & 7) : RM_DISP32;
  bool sib = (hasBase && baseNeedsSib(r->base)) || hasIndex || (modeIndex != 0 && !hasBase);
  *out++ = modRm(mod, x, sib ? RM_SIB : rm);
  if (sib) *out++ = modRm(scaleBits(r->scale), hasIndex ? (int)r->index : SIB_NO_INDEX, rm);
  if (bytes == 1) return AEs_X864_put8aft(disp, out);
  if (bytes == 4) return AEs_X864_put32aft(disp, out);
  return out;
}

// ---- shapes -----------------------------------------------------------------------

namespace {

// The state of one record's encoding.
struct Enc {
  uint8_t* out;     // next byte
  uint8_t* insert;  // start of the current instruction: where its REX goes
  uint8_t rex;      // REX bits gathered for the current instruction
  int modeIndex;    // 0: 32-bit output
  int pass;
  GrowBuf* ap;
  const X864Context* c;
  const X864Insn* r;
  const X864Insn* list;
};

bool wide(const Enc* e) { return e->modeIndex != 0; }
void putByte(Enc* e, int byte) { *e->out++ = (uint8_t)byte; }
// REX.W makes an operation 64-bit; a record marked op32 keeps the 32-bit
// operand size, whose register result the processor zero-extends.
void gatherW(Enc* e) {
  if (wide(e) && !e->r->op32) e->rex |= REX_W;
}

// Completes the current instruction: its REX prefix, if it needs one, goes
// in front of it. The next instruction starts here.
void endInsn(Enc* e) {
  if (e->rex) {
    memmove(e->insert + 1, e->insert, (size_t)(e->out - e->insert));
    *e->insert = (uint8_t)(REX | e->rex);
    e->out++;
  }
  e->insert = e->out;
  e->rex = 0;
}

X864Value dispValue(const Enc* e) { return {e->r->disp, e->pass, e->r->dispKind}; }
X864Value targetValue(const Enc* e) { return {e->r->target, e->pass, e->r->targetKind}; }

// ModRM for register to register: regField in reg, rmField in rm.
void regReg(Enc* e, int regField, int rmField) {
  if (isHighReg(regField)) e->rex |= REX_R;
  if (isHighReg(rmField)) e->rex |= REX_B;
  putByte(e, modRm(MOD_REGISTER, regField, rmField));
}

// ModRM (SIB, displacement) for regField and the record's operand.
void regOperand(Enc* e, int regField) {
  e->out = AEs_X864_putModRm(e->out, &e->rex, e->r, regField, e->modeIndex, e->pass, e->ap);
}

// An opcode that carries its register in the low three bits.
void opcodeReg(Enc* e, int opcode, int reg) {
  if (isHighReg(reg)) e->rex |= REX_B;
  putByte(e, opcode + (reg & 7));
}

// An 8-bit immediate serves every value of size class 0 or 1.
bool imm8Fits(int sizeClass) { return sizeClass <= SIZE_8; }

// The immediate v in 8 bits when it fits, else in 32.
void immediate(Enc* e, X864Value v, int sizeClass) {
  e->out = imm8Fits(sizeClass) ? AEs_X864_put8aft(v, e->out) : AEs_X864_put32aft(v, e->out);
}

// opcode8 or opcode32 by the size of v, ModRM rr(regField, rmField), v.
void regRegImm(Enc* e, int opcode8, int opcode32, int regField, int rmField, X864Value v) {
  int k = AEs_X864_indBit0(v);
  putByte(e, imm8Fits(k) ? opcode8 : opcode32);
  regReg(e, regField, rmField);
  immediate(e, v, k);
}

// Shortest load of v into reg, as complete instructions: push/pop of an
// imm8 (when allowed), xor for 0, and in 64-bit output the zero-extending
// imm32, the sign-extending imm32 or the imm64 form.
void loadConstant(Enc* e, X864Value v, int reg, int shortConst) {
  endInsn(e);
  int k = AEs_X864_indBit0(v);
  if (shortConst && k != SIZE_ZERO && imm8Fits(k)) {
    putByte(e, PUSH_IMM8);
    e->out = AEs_X864_put8aft(v, e->out);
    endInsn(e);
    opcodeReg(e, POP_R, reg);
  } else if (k == SIZE_ZERO) {
    putByte(e, XOR_RM_R);
    regReg(e, reg, reg);
  } else if (wide(e) && v.num > 0 && v.num <= (int64_t)UINT32_MAX) {
    opcodeReg(e, MOV_R_IMM, reg);
    e->out = AEs_X864_put32aft(v, e->out);
  } else if (wide(e) && k == SIZE_64) {
    gatherW(e);
    opcodeReg(e, MOV_R_IMM, reg);
    e->out = AEs_X864_put64aft(v, e->out);
  } else if (wide(e)) {
    gatherW(e);
    putByte(e, MOV_RM_IMM32);
    regReg(e, 0, reg);
    e->out = AEs_X864_put32aft(v, e->out);
  } else {
    opcodeReg(e, MOV_R_IMM, reg);
    e->out = AEs_X864_put32aft(v, e->out);
  }
  endInsn(e);
}

}  // namespace

// ---- branch classes ---------------------------------------------------------------

namespace {

// Sums the length bounds of list[from..to). Once even the smaller sum is
// past every threshold a branch class compares with (a rel8 reaches 127
// forward, 128 back), further records cannot change the class, so the sums
// stop there; this keeps measuring long straight-line code linear.
void sumBounds(const X864Insn* list, Word from, Word to, int64_t* minSum, int64_t* maxSum) {
  *minSum = 0;
  *maxSum = 0;
  for (Word i = from; i < to && *minSum <= -INT8_MIN; i++) {
    *minSum += list[i].minLen;
    *maxSum += list[i].maxLen;
  }
}

// The displacement nearest to 0 decides.
int shortEstimate(int64_t lo, int64_t hi) {
  if (lo > 0) return fitsInt8(lo) ? BRANCH_REL8 : BRANCH_REL32;
  if (hi < 0) return fitsInt8(hi) ? BRANCH_REL8 : BRANCH_REL32;
  return BRANCH_NONE;
}

// The displacement farthest from 0 decides.
int longEstimate(int64_t lo, int64_t hi) {
  if (lo != 0) {
    if (lo < INT8_MIN) return BRANCH_REL32;
    return hi <= INT8_MAX ? BRANCH_REL8 : BRANCH_REL32;
  }
  if (hi == 0) return BRANCH_NONE;
  return hi <= INT8_MAX ? BRANCH_REL8 : BRANCH_REL32;
}

}  // namespace

// Calls: rel32, except 64-bit calls to an absolute address (class 3). Other
// branches: the displacement to the label is bounded by the length bounds of
// the records in between (forward) or from the label up to and including the
// branch (backward), and classed by the nearest (pass 0) or farthest (pass 1)
// displacement. A conditional branch to an address that is no label has no
// distance to measure and takes the 32-bit form.
int AEs_X864_jmpSize(X864Value v, const X864Insn* branch, int wide, int call, const VarInfo* vars,
                     const X864Insn* listStart) {
  if (call) return !wide || v.kind == KIND_LABEL ? BRANCH_REL32 : BRANCH_ABS64;
  if (v.kind != KIND_LABEL) return BRANCH_REL32;
  Word r = (Word)(branch - listStart);
  Word t = vars[v.num].labelAt;
  int64_t lo, hi, minSum, maxSum;
  if (t > r + 1) {
    sumBounds(listStart, r + 1, t, &lo, &hi);
  } else {
    sumBounds(listStart, t, r + 1, &minSum, &maxSum);
    lo = -maxSum;
    hi = -minSum;
  }
  return v.pass == 0 ? shortEstimate(lo, hi) : longEstimate(lo, hi);
}

// ---- operations -------------------------------------------------------------------

namespace {

void encPushPop(Enc* e) { opcodeReg(e, e->r->ext == EXT_PUSH ? PUSH_R : POP_R, e->r->reg); }

// The tier's jump to a label: classed like a conditional branch (nothing
// for a jump to the next byte).
void encNearestJmp(Enc* e, X864Value t) {
  int cls = AEs_X864_jmpSize(t, e->r, wide(e), 0, e->c->vars, e->list);
  if (cls == BRANCH_NONE) return;
  if (cls == BRANCH_REL8) {
    putByte(e, JMP_REL8);
    e->out = AEs_X864_put8aft1(t, e->out, e->ap, e->r, e->c->vars, e->list);
    return;
  }
  putByte(e, JMP_REL32);
  e->out = AEs_X864_put32aft1(t, e->out, e->ap, e->r, e->c->vars, e->list);
}

// Call or jump: rel32 to a label or (32-bit output) an absolute address; in
// 64-bit output an absolute target is reached through rax.
void encCallJmp(Enc* e) {
  const X864Insn* r = e->r;
  X864Value t = targetValue(e);
  if (r->ext == EXT_JMP_NEAREST && t.kind == KIND_LABEL) {
    encNearestJmp(e, t);
    return;
  }
  bool call = r->ext == EXT_CALL;
  int cls = AEs_X864_jmpSize(t, r, wide(e), 1, e->c->vars, e->list);
  if (cls == BRANCH_ABS64) {
    gatherW(e);
    opcodeReg(e, MOV_R_IMM, RAX);
    e->out = AEs_X864_put64aft(t, e->out);
    endInsn(e);
    putByte(e, GRP5_RM);
    regReg(e, call ? GRP5_CALL : GRP5_JMP, RAX);
    return;
  }
  putByte(e, call ? CALL_REL32 : JMP_REL32);
  e->out = AEs_X864_put32aft1(t, e->out, e->ap, r, e->c->vars, e->list);
}

void encJcc(Enc* e) {
  const X864Insn* r = e->r;
  X864Value t = targetValue(e);
  int cls = AEs_X864_jmpSize(t, r, wide(e), 0, e->c->vars, e->list);
  if (cls == BRANCH_NONE) return;
  if (cls == BRANCH_REL8) {
    putByte(e, JCC_SHORT + (r->ext & 15));
    e->out = AEs_X864_put8aft1(t, e->out, e->ap, r, e->c->vars, e->list);
    return;
  }
  putByte(e, TWO_BYTE);
  putByte(e, JCC_NEAR + (r->ext & 15));
  e->out = AEs_X864_put32aft1(t, e->out, e->ap, r, e->c->vars, e->list);
}

// Ops 4 and 22: a register operand is copied, a constant loaded, a memory
// operand read with memOpcode (mov or lea). Other modes have no form.
void encLoad(Enc* e, int memOpcode) {
  const X864Insn* r = e->r;
  if (r->mode == X864_MODE_REG) {
    gatherW(e);
    putByte(e, MOV_RM_R);
    regReg(e, r->base, r->reg);
  } else if (r->mode == X864_MODE_CONST) {
    loadConstant(e, dispValue(e), r->reg, e->c->shortConst);
  } else if (isMemoryMode(r->mode)) {
    gatherW(e);
    putByte(e, memOpcode);
    regOperand(e, r->reg);
  }
}

void encStore(Enc* e) {
  gatherW(e);
  putByte(e, MOV_RM_R);
  regOperand(e, e->r->reg);
}

// A 64-bit constant that no imm32 holds: load it into the scratch register
// and apply the register form, reg = reg OP scratch.
void encViaScratch(Enc* e, const uint8_t* opcode, int opcodeLen) {
  loadConstant(e, dispValue(e), X864_SCRATCH_REG, 0);
  gatherW(e);
  for (int i = 0; i < opcodeLen; i++) putByte(e, opcode[i]);
  regReg(e, e->r->reg, X864_SCRATCH_REG);
}

// Op 8 with a constant: inc/dec, test for compare with 0, the 64-bit
// scratch form, the accumulator form with imm32, the group-1 form with the
// immediate's size - the first that applies.
void encArithConst(Enc* e) {
  const X864Insn* r = e->r;
  int ext = r->ext & 7;
  if (!wide(e) && e->c->shortIncDec && r->dispKind == KIND_PLAIN && r->disp == 1 &&
      (ext == ALU_ADD || ext == ALU_SUB)) {
    putByte(e, (ext == ALU_ADD ? INC_R32 : DEC_R32) + (r->reg & 7));
    return;
  }
  X864Value v = dispValue(e);
  int k = AEs_X864_indBit0(v);
  if (k == SIZE_64 && wide(e)) {
    const uint8_t opcode[] = {(uint8_t)(ALU_R_RM + ext * 8)};
    encViaScratch(e, opcode, 1);
    return;
  }
  gatherW(e);
  if (k == SIZE_ZERO && ext == ALU_CMP) {
    putByte(e, TEST_RM_R);
    regReg(e, r->reg, r->reg);
  } else if (!imm8Fits(k) && r->reg == RAX) {
    putByte(e, ALU_ACC_IMM + ext * 8);
    immediate(e, v, k);
  } else {
    regRegImm(e, GRP1_RM_IMM8, GRP1_RM_IMM32, ext, r->reg, v);
  }
}

void encArith(Enc* e) {
  if (e->r->mode == X864_MODE_CONST) {
    encArithConst(e);
    return;
  }
  gatherW(e);
  putByte(e, ALU_R_RM + (e->r->ext & 7) * 8);
  regOperand(e, e->r->reg);
}

void encImul(Enc* e) {
  const X864Insn* r = e->r;
  if (r->mode != X864_MODE_CONST) {
    gatherW(e);
    putByte(e, TWO_BYTE);
    putByte(e, IMUL_R_RM);
    regOperand(e, r->reg);
    return;
  }
  X864Value v = dispValue(e);
  if (AEs_X864_indBit0(v) == SIZE_64 && wide(e)) {
    const uint8_t opcode[] = {TWO_BYTE, IMUL_R_RM};
    encViaScratch(e, opcode, 2);
    return;
  }
  gatherW(e);
  regRegImm(e, IMUL_R_RM_IMM8, IMUL_R_RM_IMM32, r->reg, r->reg, v);
}

// Op 10: a constant operand goes through rcx, which the group-3 operation
// then reads.
void encUnary(Enc* e) {
  const X864Insn* r = e->r;
  if (r->mode == X864_MODE_CONST) {
    loadConstant(e, dispValue(e), RCX, e->c->shortConst);
    gatherW(e);
    putByte(e, GRP3_RM);
    regReg(e, r->ext, RCX);
    return;
  }
  gatherW(e);
  putByte(e, GRP3_RM);
  regOperand(e, r->ext);
}

// setcc al, then zero-extend al into reg (with its own REX.R for r8 to r15).
void encSetcc(Enc* e) {
  putByte(e, TWO_BYTE);
  putByte(e, SETCC + (e->r->ext & 15));
  putByte(e, modRm(MOD_REGISTER, 0, RAX));
  endInsn(e);
  putByte(e, TWO_BYTE);
  putByte(e, MOVZX_R_RM8);
  regReg(e, e->r->reg, RAX);
}

void encShiftImm(Enc* e) {
  const X864Insn* r = e->r;
  gatherW(e);
  bool once = r->targetKind == KIND_PLAIN && r->target == 1;
  putByte(e, once ? SHIFT_RM_1 : SHIFT_RM_IMM8);
  regReg(e, r->ext, r->reg);
  if (!once) e->out = AEs_X864_put8aft(targetValue(e), e->out);
}

// Reg-only operations: opcode, rr(field, reg).
void encRegForm(Enc* e, int opcode, int regField) {
  gatherW(e);
  putByte(e, opcode);
  regReg(e, regField, e->r->reg);
}

// Ops 19 and 20: 0F, A0 + ext, operand, and for op 20 an imm8 count.
void encOp0F(Enc* e, bool withCount) {
  gatherW(e);
  putByte(e, TWO_BYTE);
  putByte(e, OP0F_A0 + e->r->ext);
  regOperand(e, e->r->reg);
  if (withCount) e->out = AEs_X864_put8aft(targetValue(e), e->out);
}

// Encodes one record (maxLen not 0) at out; returns the end of its bytes.
uint8_t* encodeRecord(const X864Context* c, const X864Insn* r, uint8_t* out, int modeIndex,
                      int pass, GrowBuf* ap, const X864Insn* list) {
  Enc e = {out, out, 0, modeIndex, pass, ap, c, r, list};
  switch (r->code) {
    case XOP_NOP: break;
    case XOP_RET: putByte(&e, RET); break;
    case XOP_PUSHPOP: encPushPop(&e); break;
    case XOP_CALLJMP: encCallJmp(&e); break;
    case XOP_LOAD: encLoad(&e, MOV_R_RM); break;
    case XOP_LEA: encLoad(&e, LEA_R_M); break;
    case XOP_STORE: encStore(&e); break;
    case XOP_ARITH: encArith(&e); break;
    case XOP_IMUL: encImul(&e); break;
    case XOP_UNARY: encUnary(&e); break;
    case XOP_SIGNEXT:
      gatherW(&e);
      putByte(&e, CDQ);
      break;
    case XOP_SETCC: encSetcc(&e); break;
    case XOP_JCC: encJcc(&e); break;
    case XOP_SHIFTCL: encRegForm(&e, SHIFT_RM_CL, r->ext); break;
    case XOP_SHIFTIMM: encShiftImm(&e); break;
    case XOP_TEST: encRegForm(&e, TEST_RM_R, r->reg); break;
    case XOP_UNARYREG: encRegForm(&e, GRP3_RM, r->ext); break;
    case XOP_OP0F: encOp0F(&e, false); break;
    case XOP_OP0FIMM: encOp0F(&e, true); break;
    case XOP_FILL:
      for (int k = 0; k < r->maxLen; k++) putByte(&e, INT3);
      break;
    default: aFatal("AEs_X864_putBin: internal error #0 : op=0x%x", r->code);
  }
  endInsn(&e);
  return e.out;
}

}  // namespace

// Encodes the records from first to end one after another at out, passing
// over those with maxLen 0; returns the number of bytes written.
int AEs_X864_putBin(X864Context* c, X864Insn* first, X864Insn* end, uint8_t* out, int modeIndex,
                    int pass, GrowBuf* ap, X864Insn* listStart) {
  uint8_t* p = out;
  for (const X864Insn* r = first; r < end; r++) {
    if (r->maxLen == 0) continue;
    p = encodeRecord(c, r, p, modeIndex, pass, ap, listStart);
  }
  return (int)(p - out);
}
