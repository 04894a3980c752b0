// Emission: LIR with its registers and slots into X864Insn records, the
// records the default tier makes, so that its encoder, branch relaxation,
// fix-ups and run path finish the code unchanged.
//
// The frame is the default tier's: the prologue pushes every register of
// the mode's save mask and reserves the outgoing argument area and the
// slots; slot k lies at rsp + (32 + k) * W. Variables live in their homes,
// a register or a slot each, while the code runs: the prologue loads every
// variable the program uses from its tokenValue cell, and the end of the
// program stores every variable the program writes back (in 64-bit code
// through r11, loaded with the address of the first cell). The homes are
// handed to the guarded run, so that a run stopped early stores them back.
//
// Two registers are the emitter's own, never allocated: the accumulator
// (rax/eax), where a result is made when its destination has no register,
// and a second scratch (r11, or edx in 32-bit code) for a source that has
// to be in a register. A spilled operand of an arithmetic instruction, a
// compare, the division, the conditional move or the multiply-high fix-up
// is read from its slot as a memory operand (or from the register that the
// record before stored into the slot); addresses and values that memory
// instructions need in registers are loaded into the scratch registers. Fixed-register sequences
// (division, multiply-high, shifts by a variable count, calls) read their sources before they
// overwrite anything an allocated value may live in; the allocator keeps values live across them
// out of the registers they overwrite.
#include <algorithm>
#include <initializer_list>

#include "../runtime/runtime.h"
#include "lir.h"

