// Machine-code encoder: X864Insn records to 32-bit or 64-bit x86 code.
// Layers, bottom up:
//   bytes      - little-endian immediates (put8aft, put32aft, put64aft) and
//                relative branch fields with their fix-ups (put8aft1/put32aft1);
//   operands   - ModRM, SIB and displacement (putModRm), where the rsp/r12
//                SIB, the rbp/r13 zero displacement and the 64-bit absolute
//                SIB are decided, and the register-to-register form (regReg);
//   constants  - size classes (indBit0) and the shortest register load of a
//                constant (indBit1);
//   operations - one small function per template operation, chosen by the
//                dispatch switch in encodeRecord.
// While a record is encoded the REX bits it needs are gathered in Enc::rex
// and, when any is set, one prefix byte is inserted at Enc::insert (the start
// of the record, or just after a constant load that the operation begins
// with) by moving the bytes after it up by one. Opcode bytes are the named
// constants of X86Byte; group operation numbers (the ext of a record) are the
// x86 ModRM reg-field values.
#include <string.h>

#include "x864.h"

namespace {

enum X86Byte : uint8_t {
  REX = 0x40,
  ALU_R_RM = 0x03,     // + op * 8: op reg, r/m
  ALU_ACC_IMM = 0x05,  // + op * 8: op eax/rax, imm32
  INC_R32 = 0x40,      // + reg (32-bit code only)
  DEC_R32 = 0x48,
  PUSH_R = 0x50,
  POP_R = 0x58,
  IMUL_R_RM_IMM32 = 0x69,
  PUSH_IMM8 = 0x6A,
  IMUL_R_RM_IMM8 = 0x6B,
  JCC_SHORT = 0x70,  // + condition
  GRP1_RM_IMM32 = 0x81,
  GRP1_RM_IMM8 = 0x83,
  TEST_RM_R = 0x85,
  MOV_RM_R = 0x89,
  MOV_R_RM = 0x8B,
  LEA_R_M = 0x8D,
  CDQ = 0x99,
  MOV_R_IMM = 0xB8,  // + reg
  SHIFT_RM_IMM8 = 0xC1,
  RET = 0xC3,
  MOV_RM_IMM32 = 0xC7,
  SHIFT_RM_1 = 0xD1,
  SHIFT_RM_CL = 0xD3,
  CALL_REL32 = 0xE8,
  JMP_REL32 = 0xE9,
  GRP3_RM = 0xF7,
  GRP5_RM = 0xFF,
  XOR_RM_R = 0x31,
  TWO_BYTE = 0x0F,
  // second bytes after 0F
  JCC_NEAR = 0x80,  // + condition
  SETCC = 0x90,     // + condition
  OP0F_A0 = 0xA0,   // + ext: shld/shrd family
  IMUL_R_RM = 0xAF,
  MOVZX_R_RM8 = 0xB6,
};

enum RexBit : uint8_t { REX_B = 1, REX_X = 2, REX_R = 4, REX_W = 8 };

// ModRM and SIB field values with a meaning of their own.
enum ModRmCode {
  MOD_REGISTER = 3,  // mod: register operand
  RM_SIB = 4,        // rm: a SIB byte follows
  RM_DISP32 = 5,     // rm with mod 0, and SIB base with mod 0: no base, disp32
  SIB_NO_INDEX = 4,  // SIB index: none
};

enum X86Reg { RAX = 0, RCX = 1, RSP = 4, RBP = 5, R11 = 11 };

enum GroupOp { ALU_ADD = 0, ALU_SUB = 5, ALU_CMP = 7, GRP5_CALL = 2, GRP5_JMP = 4 };

// Register that takes a 64-bit constant operand of op 8 or op 9 which no
// 32-bit immediate can hold; nothing else in the generated code uses it.
const int WIDE_CONST_SCRATCH = R11;

enum SizeClass { SIZE_ZERO = 0, SIZE_8 = 1, SIZE_32 = 2, SIZE_64 = 3 };
enum BranchClass { BRANCH_NONE = 0, BRANCH_REL8 = 1, BRANCH_REL32 = 2, BRANCH_ABS64 = 3 };
enum { KIND_PLAIN = 0, KIND_LABEL = 1, KIND_ADDRESS = 2 };
enum { FIXUP_REL8 = 0, FIXUP_REL32 = 1 };

uint8_t rr(int x, int y) { return (uint8_t)(MOD_REGISTER << 6 | (x & 7) << 3 | (y & 7)); }
bool isHigh(int reg) { return reg > 7 && reg <= 15; }

uint8_t* putLE(uint8_t* out, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; i++) *out++ = (uint8_t)(v >> (8 * i));
  return out;
}

