// Record builders for a tier that makes its own instruction list
// (records.h): each appends one X864Insn of one operand shape with the
// bounds of its operation for the list's width and the statement set with
// x864SetSource. The default tier's templates write the same records from
// template text; both are encoded by the one encoder.
#include "records.h"

#include <stdio.h>
#include <string.h>

#include "codegen.h"

namespace {

bool wide(const X864Context* c) { return x864Modes[c->modeIndex].x64; }

X864Insn* rec(X864Context* c, int code) {
  GrowBuf* g = &c->insns;
  GrowBuf_reserve(g, g->len + (Word)sizeof(X864Insn));
  X864Insn* r = (X864Insn*)(g->data + g->len);
  g->len += (Word)sizeof(X864Insn);
  memset(r, 0, sizeof *r);
  x864SetOp(r, code, wide(c));
  r->src = c->src;
  r->reg = r->base = r->index = X86_NO_REG;
  return r;
}

void setMem(X864Insn* r, int base, int index, int scale, Word disp) {
  r->base = (uint8_t)(base < 0 ? (int)X86_NO_REG : base);
  r->index = (uint8_t)(index < 0 ? (int)X86_NO_REG : index);
  r->scale = index < 0 ? 0 : (uint8_t)scale;
  r->disp = disp;
  r->mode = (uint8_t)((base >= 0 ? X864_MODE_BASE : 0) | (index >= 0 ? X864_MODE_INDEX : 0) |
                      (disp != 0 || (base < 0 && index < 0) ? X864_MODE_DISP : 0));
}

void setOpnd(X864Insn* r, X864Opnd v) {
  if (v.kind == X864Opnd::REG) {
    r->mode = X864_MODE_REG;
    r->base = (uint8_t)v.reg;
  } else if (v.kind == X864Opnd::IMM) {
    r->mode = X864_MODE_CONST;
    r->disp = v.imm;
  } else {
    setMem(r, v.base, v.index, v.scale, v.imm);
  }
}

// Record r takes the list's operand size; a constant operand is cut to
// the low 32 bits of a 32-bit operation, zero-extended for a move (the
// value the register gets) and sign-extended for the others (the imm32
// field the encoder writes, which the operation reads at 32 bits).
X864Insn* sized(const X864Context* c, X864Insn* r) {
  if (!c->op32 || !wide(c)) return r;
  r->op32 = 1;
  if (r->mode == X864_MODE_CONST)
    r->disp = r->code == XOP_LOAD ? (Word)(uint32_t)r->disp : (Word)(int32_t)r->disp;
  return r;
}

X864Insn* withReg(X864Context* c, int code, int ext, int reg) {
  X864Insn* r = rec(c, code);
  r->ext = (uint8_t)ext;
  r->reg = (uint8_t)reg;
  return r;
}

void branch(X864Context* c, int code, int ext, Word label) {
  X864Insn* r = rec(c, code);
  r->ext = (uint8_t)ext;
  r->targetKind = KIND_LABEL;
  r->target = label;
}

}  // namespace

X864Context* x864OpenList(int mode) {
  if (!codeArea) return nullptr;
  X864Context* c = (X864Context*)aMalloc(sizeof(X864Context));
  x864Setup(c, mode);
  // The tier picks each record for speed: optmode's size forms (a constant
  // through push and pop, inc and dec) are left to the default tier.
  c->shortIncDec = 0;
  c->shortConst = 0;
  c->src = -1;
  return c;
}

void x864CloseList(X864Context* c) {
  GrowBuf_free(&c->insns);
  GrowBuf_free(&c->pads);
  aFree(c, sizeof(X864Context));
}

Word x864RecordCount(const X864Context* c) { return insnCount(c); }
void x864SetSource(X864Context* c, int32_t src) { c->src = src; }

void x864OperandSize(X864Context* c, int bits) { c->op32 = bits == 32; }

void x864Mov(X864Context* c, int reg, X864Opnd v) {
  X864Insn* r = withReg(c, XOP_LOAD, 0, reg);
  setOpnd(r, v);
  sized(c, r);
}

void x864Store(X864Context* c, X864Opnd mem, int reg) {
  setOpnd(withReg(c, XOP_STORE, 0, reg), mem);
}