namespace {

const int NO_REG = -1;
typedef uint64_t UWordBits;

struct Emitter {
  Lir* f;
  X864Context* c;
  bool x64;
  int w;                           // word size in bytes
  int scratch2;                    // r11 or edx
  int32_t labelBase;               // VarInfo row of block 0's label
  Vec<Word> blockFirst, blockEnd;  // by block of a split's region: its records
  // By region: the records of its preheader after the copies into the
  // region's values, where those hold the variables already.
  Vec<Word> entryFirst, entryEnd;
  int32_t entering;         // the region whose preheader is being emitted, or -1
  int32_t paddedLoop;       // the loop of the last padding group, or NO_LOOP
  Vec<int32_t> lastOfLoop;  // by loop: its last block in the code
  int fn;                   // function whose code is being emitted, -1: the main code
  int32_t quick;            // the function's block that returns before its frame is made
  Vec<int32_t> quickOf;     // that block of each function, NO_BLOCK for none
  int32_t nextLabel;        // VarInfo row of the next label after the blocks'
};

// A value as the instructions see it: a register, an immediate, or its
// frame slot (memory from rsp).
typedef X864Opnd Val;

int32_t quickReturn(Emitter* e, int32_t b);
void quickCallTest(Emitter* e, int fn, Val* result, Val* a, Val* b, uint8_t* cc);

Val regVal(int reg) { return x864RegOpnd(reg); }
Val immVal(Word v) { return x864ImmOpnd(v); }

// A slot of the main frame lies at rsp + (32 + k) * W, addressed from rbp
// (the main code's rsp) in a program with functions so that their code
// reaches it too; a function's slot k lies above its outgoing area.
Val valOf(Emitter* e, int32_t o) {
  if (isConst(o)) return immVal(constValue(e->f, o));
  const Lir* f = e->f;
  const Loc& l = f->loc[o];
  if (l.reg >= 0) return regVal(l.reg);
  if (!hasFunctions(f)) return x864MemOpnd(RSP, -1, 0, x864SlotDisp(l.slot, e->w));
  int fn = f->vregFn[o];
  if (fn < 0) return x864MemOpnd(RBP, -1, 0, x864SlotDisp(l.slot, e->w));
  return x864MemOpnd(RSP, -1, 0, (Word)(f->frames[fn].outWords + l.slot) * e->w);
}

bool isReg(Val v, int reg) { return v.kind == Val::REG && v.reg == reg; }

// reg = v (nothing when v already is reg, or reg was just stored into v).
void mov(Emitter* e, int reg, Val v) {
  if (isReg(v, reg) || x864JustStored(e->c, reg, v)) return;
  x864Mov(e->c, reg, v);
}

void storeMem(Emitter* e, int base, int index, int scale, Word disp, int reg) {
  x864Store(e->c, x864MemOpnd(base, index, scale, disp), reg);
}

void loadMem(Emitter* e, int reg, int base, int index, int scale, Word disp) {
  x864Mov(e->c, reg, x864MemOpnd(base, index, scale, disp));
}

// dst = reg, for a destination in a register or a slot.
void put(Emitter* e, Val dst, int reg) {
  if (dst.kind == Val::REG)
    mov(e, dst.reg, regVal(reg));
  else
    x864Store(e->c, dst, reg);
}

// A register holding v: v's own, or v loaded into `spare`.
int inRegister(Emitter* e, Val v, int spare) {
  if (v.kind == Val::REG) return v.reg;
  mov(e, spare, v);
  return spare;
}

// A source that an instruction can take as its operand: registers and
// immediates that fit, and slots, as they are (a slot the last record
// stored is read from that register); a wide immediate through scratch2.
Val operand(Emitter* e, Val v) {
  if (v.kind == Val::REG || (v.kind == Val::IMM && (!e->x64 || fitsInt32(v.imm)))) return v;
  if (v.kind == Val::MEM) {
    int stored = x864StoredRegister(e->c, v);
    return stored >= 0 ? regVal(stored) : v;
  }
  mov(e, e->scratch2, v);
  return regVal(e->scratch2);
}

void alu(Emitter* e, int ext, int reg, Val v) { x864Alu(e->c, ext, reg, v); }

// rbp and r13 as a base take a displacement byte even when it is 0, and
// an lea of base, index and displacement is the slow three-part form: with
// scale 1 such a base changes places with the index.
bool needsDisplacement(int reg) { return reg >= 0 && (reg & 7) == RBP; }

void lea(Emitter* e, int reg, int base, int index, int scale, Word disp) {
  if (scale == 1 && disp == 0 && needsDisplacement(base) && index >= 0 &&
      !needsDisplacement(index)) {
    int t = base;
    base = index;
    index = t;
  }
  x864Lea(e->c, reg, x864MemOpnd(base, index, scale, disp));
}

int32_t labelOf(Emitter* e, int32_t block) { return e->labelBase + block; }

void jmp(Emitter* e, int32_t block) { x864Jmp(e->c, labelOf(e, block)); }

// ---- arithmetic ------------------------------------------------------------------

// reg = a OP b for the two-address operations (ext X86_IMUL: imul); reg is not
// scratch2. b equal to reg but a not: swapped when OP commutes, else (sub)
// reg = -b + a.
void binaryInto(Emitter* e, int ext, bool comm, int reg, Val a, Val b) {
  if (isReg(b, reg) && !isReg(a, reg)) {
    if (!comm) {
      x864UnaryReg(e->c, GRP3_NEG, reg);
      alu(e, ALU_ADD, reg, operand(e, a));
      return;
    }
    Val t = a;
    a = b;
    b = t;
  }
  mov(e, reg, a);
  Val src = operand(e, b);
  if (ext == X86_IMUL)
    x864Imul(e->c, reg, src);
  else
    alu(e, ext, reg, src);
}

int resultReg(Val d) { return d.kind == Val::REG ? d.reg : RAX; }

// The result made in register r goes to its destination.
void deliver(Emitter* e, Val dv, int r) {
  if (!isReg(dv, r)) put(e, dv, r);
}

// A constant operand of a 32-bit form is taken at its low 32 bits, which
// the instruction's immediate field holds.
Val narrowed(const LInsn& in, Val v) {
  if (in.w32 && v.kind == Val::IMM) v.imm = (Word)(int32_t)v.imm;
  return v;
}

void emitBinary(Emitter* e, const LInsn& in) {
  Val d = valOf(e, in.d), a = narrowed(in, valOf(e, in.a)), b = narrowed(in, valOf(e, in.b));
  if (in.op == L_ADD && d.kind == Val::REG && a.kind == Val::REG && a.reg != d.reg) {
    if (b.kind == Val::IMM && fitsInt32(b.imm)) {
      lea(e, d.reg, a.reg, -1, 0, b.imm);
      return;
    }
    if (b.kind == Val::REG && b.reg != d.reg) {
      lea(e, d.reg, a.reg, b.reg, 1, 0);
      return;
    }
  }
  int R = resultReg(d);
  binaryInto(e, lirRow(in).x86, hasFlag(in, L_COMM), R, a, b);
  deliver(e, d, R);
}

// A 32-bit move is written even from a register into itself: it clears the
// upper half.
void emitMove(Emitter* e, const LInsn& in) {
  Val d = valOf(e, in.d), a = valOf(e, in.a);
  if (in.w32) {
    x864Mov(e->c, resultReg(d), a);
    deliver(e, d, resultReg(d));
  } else if (d.kind != Val::REG)
    put(e, d, inRegister(e, a, RAX));
  else
    mov(e, d.reg, a);
}

// Group-3 operations (neg, not) and shifts by an immediate count, made in
// the destination's register or rax; a shift by 0 writes only the moves.
void emitUnary(Emitter* e, const LInsn& in) {
  Val d = valOf(e, in.d);
  int R = resultReg(d);
  mov(e, R, valOf(e, in.a));
  Word count = in.imm & (e->f->wordBits - 1);
  if (lirRow(in).shape == SH_UNARY)
    x864UnaryReg(e->c, lirRow(in).x86, R);
  else if (count)
    x864ShiftImm(e->c, lirRow(in).x86, R, count);
  deliver(e, d, R);
}

void emitShiftVar(Emitter* e, const LInsn& in) {
  mov(e, RAX, valOf(e, in.a));
  mov(e, RCX, valOf(e, in.b));
  x864ShiftCl(e->c, lirRow(in).x86, RAX);
  put(e, valOf(e, in.d), RAX);
}

void emitLea(Emitter* e, const LInsn& in) {
  Val d = valOf(e, in.d);
  int base = in.a == NO_OPND ? -1 : inRegister(e, valOf(e, in.a), RAX);
  int index = in.b == NO_OPND ? -1 : inRegister(e, valOf(e, in.b), e->scratch2);
  lea(e, resultReg(d), base, index, in.scale, in.imm);
  if (d.kind != Val::REG) put(e, d, RAX);
}

// The division's records (divide.cpp), two labels of its own when it tests
// its operands' widths at run time.
void emitDivide(Emitter* e, const LInsn& in) {
  int32_t labels = lirDivisionTested(e->f, in) ? (e->nextLabel += 2) - 2 : -1;
  int r = lirDivideRecords(e->f, e->c, in, valOf(e, in.a), valOf(e, in.b), labels);
  put(e, valOf(e, in.d), r);
}

void emitDivideByConstant(Emitter* e, const LInsn& in) {
  put(e, valOf(e, in.d), lirDivideByConstantRecords(e->f, e->c, in, valOf(e, in.a)));
}

void emitMul64Shr(Emitter* e, const LInsn& in) {
  Val d = valOf(e, in.d), a = valOf(e, in.a), b = valOf(e, in.b), c = valOf(e, in.c);
  if (e->x64) {
    int R = c.kind == Val::IMM ? resultReg(d) : RAX;
    binaryInto(e, X86_IMUL, true, R, a, b);
    if (c.kind == Val::IMM) {
      if (c.imm & 63) x864ShiftImm(e->c, SHIFT_SAR, R, c.imm & 63);
    } else {
      mov(e, RCX, c);
      x864ShiftCl(e->c, SHIFT_SAR, R);
    }
    deliver(e, d, R);
    return;
  }
  mov(e, RAX, a);
  if (b.kind == Val::IMM) {
    mov(e, RDX, b);
    b = regVal(RDX);
  }
  x864Unary(e->c, GRP3_IMUL, b);
  if (c.kind == Val::IMM) {
    x864ShrdImm(e->c, RAX, RDX, c.imm & 31);
  } else {
    mov(e, RCX, c);
    x864ShrdCl(e->c, RAX, RDX);
  }
  put(e, d, RAX);
}

// cmp a, b with a in a register; returns the condition to test, swapped
// when the operands were, which they are only for a condition that has a
// swapped form (the sign of a - b has none).
uint8_t compareValues(Emitter* e, Val a, Val b, uint8_t cc, int spare = RAX) {
  bool sign = cc == CC_S || cc == CC_NS;
  if (!sign && a.kind != Val::REG && b.kind == Val::REG) {
    Val t = a;
    a = b;
    b = t;
    cc = condSwap(cc);
  }
  int A = inRegister(e, a, spare);
  alu(e, ALU_CMP, A, operand(e, b));
  return cc;
}

uint8_t compare(Emitter* e, int32_t ao, int32_t bo, uint8_t cc) {
  return compareValues(e, valOf(e, ao), valOf(e, bo), cc);
}

void emitSetcc(Emitter* e, const LInsn& in) {
  uint8_t cc = compare(e, in.a, in.b, in.cond);
  Val d = valOf(e, in.d);
  x864Setcc(e->c, cc, resultReg(d));
  if (d.kind != Val::REG) put(e, d, RAX);
}

// d = (a cond b) ? c : d. The compare comes first (it may use rax and
// scratch2); a destination without a register is moved through rax, which
// mov does without touching the flags; c is always a value, never a
// constant.
void emitConditionalMove(Emitter* e, const LInsn& in) {
  uint8_t cc = compare(e, in.a, in.b, in.cond);
  Val d = valOf(e, in.d);
  int R = resultReg(d);
  if (d.kind != Val::REG) mov(e, RAX, d);
  x864Cmov(e->c, cc, R, valOf(e, in.c));
  if (d.kind != Val::REG) put(e, d, RAX);
}

// ---- memory --------------------------------------------------------------------

void emitLoad(Emitter* e, const LInsn& in) {
  Val d = valOf(e, in.d);
  int base = inRegister(e, valOf(e, in.a), RAX);
  int index = in.b == NO_OPND ? -1 : inRegister(e, valOf(e, in.b), e->scratch2);
  loadMem(e, resultReg(d), base, index, in.scale, in.imm);
  if (d.kind != Val::REG) put(e, d, RAX);
}

// The address goes into rax unless base and index already are registers;
// the value then comes from its register, rax or scratch2.
void emitStore(Emitter* e, const LInsn& in) {
  Val a = valOf(e, in.a);
  Val b = in.b == NO_OPND ? regVal(NO_REG) : valOf(e, in.b);
  int base, index = -1;
  if (a.kind == Val::REG && (in.b == NO_OPND || b.kind == Val::REG)) {
    base = a.reg;
    index = b.reg;
  } else {
    mov(e, RAX, a);
    if (in.b != NO_OPND) lea(e, RAX, RAX, inRegister(e, b, e->scratch2), in.scale, 0);
    base = RAX;
  }
  int value = inRegister(e, valOf(e, in.c), base == RAX ? e->scratch2 : RAX);
  storeMem(e, base, index, index < 0 ? 0 : in.scale, in.imm, value);
}

// ---- calls ------------------------------------------------------------------------

struct Move {
  int dst, src;
};

// Register-to-register moves as one parallel assignment; a cycle is broken
// through rax.
void parallelMoves(Emitter* e, Move* m, int n) {
  while (n > 0) {
    int k = 0;
    for (; k < n; k++) {
      bool read = false;
      for (int j = 0; j < n && !read; j++) read = j != k && m[j].src == m[k].dst;
      if (!read) break;
    }
    if (k == n) {  // all in cycles: save one destination first
      k = 0;
      mov(e, RAX, regVal(m[0].dst));
      for (int j = 1; j < n; j++)
        if (m[j].src == m[0].dst) m[j].src = RAX;
    }
    mov(e, m[k].dst, regVal(m[k].src));
    m[k] = m[--n];
  }
}

// A call of a built-in or of the script's function, its arguments placed
// as the mode's convention says (the default tier's places).
void emitCall(Emitter* e, const LInsn& in) {
  const X864ModeInfo& mi = x864Mode(e->f->mode);
  int regCount = mi.argRegCount, skip = mi.stackArgSkip;
  const uint8_t* regs = mi.argRegs;
  Move moves[6];
  int n = 0;
  for (int j = 0; j < in.argc; j++) {  // stack arguments, register sources
    int32_t o = e->f->args[in.target + j];
    if (o == NO_OPND) continue;
    Val v = valOf(e, o);
    if (j >= regCount)
      storeMem(e, RSP, -1, 0, (Word)e->w * (j - skip), inRegister(e, v, RAX));
    else if (v.kind == Val::REG && v.reg != regs[j])
      moves[n++] = Move{regs[j], v.reg};
  }
  parallelMoves(e, moves, n);
  for (int j = 0; j < in.argc && j < regCount; j++) {
    int32_t o = e->f->args[in.target + j];
    if (o != NO_OPND && valOf(e, o).kind != Val::REG) mov(e, regs[j], valOf(e, o));
  }
  int32_t done = -1;
  if (in.op == L_SCALL && e->quickOf[(int)in.imm] != NO_BLOCK) {
    // The callee's quick return is taken here, without the call: its
    // result into rax, then its test (mov leaves the flags alone, and the
    // test uses the second scratch register, never rax).
    Val result, a, b;
    uint8_t cc;
    quickCallTest(e, (int)in.imm, &result, &a, &b, &cc);
    mov(e, RAX, result);
    cc = compareValues(e, a, b, cc, e->scratch2);
    done = e->nextLabel++;
    x864Jcc(e->c, cc, done);
  }
  if (in.op == L_SCALL)
    x864CallLabel(e->c, labelOf(e, e->f->fnEntry[(int)in.imm]));
  else
    x864CallBuiltin(e->c, in.imm);
  if (done >= 0) x864Label(e->c, done);
  if (isVreg(in.d)) put(e, valOf(e, in.d), RAX);
}

// A split's copies next to each other, from instruction i on, as one
// parallel move: the stores into slots first (their sources are still
// unwritten), then the moves between registers, then the loads from slots.
// Returns the last instruction of the group.
int32_t emitSplitCopies(Emitter* e, int32_t i) {
  Lir* f = e->f;
  int32_t last = i;
  while (f->insns[last].next != NO_INSN && lirIsSplitCopy(f, f->insns[f->insns[last].next]))
    last = f->insns[last].next;
  Vec<Move> moves;
  for (int pass = 0; pass < 3; pass++) {
    for (int32_t k = i;; k = f->insns[k].next) {
      Val d = valOf(e, f->insns[k].d), a = valOf(e, f->insns[k].a);
      if (pass == 0 && d.kind != Val::REG) put(e, d, inRegister(e, a, RAX));
      if (pass == 1 && d.kind == Val::REG && a.kind == Val::REG && d.reg != a.reg)
        moves.push(Move{d.reg, a.reg});
      if (pass == 2 && d.kind == Val::REG && a.kind != Val::REG) mov(e, d.reg, a);
      if (k == last) break;
    }
    if (pass == 1) parallelMoves(e, moves.data(), moves.size());
  }
  return last;
}

// ---- functions ------------------------------------------------------------------

const LirFrame& frameOf(Emitter* e) { return e->f->frames[e->fn]; }

// Where the caller left argument j: its register, or its word in the
// caller's outgoing area above the return address and the pushes.
Val incoming(Emitter* e, int j) {
  const X864ModeInfo& mi = x864Mode(e->f->mode);
  if (j < mi.argRegCount) return regVal(mi.argRegs[j]);
  const LirFrame& fr = frameOf(e);
  Word above = fr.bytes + (Word)e->w * (1 + __builtin_popcount(fr.saved) + j - mi.stackArgSkip);
  return x864MemOpnd(RSP, -1, 0, above);
}

// The run of L_PARAM at a function's entry, all at once: first every
// register argument whose parameter has a slot, then the moves between
// registers as one parallel assignment, then the stack arguments, so that
// no argument is overwritten before it is read.
void emitParameters(Emitter* e, int32_t first) {
  Lir* f = e->f;
  Move moves[6];
  int n = 0;
  for (int pass = 0; pass < 2; pass++) {
    for (int32_t i = first; i != NO_INSN && f->insns[i].op == L_PARAM; i = f->insns[i].next) {
      const LInsn& in = f->insns[i];
      if (f->loc[in.d].reg < 0 && f->loc[in.d].slot < 0) continue;  // never read
      Val d = valOf(e, in.d), from = incoming(e, (int)in.imm);
      bool inReg = from.kind == Val::REG;
      if (pass == 0 && inReg && d.kind != Val::REG) put(e, d, from.reg);
      if (pass == 0 && inReg && d.kind == Val::REG && d.reg != from.reg)
        moves[n++] = Move{d.reg, from.reg};
      if (pass == 1 && !inReg) {
        mov(e, resultReg(d), from);
        deliver(e, d, resultReg(d));
      }
    }
    if (pass == 0) parallelMoves(e, moves, n);
  }
}

void emitParameter(Emitter* e, int32_t i) {
  const LInsn& in = e->f->insns[i];
  if (in.prev == NO_INSN || e->f->insns[in.prev].op != L_PARAM) emitParameters(e, i);
}

// ---- a return before the frame ---------------------------------------------------
//
// A function whose entry only compares parameters (or constants) and
// branches to a block that only returns one of them (the base case of a
// recursion: "if (n < 2) return n;") makes that test where it starts,
// on the arguments where the caller put them, and returns from there
// without a frame: its registers are saved and its frame made only on the
// way into the rest of its body.

// Where operand o of entry block `block` is before the frame is made: a
// constant, or the argument of a parameter (stack arguments `above` bytes
// over rsp: the return address inside the callee, 0 in the caller just
// before its call); false for anything else.
bool argumentPlace(Emitter* e, int32_t block, int32_t o, Word above, Val* v) {
  if (isConst(o)) {
    *v = immVal(constValue(e->f, o));
    return fitsInt32(v->imm);
  }
  const X864ModeInfo& mi = x864Mode(e->f->mode);
  for (int32_t i = e->f->blocks[block].head; i != NO_INSN; i = e->f->insns[i].next) {
    const LInsn& in = e->f->insns[i];
    if (in.op != L_PARAM || in.d != o) continue;
    int j = (int)in.imm;
    *v = j < mi.argRegCount ? regVal(mi.argRegs[j])
                            : x864MemOpnd(RSP, -1, 0, above + (Word)e->w * (j - mi.stackArgSkip));
    return true;
  }
  return false;
}

bool entryPlace(Emitter* e, int32_t block, int32_t o, Val* v) {
  return argumentPlace(e, block, o, e->w, v);
}

// The block that function entry `b` returns to at once, or NO_BLOCK.
int32_t quickReturn(Emitter* e, int32_t b) {
  Lir* f = e->f;
  const LBlock& blk = f->blocks[b];
  if (blk.tail == NO_INSN || f->insns[blk.tail].op != L_BR) return NO_BLOCK;
  for (int32_t i = blk.head; i != blk.tail; i = f->insns[i].next)
    if (f->insns[i].op != L_PARAM) return NO_BLOCK;
  const LInsn& br = f->insns[blk.tail];
  Val v;
  if (!entryPlace(e, b, br.a, &v) || !entryPlace(e, b, br.b, &v)) return NO_BLOCK;
  for (int32_t s : {br.target, blk.fall}) {
    const LBlock& sb = f->blocks[s];
    if (s == b || sb.head == NO_INSN || sb.head != sb.tail || f->insns[sb.head].op != L_FRET)
      continue;
    if (f->predStart[s + 1] - f->predStart[s] == 1 && entryPlace(e, b, f->insns[sb.head].a, &v))
      return s;
  }
  return NO_BLOCK;
}

// The entry's test, before the frame: a jump to the quick return block.
void emitQuickTest(Emitter* e, int32_t b) {
  const LInsn& br = e->f->insns[e->f->blocks[b].tail];
  Val x, y;
  entryPlace(e, b, br.a, &x);
  entryPlace(e, b, br.b, &y);
  x864SetSource(e->c, br.src);
  uint8_t cc = compareValues(e, x, y, br.cond);
  x864Jcc(e->c, br.target == e->quick ? cc : condNegate(cc), labelOf(e, e->quick));
}

// What a caller of function fn tests before the call: the quick return's
// condition on the arguments where the call has put them, and its result.
void quickCallTest(Emitter* e, int fn, Val* result, Val* a, Val* b, uint8_t* cc) {
  int32_t entry = e->f->fnEntry[fn], q = e->quickOf[fn];
  const LInsn& br = e->f->insns[e->f->blocks[entry].tail];
  argumentPlace(e, entry, e->f->insns[e->f->blocks[q].head].a, 0, result);
  argumentPlace(e, entry, br.a, 0, a);
  argumentPlace(e, entry, br.b, 0, b);
  *cc = br.target == q ? br.cond : condNegate(br.cond);
}

void emitFunctionReturn(Emitter* e, const LInsn& in) {
  if (in.block == e->quick) {
    Val v;
    entryPlace(e, e->f->fnEntry[e->fn], in.a, &v);
    mov(e, RAX, v);
    x864FunctionLeave(e->c, 0, 0);
    return;
  }
  mov(e, RAX, valOf(e, in.a));
  x864FunctionLeave(e->c, frameOf(e).saved, frameOf(e).bytes);
}

// ---- cells, prologue, epilogue --------------------------------------------------

// Loads (load) or stores every listed variable between its cell and its place.
void cellTransfers(Emitter* e, bool load, const int32_t* vars, int n) {
  if (n == 0) return;
  x864CellBase(e->c);
  for (int k = 0; k < n; k++) {
    int32_t v = vars[k];
    Word t = e->f->vregs[v].token;
    Val place = valOf(e, v);
    if (load) {
      x864CellLoad(e->c, t, resultReg(place));
      if (place.kind != Val::REG) put(e, place, RAX);
    } else {
      x864CellStore(e->c, t, inRegister(e, place, RAX));
    }
  }
}

// The home of token t's variable when its value is at l (a slot of the
// main frame, from rbp in a program with functions).
NativeHome homeIn(Emitter* e, Word t, const Loc& l) {
  return NativeHome{&tokenValue[t],
                    (int16_t)l.reg,
                    (int16_t)(l.reg >= 0           ? -1
                              : hasFunctions(e->f) ? RBP
                                                   : RSP),
                    l.reg >= 0 ? 0 : (int32_t)x864SlotDisp(l.slot, e->w),
                    0,
                    0};
}

bool hasPlace(const Lir* f, int32_t v) { return f->loc[v].reg >= 0 || f->loc[v].slot >= 0; }

// Every variable with a place is loaded, whether or not its value is read
// before it is written: its home holds its value through the whole body, so
// that a run stopped anywhere stores back what the run had stored.
void prologue(Emitter* e) {
  Lir* f = e->f;
  x864Prologue(e->c, f->mainSlots);
  if (hasFunctions(f)) x864FrameBase(e->c);
  Vec<int32_t> vars;
  Vec<NativeHome> homes;
  for (int v = 0; v < f->vregs.size(); v++) {
    if (!lirIsGlobal(f, v) || !hasPlace(f, v)) continue;
    vars.push(v);
    homes.push(homeIn(e, f->vregs[v].token, f->loc[v]));
  }
  cellTransfers(e, true, vars.data(), vars.size());
  x864SetHomes(homes.data(), homes.size());
  f->bodyIndex = x864RecordCount(e->c);
}

void epilogue(Emitter* e) {
  Vec<int32_t> vars;
  for (int v = 0; v < e->f->vregs.size(); v++)
    if (e->f->written[v] && hasPlace(e->f, v)) vars.push(v);
  cellTransfers(e, false, vars.data(), vars.size());
  x864Epilogue(e->c, e->f->mainSlots);
}

// ---- blocks ------------------------------------------------------------------------

// (a & mask) compared with 0: bt for a single bit (the carry is the bit),
// else and into rax. Returns the condition to branch on.
uint8_t bitTest(Emitter* e, const LInsn& in) {
  Val a = valOf(e, in.a);
  UWordBits mask = (UWordBits)in.imm;
  if (a.kind != Val::IMM && mask != 0 && (mask & (mask - 1)) == 0) {
    int bit = 0;
    while ((mask >> bit) != 1) bit++;
    x864BitTest(e->c, a, bit);
    return in.cond == CC_E ? CC_AE : CC_B;
  }
  mov(e, RAX, a);
  alu(e, ALU_AND, RAX, operand(e, immVal(in.imm)));
  return in.cond;
}

void emitBranch(Emitter* e, const LInsn& in, int32_t next, int32_t fall) {
  uint8_t cc = in.op == L_BR ? compare(e, in.a, in.b, in.cond) : bitTest(e, in);
  if (in.target == next) {
    x864Jcc(e->c, condNegate(cc), labelOf(e, fall));
    return;
  }
  x864Jcc(e->c, cc, labelOf(e, in.target));
  if (fall != next) jmp(e, fall);
}

// The emitter's dispatch, by the shape column of the operation's row; the
// branches are the block's (emitBlock).
void emitInsn(Emitter* e, const LInsn& in) {
  if (in.w32) x864OperandSize(e->c, 32);
  switch (lirRow(in).shape) {
    case SH_MOV: emitMove(e, in); break;
    case SH_UNARY:
    case SH_SHIFT: emitUnary(e, in); break;
    case SH_BINARY: emitBinary(e, in); break;
    case SH_SHIFTV: emitShiftVar(e, in); break;
    case SH_LEA: emitLea(e, in); break;
    case SH_DIVIDE: emitDivide(e, in); break;
    case SH_DIVCONST: emitDivideByConstant(e, in); break;
    case SH_M64SHR: emitMul64Shr(e, in); break;
    case SH_SETCC: emitSetcc(e, in); break;
    case SH_CMOV: emitConditionalMove(e, in); break;
    case SH_LOAD: emitLoad(e, in); break;
    case SH_STORE: emitStore(e, in); break;
    case SH_CALL: emitCall(e, in); break;
    case SH_RET: epilogue(e); break;
    case SH_SCALL: emitCall(e, in); break;
    case SH_FRET: emitFunctionReturn(e, in); break;
    case SH_NONE: break;
    default: aFatal("lirEmit: internal error #0 : op=%d", in.op);
  }
  if (in.w32) x864OperandSize(e->c, 64);
}

// True for the header of a loop that holds no other loop.
bool innermostHeader(const Lir* f, int32_t b) {
  int32_t l = f->blocks[b].loop;
  if (l == NO_LOOP || f->loops[l].header != b) return false;
  for (int m = 0; m < f->loops.size(); m++)
    if (f->loops[m].parent == l) return false;
  return true;
}

// Records from `first` on were made for instruction in: a stop may come
// before the first of them only, and not even there when the instruction
// before gave a variable half its value (partial). Returns whether the
// next instruction is in the same case.
bool markStep(Emitter* e, Word first, bool partial, const LInsn& in) {
  x864MarkStep(e->c, first, partial);
  return in.partial != 0 || (partial && first == x864RecordCount(e->c));
}

// ---- loop splits ----------------------------------------------------------------

// Notes the records of block b of a split's region; a block of exit copies
// is one step, so that a stop there comes before its first copy, where
// every copy still holds its variable's value.
void regionBlockDone(Emitter* e, int32_t b, Word first) {
  if (e->f->blockRegion[b] < 0) return;
  e->blockFirst[b] = first;
  e->blockEnd[b] = x864RecordCount(e->c);
  if (e->f->regionExit[b]) x864MarkStep(e->c, first, false);
}

// Records of a region in the code: its blocks next to each other, and its
// preheader after the copies in.
struct RecordRun {
  int32_t region;
  Word first, end;
};

// The record runs of every region, region by region.
void regionRuns(Emitter* e, const Vec<int32_t>& order, Vec<RecordRun>* runs) {
  Lir* f = e->f;
  int regions = f->regionEntry.size();
  Vec<int32_t> last;  // by region: its run that the next block may extend
  last.resize(regions, -1);
  for (int j = 0; j < order.size(); j++) {
    int32_t b = order[j], r = f->blockRegion[b];
    if (r < 0) continue;
    if (last[r] >= 0 && (*runs)[last[r]].end == e->blockFirst[b])
      (*runs)[last[r]].end = e->blockEnd[b];
    else
      last[r] = runs->push(RecordRun{r, e->blockFirst[b], e->blockEnd[b]});
  }
  for (int r = 0; r < regions; r++)
    if (e->entryEnd[r] > e->entryFirst[r])
      runs->push(RecordRun{r, e->entryFirst[r], e->entryEnd[r]});
  std::stable_sort(runs->data(), runs->data() + runs->size(),
                   [](const RecordRun& x, const RecordRun& y) { return x.region < y.region; });
}

// Inside a split's region the variable's home is its copy's place: one
// ranged home for each record run of the region.
void splitHomes(Emitter* e, const Vec<int32_t>& order) {
  Lir* f = e->f;
  Vec<RecordRun> runs;
  regionRuns(e, order, &runs);
  Vec<int32_t> start;  // by region: its first run
  start.resize(f->regionEntry.size() + 1, runs.size());
  for (int k = runs.size() - 1; k >= 0; k--) start[runs[k].region] = k;
  for (int r = f->regionEntry.size() - 1; r >= 0; r--)
    if (start[r] > start[r + 1]) start[r] = start[r + 1];
  for (int k = 0; k < f->splits.size(); k++) {
    const LirSplit& s = f->splits[k];
    const Loc &at = f->loc[s.copy], &home = f->loc[s.var];
    if (f->vregs[s.var].kind != V_VAR || (at.reg < 0 && (at.slot < 0 || at.slot == home.slot)))
      continue;
    NativeHome h = homeIn(e, f->vregs[s.var].token, at);
    for (int j = start[s.region]; j < start[s.region + 1]; j++)
      x864AddRangedHome(h, runs[j].first, runs[j].end);
  }
}

// The split's copies from instruction i on in block b, as one step: a stop
// comes before the moves. In a preheader, the records from there to the
// block's end belong to the region entered. Returns the group's last
// instruction.
int32_t emitCopyStep(Emitter* e, int32_t b, int32_t i, Word first, bool partial) {
  Lir* f = e->f;
  i = emitSplitCopies(e, i);
  x864MarkStep(e->c, first, partial);
  if (!f->regionExit[b]) e->entering = f->copyRegion[f->insns[i].d];
  if (e->entering >= 0) e->entryFirst[e->entering] = x864RecordCount(e->c);
  return i;
}

// ---- counters kept as pointers -----------------------------------------------

// The value that split copy o stands for (o itself when it is none).
int32_t splitOriginal(const Lir* f, int32_t o) {
  if (!isVreg(o) || o >= f->copyRegion.size() || f->copyRegion[o] < 0) return o;
  for (int k = 0; k < f->splits.size(); k++)
    if (f->splits[k].copy == o) return f->splits[k].var;
  return o;
}

// Where value v is while block b runs: its copy's place in a split's
// region.
NativeHome placeInBlock(Emitter* e, int32_t b, int32_t v) {
  const Lir* f = e->f;
  int32_t r = b < f->blockRegion.size() ? f->blockRegion[b] : -1;
  Loc l = f->loc[v];
  for (int k = 0; r >= 0 && k < f->splits.size(); k++)
    if (f->splits[k].var == v && f->splits[k].region == r) l = f->loc[f->splits[k].copy];
  if (l.reg < 0 && l.slot < 0)
    aFatal("lirEmit: internal error #1 : a counter's value without a place");
  return homeIn(e, 0, l);
}

// The counter kept as a pointer while block b runs, or -1: the blocks the
// pass marked, and a split's exit blocks on the way to a counter's exit
// block.
int32_t counterIn(const Lir* f, int32_t b) {
  int32_t k = b < f->counterOf.size() ? f->counterOf[b] : -1;
  if (k >= 0 || f->splits.size() == 0 || !f->regionExit[b]) return k;
  int32_t to = f->blocks[b].fall;
  k = to != NO_BLOCK && to < f->counterOf.size() ? f->counterOf[to] : -1;
  return k >= 0 && f->insns[f->counters[k].settle].block == to ? k : -1;
}

// The limit n that the exit block's last instruction adds or moves into
// the counter: the operand that the block does not compute.
int32_t counterLimit(const Lir* f, const LirCounter& c) {
  const LInsn& settle = f->insns[c.settle];
  if (!c.general) return settle.a;
  int32_t o = settle.a;
  for (int32_t i = f->blocks[settle.block].head; i != c.settle; i = f->insns[i].next)
    if (f->insns[i].d == o) o = settle.b;
  return o == settle.d ? settle.b : o;
}

// Block b's records from `first` on compute the counter kept as a pointer
// there, if any, from the places of its limit, end and pointer in b.
void counterHome(Emitter* e, int32_t b, Word first) {
  Lir* f = e->f;
  int32_t k = counterIn(f, b);
  if (k < 0) return;
  const LirCounter& c = f->counters[k];
  const LInsn& test = f->insns[c.test];
  int32_t limit = counterLimit(f, c);
  NativeCounter n = {};
  n.cell = &tokenValue[f->vregs[f->insns[c.settle].d].token];
  n.limitAt.reg = n.limitAt.base = -1;
  if (isConst(limit))
    n.limit = constValue(f, limit);
  else
    n.limitAt = placeInBlock(e, b, limit);
  n.ptrAt = placeInBlock(e, b, splitOriginal(f, c.down ? test.b : test.a));
  n.endAt = placeInBlock(e, b, splitOriginal(f, c.down ? test.a : test.b));
  n.shift = c.shift;
  x864AddCounterHome(n, first, x864RecordCount(e->c));
}

// After block b, whose records start at `first`: its records for the stop
// map's ranged homes, the end of a padded loop for the alignment, and,
// outside padded loops, a spot for the next loop's padding where the code
// does not go on.
void blockDone(Emitter* e, int32_t b, Word first) {
  const LBlock& blk = e->f->blocks[b];
  if (e->f->splits.size() > 0) regionBlockDone(e, b, first);
  if (e->f->counters.size() > 0) counterHome(e, b, first);
  if (e->entering >= 0) e->entryEnd[e->entering] = x864RecordCount(e->c);
  e->entering = -1;
  if (blk.loop != NO_LOOP && blk.loop == e->paddedLoop && e->lastOfLoop[blk.loop] == b) {
    x864LoopEnd(e->c);
    e->paddedLoop = NO_LOOP;
  }
  if (e->paddedLoop == NO_LOOP) x864PaddingSpot(e->c);
}

void emitBlock(Emitter* e, int32_t b, int32_t next) {
  Lir* f = e->f;
  const LBlock& blk = f->blocks[b];
  Word blockFirst = x864RecordCount(e->c);
  if (innermostHeader(f, b)) {
    x864LoopPadding(e->c, labelOf(e, b));
    e->paddedLoop = blk.loop;
  }
  x864Label(e->c, labelOf(e, b));
  if (hasFunctions(f) && e->fn != f->blockFn[b]) {
    e->fn = f->blockFn[b];
    e->quick = e->fn >= 0 ? e->quickOf[e->fn] : NO_BLOCK;
  }
  bool entry = e->fn >= 0 && lirIsEntry(f, b);
  if (entry) {
    if (e->quick != NO_BLOCK) emitQuickTest(e, b);
    x864SetSource(e->c, blk.head != NO_INSN ? f->insns[blk.head].src : -1);
    x864FunctionEnter(e->c, frameOf(e).saved, frameOf(e).bytes);
  }
  bool partial = false;  // the previous instruction left a variable half made
  for (int32_t i = blk.head; i != NO_INSN; i = f->insns[i].next) {
    const LInsn& in = f->insns[i];
    x864SetSource(e->c, in.src);
    Word first = x864RecordCount(e->c);
    if (lirIsSplitCopy(f, in)) {
      i = emitCopyStep(e, b, i, first, partial);
      partial = false;
      continue;
    }
    if (lirRow(in).shape == SH_BRANCH && entry && e->quick != NO_BLOCK) {
      int32_t rest = in.target == e->quick ? blk.fall : in.target;  // tested before the frame
      if (rest != next) jmp(e, rest);
    } else if (lirRow(in).shape == SH_BRANCH)
      emitBranch(e, in, next, blk.fall);
    else if (lirRow(in).shape == SH_JMP) {
      if (in.target != next) jmp(e, in.target);
    } else if (lirRow(in).shape == SH_PARAM)
      emitParameter(e, i);
    else
      emitInsn(e, in);
    partial = markStep(e, first, partial, in);
  }
  if (blk.tail == NO_INSN || !hasFlag(f->insns[blk.tail], L_TERM))
    if (blk.fall != next) jmp(e, blk.fall);
  blockDone(e, b, blockFirst);
}

// One VarInfo row per block for its label marker.
int32_t addLabelRows(int blocks) {
  int32_t base = varCount();
  Word bytes = (Word)(base + blocks) * (Word)sizeof(VarInfo);
  GrowBuf_reserve(&varBuf, bytes);
  memset(varBuf.data + varBuf.len, 0, (size_t)(bytes - varBuf.len));
  varBuf.len = bytes;
  return base;
}

// The reachable blocks in layout order, except that each function's quick
// return block (reached only by the test before the frame) comes after the
// function's other blocks, so that the entry goes on into its body without
// a jump.
void emissionOrder(const Emitter* e, Vec<int32_t>* order) {
  const Lir* f = e->f;
  int32_t quick = NO_BLOCK;  // the current function's, held back
  for (int k = 0; k < f->layout.size(); k++) {
    int32_t b = f->layout[k];
    if (!blockReachable(f, b)) continue;
    int fn = hasFunctions(f) ? f->blockFn[b] : -1;
    if (quick != NO_BLOCK && f->blockFn[quick] != fn) {
      order->push(quick);
      quick = NO_BLOCK;
    }
    if (fn >= 0 && e->quickOf[fn] == b)
      quick = b;
    else
      order->push(b);
  }
  if (quick != NO_BLOCK) order->push(quick);
}

}  // namespace