// Appends one fix-up entry of four words; a null list (measuring) keeps none.
void addFixup(GrowBuf* ap, Word kind, uint8_t* field, Word from, Word to) {
  if (!ap) return;
  if (!ap->data) GrowBuf_init(ap, 256);
  GrowBuf_reserve(ap, ap->len + 4 * (Word)sizeof(Word));
  Word* e = (Word*)(ap->data + ap->len);
  e[0] = kind;
  e[1] = (Word)field;
  e[2] = from;
  e[3] = to;
  ap->len += 4 * (Word)sizeof(Word);
}

// Sums the length bounds of list[from..to). Once even the smaller sum is
// past every threshold a branch class compares with (a rel8 reaches 127
// forward, 128 back), further records cannot change the class, so the sums
// stop there; this keeps measuring long straight-line code linear.
void sumBounds(const X864Insn* list, Word from, Word to, int64_t* minSum, int64_t* maxSum) {
  *minSum = 0;
  *maxSum = 0;
  for (Word i = from; i < to && *minSum <= 128; i++) {
    *minSum += list[i].minLen;
    *maxSum += list[i].maxLen;
  }
}

int shortEstimate(int64_t lo, int64_t hi) {
  if (lo > 0) return lo <= 127 ? BRANCH_REL8 : BRANCH_REL32;
  if (hi < 0) return hi >= -128 ? BRANCH_REL8 : BRANCH_REL32;
  return BRANCH_NONE;
}

int longEstimate(int64_t lo, int64_t hi) {
  if (lo != 0) {
    if (lo < -128) return BRANCH_REL32;
    return hi <= 127 ? BRANCH_REL8 : BRANCH_REL32;
  }
  if (hi == 0) return BRANCH_NONE;
  return hi <= 127 ? BRANCH_REL8 : BRANCH_REL32;
}

// ---- operation layer ------------------------------------------------------

struct Enc {
  uint8_t* out;     // next byte
  uint8_t* insert;  // where the REX prefix goes
  uint8_t rex;      // gathered REX bits
  int modeIndex;    // 0: 32-bit output
  int pass;
  GrowBuf* ap;
  const X864Context* c;
  const X864Insn* r;
  const X864Insn* list;
};

bool wide(const Enc* e) { return e->modeIndex != 0; }
void emit(Enc* e, int byte) { *e->out++ = (uint8_t)byte; }
void gatherW(Enc* e) {
  if (wide(e)) e->rex |= REX_W;
}
X864Value dispValue(const Enc* e) { return {e->r->disp, e->pass, e->r->dispKind}; }
X864Value targetValue(const Enc* e) { return {e->r->target, e->pass, e->r->targetKind}; }

// rr(regField, rmField), with R and B for r8 to r15.
void regReg(Enc* e, int regField, int rmField) {
  if (isHigh(regField)) e->rex |= REX_R;
  if (isHigh(rmField)) e->rex |= REX_B;
  emit(e, rr(regField, rmField));
}

void operand(Enc* e, int x) {
  e->out = AEs_X864_putModRm(e->out, &e->rex, e->r, x, e->modeIndex, e->pass, e->ap);
}