void x864Alu(X864Context* c, int ext, int reg, X864Opnd v) {
  X864Insn* r = withReg(c, XOP_ARITH, ext, reg);
  setOpnd(r, v);
  sized(c, r);
}

void x864Imul(X864Context* c, int reg, X864Opnd v) {
  X864Insn* r = withReg(c, XOP_IMUL, 0, reg);
  setOpnd(r, v);
  sized(c, r);
}

void x864Lea(X864Context* c, int reg, X864Opnd mem) {
  X864Insn* r = withReg(c, XOP_LEA, 0, reg);
  setOpnd(r, mem);
  sized(c, r);
}

void x864ShiftImm(X864Context* c, int ext, int reg, Word count) {
  sized(c, withReg(c, XOP_SHIFTIMM, ext, reg))->target = count;
}

void x864ShiftCl(X864Context* c, int ext, int reg) { withReg(c, XOP_SHIFTCL, ext, reg); }
void x864UnaryReg(X864Context* c, int ext, int reg) {
  sized(c, withReg(c, XOP_UNARYREG, ext, reg));
}

void x864Unary(X864Context* c, int ext, X864Opnd v) {
  X864Insn* r = rec(c, XOP_UNARY);
  r->ext = (uint8_t)ext;
  setOpnd(r, v);
  sized(c, r);
}

void x864SignExtend(X864Context* c) { rec(c, XOP_SIGNEXT); }
void x864Setcc(X864Context* c, int cc, int reg) { withReg(c, XOP_SETCC, cc, reg); }

void x864Cmov(X864Context* c, int cc, int reg, X864Opnd v) {
  setOpnd(withReg(c, XOP_OP0F, op0fCmovExt(cc), reg), v);
}

void x864ShrdImm(X864Context* c, int dst, int src, Word count) {
  X864Insn* r = withReg(c, XOP_OP0FIMM, OP0F_SHRD_IMM, src);
  setOpnd(r, x864RegOpnd(dst));
  r->target = count;
}

void x864ShrdCl(X864Context* c, int dst, int src) {
  setOpnd(withReg(c, XOP_OP0F, OP0F_SHRD_CL, src), x864RegOpnd(dst));
}

void x864BitTest(X864Context* c, X864Opnd v, int bit) {
  X864Insn* r = withReg(c, XOP_OP0FIMM, OP0F_BT_IMM, BT_IMM_GROUP);
  setOpnd(r, v);
  r->target = bit;
}

void x864Jcc(X864Context* c, int cc, Word label) { branch(c, XOP_JCC, cc, label); }
void x864Jmp(X864Context* c, Word label) { branch(c, XOP_CALLJMP, EXT_JMP_NEAREST, label); }

void x864CallBuiltin(X864Context* c, Word entry) {
  X864Insn* r = rec(c, XOP_CALLJMP);
  r->ext = EXT_CALL;
  r->targetKind = KIND_ADDRESS;
  r->target = x864CallTarget(c->modeIndex + 1, entry);
}

void x864CallLabel(X864Context* c, Word label) { branch(c, XOP_CALLJMP, EXT_CALL, label); }

void x864Label(X864Context* c, Word label) {
  rec(c, XOP_LABEL)->target = label;
  c->vars[label].labelAt = insnCount(c) - 1;
}

void x864PaddingSpot(X864Context* c) {
  Word n = insnCount(c);
  const X864Insn* last = n > 0 ? insnBegin(c) + n - 1 : nullptr;
  bool stops =
      last && (last->code == XOP_RET || (last->code == XOP_CALLJMP && last->ext != EXT_CALL));
  if (!stops) return;
  rec(c, XOP_NOP);  // empty until aligned
  c->padSpot = n + 1;
}

void x864LoopPadding(X864Context* c, Word label) {
  X864PadGroup g = {c->padSpot - 1, -1, label, 0, 0};
  if (c->padSpot == 0) {
    g.jump = insnCount(c);
    rec(c, XOP_NOP);  // the jump, empty until the group needs it
    g.fill = insnCount(c);
    rec(c, XOP_NOP);
  }
  c->padSpot = 0;
  g.header = insnCount(c);
  if (!c->pads.data) GrowBuf_init(&c->pads, 64);
  GrowBuf_reserve(&c->pads, c->pads.len + (Word)sizeof(X864PadGroup));
  *(X864PadGroup*)(c->pads.data + c->pads.len) = g;
  c->pads.len += (Word)sizeof(X864PadGroup);
}