X864Context* lirEmit(Lir* f) {
  Emitter e = {};
  e.f = f;
  e.fn = -1;
  e.quick = NO_BLOCK;
  e.x64 = f->mode != 1;
  e.w = e.x64 ? 8 : 4;
  e.scratch2 = lirScratch2(f);
  int labels = 0;  // beyond the blocks': after each call of a function, around tested divisions
  e.quickOf.resize(f->fnEntry.size(), NO_BLOCK);
  for (int k = 0; k < f->fnEntry.size(); k++)
    if (f->fnEntry[k] != NO_BLOCK && blockReachable(f, f->fnEntry[k]))
      e.quickOf[k] = quickReturn(&e, f->fnEntry[k]);
  lirEachInsn(f, [&](int32_t i) {
    labels += f->insns[i].op == L_SCALL ? 1 : lirDivisionTested(f, f->insns[i]) ? 2 : 0;
  });
  e.labelBase = addLabelRows(f->blocks.size() + labels);
  e.nextLabel = e.labelBase + f->blocks.size();
  e.c = x864OpenList(f->mode);  // after the label rows: it keeps the table's address
  if (!e.c) return nullptr;
  prologue(&e);
  Vec<int32_t> order;
  emissionOrder(&e, &order);
  e.paddedLoop = NO_LOOP;
  e.lastOfLoop.resize(f->loops.size(), NO_BLOCK);
  for (int k = 0; k < order.size(); k++)
    if (f->blocks[order[k]].loop != NO_LOOP) e.lastOfLoop[f->blocks[order[k]].loop] = order[k];
  e.blockFirst.resize(f->blocks.size(), 0);
  int regions = f->regionEntry.size();
  e.entryFirst.resize(regions, 0);
  e.entryEnd.resize(regions, 0);
  e.entering = -1;
  e.blockEnd.resize(f->blocks.size(), 0);
  for (int k = 0; k < order.size(); k++)
    emitBlock(&e, order[k], k + 1 < order.size() ? order[k + 1] : NO_BLOCK);
  if (f->splits.size() > 0) splitHomes(&e, order);
  return e.c;
}