// Loads v into reg; a prefix gathered afterwards goes behind the load.
void loadConstant(Enc* e, X864Value v, int reg, int shortConst) {
  e->out = AEs_X864_indBit1(e->out, v, reg, e->modeIndex, e->ap, shortConst);
  e->insert = e->out;
}

void encPushPop(Enc* e) {
  int reg = e->r->reg;
  if (isHigh(reg)) e->rex |= REX_B;
  emit(e, (e->r->ext == 0 ? PUSH_R : POP_R) + (reg & 7));
}

// Call or jump: rel32 to a label or (32-bit output) an absolute address; in
// 64-bit output an absolute target is reached through rax.
void encCallJmp(Enc* e) {
  const X864Insn* r = e->r;
  X864Value t = targetValue(e);
  bool call = r->ext == 0;
  int cls = AEs_X864_jmpSize(t, r, wide(e), 1, e->c->vars, e->list);
  if (cls == BRANCH_ABS64) {
    emit(e, REX | REX_W);
    emit(e, MOV_R_IMM + RAX);
    e->out = AEs_X864_put64aft(t, e->out);
    emit(e, GRP5_RM);
    emit(e, rr(call ? GRP5_CALL : GRP5_JMP, RAX));
    return;
  }
  emit(e, call ? CALL_REL32 : JMP_REL32);
  e->out = AEs_X864_put32aft1(t, e->out, e->ap, r, e->c->vars, e->list);
}

void encJcc(Enc* e) {
  const X864Insn* r = e->r;
  X864Value t = targetValue(e);
  int cls = AEs_X864_jmpSize(t, r, wide(e), 0, e->c->vars, e->list);
  if (cls == BRANCH_NONE) return;
  if (cls == BRANCH_REL8) {
    emit(e, JCC_SHORT + (r->ext & 15));
    e->out = AEs_X864_put8aft1(t, e->out, e->ap, r, e->c->vars, e->list);
    return;
  }
  emit(e, TWO_BYTE);
  emit(e, JCC_NEAR + (r->ext & 15));
  e->out = AEs_X864_put32aft1(t, e->out, e->ap, r, e->c->vars, e->list);
}

// Ops 4 and 22: a register operand is copied, a constant loaded, a memory
// operand read with memOpcode (mov or lea). Other modes have no form.
void encLoad(Enc* e, int memOpcode) {
  const X864Insn* r = e->r;
  if (r->mode == X864_MODE_REG) {
    gatherW(e);
    emit(e, MOV_RM_R);
    regReg(e, r->base, r->reg);
  } else if (r->mode == X864_MODE_CONST) {
    loadConstant(e, dispValue(e), r->reg, e->c->shortConst);
  } else if (r->mode <= 7) {
    gatherW(e);
    emit(e, memOpcode);
    operand(e, r->reg);
  }
}

void encStore(Enc* e) {
  gatherW(e);
  emit(e, MOV_RM_R);
  operand(e, e->r->reg);
}

// A 64-bit constant that no imm32 holds: load it into the scratch register
// and apply the register form, reg = reg OP r11.
void encViaScratch(Enc* e, const uint8_t* opcode, int opcodeLen) {
  X864Value v = dispValue(e);
  loadConstant(e, v, WIDE_CONST_SCRATCH, 0);
  gatherW(e);
  for (int i = 0; i < opcodeLen; i++) emit(e, opcode[i]);
  regReg(e, e->r->reg, WIDE_CONST_SCRATCH);
}