void x864LoopEnd(X864Context* c) {
  if (!c->pads.data || c->pads.len == 0) return;
  ((X864PadGroup*)(c->pads.data + c->pads.len))[-1].end = insnCount(c);
}

int x864StoredRegister(const X864Context* c, X864Opnd mem) {
  if (mem.kind != X864Opnd::MEM || insnCount(c) == 0) return -1;
  const X864Insn& last = ((const X864Insn*)c->insns.data)[insnCount(c) - 1];
  X864Insn want = {};
  setMem(&want, mem.base, mem.index, mem.scale, mem.imm);
  bool same = last.code == XOP_STORE && last.base == want.base && last.index == want.index &&
              last.disp == mem.imm;
  return same ? last.reg : -1;
}

bool x864JustStored(const X864Context* c, int reg, X864Opnd mem) {
  return x864StoredRegister(c, mem) == reg && reg >= 0;
}

void x864Prologue(X864Context* c, Word slots) {
  unsigned mask = x864Modes[c->modeIndex].saveMask;
  for (int reg = X86_REG_COUNT - 1; reg >= 0; reg--)
    if (mask >> reg & 1) withReg(c, XOP_PUSHPOP, EXT_PUSH, reg);
  x864Alu(c, ALU_SUB, RSP, x864ImmOpnd(x864FrameSize(slots, x864Modes[c->modeIndex].wordSize)));
}

void x864Epilogue(X864Context* c, Word slots) {
  c->retIndex = insnCount(c);
  x864Alu(c, ALU_ADD, RSP, x864ImmOpnd(x864FrameSize(slots, x864Modes[c->modeIndex].wordSize)));
  unsigned mask = x864Modes[c->modeIndex].saveMask;
  for (int reg = 0; reg < X86_REG_COUNT; reg++)
    if (mask >> reg & 1) withReg(c, XOP_PUSHPOP, EXT_POP, reg);
  rec(c, XOP_RET);
}

void x864FrameBase(X864Context* c) { x864Mov(c, RBP, x864RegOpnd(RSP)); }

void x864FunctionEnter(X864Context* c, unsigned saved, Word bytes) {
  for (int reg = X86_REG_COUNT - 1; reg >= 0; reg--)
    if (saved >> reg & 1) withReg(c, XOP_PUSHPOP, EXT_PUSH, reg);
  if (bytes) x864Alu(c, ALU_SUB, RSP, x864ImmOpnd(bytes));
}

void x864FunctionLeave(X864Context* c, unsigned saved, Word bytes) {
  if (bytes) x864Alu(c, ALU_ADD, RSP, x864ImmOpnd(bytes));
  for (int reg = 0; reg < X86_REG_COUNT; reg++)
    if (saved >> reg & 1) withReg(c, XOP_PUSHPOP, EXT_POP, reg);
  rec(c, XOP_RET);
}

void x864CellBase(X864Context* c) {
  if (wide(c)) x864Mov(c, X864_SCRATCH_REG, x864ImmOpnd((Word)&tokenValue[0]));
}

namespace {

X864Opnd cell(const X864Context* c, Word t) {
  if (wide(c)) return x864MemOpnd(X864_SCRATCH_REG, -1, 0, (Word)sizeof(Word) * t);
  return x864MemOpnd(-1, -1, 0, (Word)&tokenValue[t]);
}

}  // namespace

void x864CellLoad(X864Context* c, Word t, int reg) { x864Mov(c, reg, cell(c, t)); }
void x864CellStore(X864Context* c, Word t, int reg) { x864Store(c, cell(c, t), reg); }

void x864MarkStep(X864Context* c, Word first, bool mid) {
  X864Insn* list = insnBegin(c);
  Word end = insnCount(c);
  if (mid && first < end) list[first].mid = 1;
  x864MarkInside(list + first, list + end);
}

void x864ListSlotCount(int slots) { printf("x864_optimize=%d\n", slots); }