// Op 8 with a constant: inc/dec, test for compare with 0, imm8, the 64-bit
// scratch form, the accumulator form, imm32 - the first that applies.
void encArithConst(Enc* e) {
  const X864Insn* r = e->r;
  int ext = r->ext & 7;
  if (!wide(e) && e->c->shortIncDec && r->dispKind == KIND_PLAIN && r->disp == 1 &&
      (ext == ALU_ADD || ext == ALU_SUB)) {
    emit(e, (ext == ALU_ADD ? INC_R32 : DEC_R32) + (r->reg & 7));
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
    emit(e, TEST_RM_R);
    regReg(e, r->reg, r->reg);
  } else if (k <= SIZE_8) {
    emit(e, GRP1_RM_IMM8);
    regReg(e, ext, r->reg);
    e->out = AEs_X864_put8aft(v, e->out);
  } else {
    if (r->reg == RAX) {
      emit(e, ALU_ACC_IMM + ext * 8);
    } else {
      emit(e, GRP1_RM_IMM32);
      regReg(e, ext, r->reg);
    }
    e->out = AEs_X864_put32aft(v, e->out);
  }
}

void encArith(Enc* e) {
  if (e->r->mode == X864_MODE_CONST) {
    encArithConst(e);
    return;
  }
  gatherW(e);
  emit(e, ALU_R_RM + (e->r->ext & 7) * 8);
  operand(e, e->r->reg);
}

void encImul(Enc* e) {
  const X864Insn* r = e->r;
  if (r->mode != X864_MODE_CONST) {
    gatherW(e);
    emit(e, TWO_BYTE);
    emit(e, IMUL_R_RM);
    operand(e, r->reg);
    return;
  }
  X864Value v = dispValue(e);
  int k = AEs_X864_indBit0(v);
  if (k == SIZE_64 && wide(e)) {
    const uint8_t opcode[] = {TWO_BYTE, IMUL_R_RM};
    encViaScratch(e, opcode, 2);
    return;
  }
  gatherW(e);
  emit(e, k <= SIZE_8 ? IMUL_R_RM_IMM8 : IMUL_R_RM_IMM32);
  regReg(e, r->reg, r->reg);
  e->out = k <= SIZE_8 ? AEs_X864_put8aft(v, e->out) : AEs_X864_put32aft(v, e->out);
}

// Op 10: a constant operand goes through rcx, which the group-3 operation
// then reads.
void encUnary(Enc* e) {
  const X864Insn* r = e->r;
  if (r->mode == X864_MODE_CONST) {
    loadConstant(e, dispValue(e), RCX, e->c->shortConst);
    gatherW(e);
    emit(e, GRP3_RM);
    regReg(e, r->ext, RCX);
    return;
  }
  gatherW(e);
  emit(e, GRP3_RM);
  operand(e, r->ext);
}

// setcc al, then zero-extend al into reg (with its own REX.R for r8 to r15).
void encSetcc(Enc* e) {
  int reg = e->r->reg;
  emit(e, TWO_BYTE);
  emit(e, SETCC + (e->r->ext & 15));
  emit(e, rr(0, RAX));
  if (isHigh(reg)) emit(e, REX | REX_R);
  emit(e, TWO_BYTE);
  emit(e, MOVZX_R_RM8);
  emit(e, rr(reg, RAX));
}

void encShiftImm(Enc* e) {
  const X864Insn* r = e->r;
  gatherW(e);
  bool once = r->targetKind == KIND_PLAIN && r->target == 1;
  emit(e, once ? SHIFT_RM_1 : SHIFT_RM_IMM8);
  regReg(e, r->ext, r->reg);
  if (!once) e->out = AEs_X864_put8aft(targetValue(e), e->out);
}

// Reg-only operations: opcode, rr(field, reg).
void encRegForm(Enc* e, int opcode, int regField) {
  gatherW(e);
  emit(e, opcode);
  regReg(e, regField, e->r->reg);
}

// Ops 19 and 20: 0F, A0 + ext, operand, and for op 20 an imm8 count.
void encOp0F(Enc* e, bool withCount) {
  gatherW(e);
  emit(e, TWO_BYTE);
  emit(e, OP0F_A0 + e->r->ext);
  operand(e, e->r->reg);
  if (withCount) e->out = AEs_X864_put8aft(targetValue(e), e->out);
}

void insertRex(Enc* e) {
  if (!e->rex) return;
  memmove(e->insert + 1, e->insert, (size_t)(e->out - e->insert));
  *e->insert = (uint8_t)(REX | e->rex);
  e->out++;
}

// Encodes one record (maxLen not 0) at out; returns the end of its bytes.
uint8_t* encodeRecord(const X864Context* c, const X864Insn* r, uint8_t* out, int modeIndex,
                      int pass, GrowBuf* ap, const X864Insn* list) {
  Enc e = {out, out, 0, modeIndex, pass, ap, c, r, list};
  switch (r->code) {
    case XOP_NOP: break;
    case XOP_RET: emit(&e, RET); break;
    case XOP_PUSHPOP: encPushPop(&e); break;
    case XOP_CALLJMP: encCallJmp(&e); break;
    case XOP_LOAD: encLoad(&e, MOV_R_RM); break;
    case XOP_LEA: encLoad(&e, LEA_R_M); break;
    case XOP_STORE: encStore(&e); break;
    case XOP_ARITH: encArith(&e); break;
    case XOP_IMUL: encImul(&e); break;
    case XOP_UNARY: encUnary(&e); break;
    case XOP_SIGNEXT: gatherW(&e); emit(&e, CDQ); break;
    case XOP_SETCC: encSetcc(&e); break;
    case XOP_JCC: encJcc(&e); break;
    case XOP_SHIFTCL: encRegForm(&e, SHIFT_RM_CL, r->ext); break;
    case XOP_SHIFTIMM: encShiftImm(&e); break;
    case XOP_TEST: encRegForm(&e, TEST_RM_R, r->reg); break;
    case XOP_UNARYREG: encRegForm(&e, GRP3_RM, r->ext); break;
    case XOP_OP0F: encOp0F(&e, false); break;
    case XOP_OP0FIMM: encOp0F(&e, true); break;
    default: aFatal("AEs_X864_putBin: internal error #0 : op=0x%x", r->code);
  }
  insertRex(&e);
  return e.out;
}

}  // namespace

// ---- byte layer ---------------------------------------------------------------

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

// ---- constant layer -------------------------------------------------------------

int AEs_X864_indBit0(X864Value v) {
  if (v.kind != KIND_PLAIN) aFatal("AEs_X864_indBit0: internal error #0");
  if (v.num == 0) return SIZE_ZERO;
  if (v.num >= -128 && v.num <= 127) return SIZE_8;
  if (v.num >= INT32_MIN && v.num <= INT32_MAX) return SIZE_32;
  return SIZE_64;
}

// Shortest load of v into reg: push/pop of an imm8 (when allowed), xor for 0,
// and in 64-bit output the zero-extending imm32, the sign-extending imm32 or
// the imm64 form.
uint8_t* AEs_X864_indBit1(uint8_t* out, X864Value v, int reg, int modeIndex, GrowBuf* ap,
                          int shortConst) {
  (void)ap;
  int k = AEs_X864_indBit0(v);
  bool high = isHigh(reg);
  if (shortConst && k == SIZE_8) {
    *out++ = PUSH_IMM8;
    out = AEs_X864_put8aft(v, out);
    if (high) *out++ = REX | REX_B;
    *out++ = (uint8_t)(POP_R + (reg & 7));
  } else if (k == SIZE_ZERO) {
    if (high) *out++ = REX | REX_R | REX_B;
    *out++ = XOR_RM_R;
    *out++ = rr(reg, reg);
  } else if (modeIndex != 0 && v.num > 0 && v.num <= (int64_t)UINT32_MAX) {
    if (high) *out++ = REX | REX_B;
    *out++ = (uint8_t)(MOV_R_IMM + (reg & 7));
    out = AEs_X864_put32aft(v, out);
  } else if (modeIndex != 0) {
    *out++ = (uint8_t)(REX | REX_W | (high ? REX_B : 0));
    if (k == SIZE_64) {
      *out++ = (uint8_t)(MOV_R_IMM + (reg & 7));
      return AEs_X864_put64aft(v, out);
    }
    *out++ = MOV_RM_IMM32;
    *out++ = rr(0, reg);
    out = AEs_X864_put32aft(v, out);
  } else {
    *out++ = (uint8_t)(MOV_R_IMM + (reg & 7));
    out = AEs_X864_put32aft(v, out);
  }
  return out;
}

// ---- operand layer ----------------------------------------------------------------

// Memory operands: no base means an absolute 32-bit address (with a SIB byte
// in 64-bit output, where rm 5 alone would be rip-relative); base rsp/r12
// needs a SIB byte; base rbp/r13 has no form without displacement, so it
// gets an 8-bit 0.
uint8_t* AEs_X864_putModRm(uint8_t* out, uint8_t* rex, const X864Insn* r, int x,
                           int modeIndex, int pass, GrowBuf* ap) {
  (void)ap;
  if (isHigh(x)) *rex |= REX_R;
  if (isHigh(r->base)) *rex |= REX_B;
  if (isHigh(r->index)) *rex |= REX_X;
  if (r->mode == X864_MODE_REG) {
    *out++ = rr(x, r->base);
    return out;
  }
  X864Value disp = {r->disp, pass, r->dispKind};
  int k = AEs_X864_indBit0(disp);
  bool hasBase = r->base <= 15;
  bool hasIndex = r->index <= 15;
  int b = r->base & 7;
  if (k > SIZE_32) k = SIZE_32;  // the low 32 bits
  if (hasBase && b == RBP && k == SIZE_ZERO) k = SIZE_8;
  if (!hasBase) k = SIZE_32;
  int mod = hasBase ? k : 0;
  int rm = hasBase ? b : RM_DISP32;
  bool sib = (hasBase && b == RSP) || hasIndex || (modeIndex != 0 && !hasBase);
  *out++ = (uint8_t)(mod << 6 | (x & 7) << 3 | (sib ? RM_SIB : rm));
  if (sib) {
    int scaleBits = r->scale == 2 ? 1 : r->scale == 4 ? 2 : r->scale == 8 ? 3 : 0;
    int indexBits = hasIndex ? (r->index & 7) : SIB_NO_INDEX;
    *out++ = (uint8_t)(scaleBits << 6 | indexBits << 3 | rm);
  }
  if (k == SIZE_8) return AEs_X864_put8aft(disp, out);
  if (k == SIZE_32) return AEs_X864_put32aft(disp, out);
  return out;
}

// ---- branch classes --------------------------------------------------------------

// Calls: rel32, except 64-bit calls to an absolute address (class 3). Other
// branches: the displacement to the label is bounded by the length bounds of
// the records in between (forward) or from the label up to and including the
// branch (backward), and classed by the nearest (pass 0) or farthest (pass 1)
// displacement. A conditional branch to an address that is no label has no
// distance to measure and takes the 32-bit form.
int AEs_X864_jmpSize(X864Value v, const X864Insn* branch, int wide, int call,
                     const VarInfo* vars, const X864Insn* listStart) {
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

// Encodes the records from first to end one after another at out, passing
// over those with maxLen 0; returns the number of bytes written.
int AEs_X864_putBin(X864Context* c, X864Insn* first, X864Insn* end, uint8_t* out,
                    int modeIndex, int pass, GrowBuf* ap, X864Insn* listStart) {
  uint8_t* p = out;
  for (const X864Insn* r = first; r < end; r++) {
    if (r->maxLen == 0) continue;
    p = encodeRecord(c, r, p, modeIndex, pass, ap, listStart);
  }
  return (int)(p - out);
}
