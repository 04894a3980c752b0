// LIR services shared by the passes: the operation table, making values,
// blocks and instructions, the instruction lists of the blocks, operands and
// successors, conditions, and the register sets of the code modes, derived
// from the mode table of records.h.
//
// Registers: rax and r11 (eax and edx in 32-bit code) are the emitter's
// scratch registers and are never allocated; every other register but the
// stack pointer may hold a value.
#include "lir.h"

// Names and enum both expand from LIR_OPS, so an operation's value indexes its own name whatever
// the row order.
#define LIR_NAME(name, ...) #name,
const char* const lirNames[LIR_OP_COUNT] = {LIR_OPS(LIR_NAME)};
#undef LIR_NAME
static_assert(sizeof(lirNames) / sizeof(lirNames[0]) == LIR_OP_COUNT, "one name per LIR operation");

namespace {

const unsigned NONE = 0;
}  // namespace

// Pool index k becomes operand -1 - k, so the first constant is -1 and the third is -3; constValue
// applies the same formula to get the index back.
int32_t lirConst(Lir* f, Word v) { return -1 - f->consts.push(v); }

// The function field starts at -1, so a V_VAR made here counts as global until its fn is set.
int32_t lirNewVreg(Lir* f, VRegKind kind, int32_t token) {
  return f->vregs.push(VReg{token, (uint8_t)kind, -1, -1});
}

// The block starts with rpo -1, so walks such as lirEachInsn skip it until a reverse postorder
// position is given.
int32_t lirNewBlock(Lir* f) {
  LBlock b = {NO_INSN, NO_INSN, NO_BLOCK, -1, -1, NO_LOOP, 0, 0, 0};
  int32_t id = f->blocks.push(b);
  f->layout.push(id);
  return id;
}

// The push may move the pool, so an LInsn reference taken earlier must not be used afterwards;
// indices stay valid. Unused operands need NO_OPND because 0 is a real virtual register.
int32_t lirNewInsn(Lir* f, uint8_t op, int32_t d, int32_t a, int32_t b) {
  LInsn in = {};
  in.op = op;
  in.d = d;
  in.a = a;
  in.b = b;
  in.c = NO_OPND;
  in.target = NO_BLOCK;
  in.next = in.prev = NO_INSN;
  in.block = NO_BLOCK;
  in.src = f->src;
  return f->insns.push(in);
}

int32_t lirValueInsn(Lir* f, uint8_t op, int32_t a, int32_t b) {
  return lirNewInsn(f, op, lirNewVreg(f, V_NEW, 0), a, b);
}

// The instruction must be in no block: its old neighbours' links are not mended here.
void lirAppend(Lir* f, int32_t block, int32_t insn) {
  LBlock& b = f->blocks[block];
  LInsn& in = f->insns[insn];
  in.block = block;
  in.prev = b.tail;
  in.next = NO_INSN;
  if (b.tail != NO_INSN)
    f->insns[b.tail].next = insn;
  else
    b.head = insn;
  b.tail = insn;
}

void lirInsertBefore(Lir* f, int32_t at, int32_t insn) {
  LInsn& here = f->insns[at];
  LInsn& in = f->insns[insn];
  in.block = here.block;
  in.next = at;
  in.prev = here.prev;
  if (here.prev != NO_INSN)
    f->insns[here.prev].next = insn;
  else
    f->blocks[here.block].head = insn;
  // Comes last because the old here.prev is still needed above to link the predecessor or to
  // recognise the block's head.
  here.prev = insn;
}

void lirInsertAfter(Lir* f, int32_t at, int32_t insn) {
  LInsn& here = f->insns[at];
  if (here.next == NO_INSN) {
    lirAppend(f, here.block, insn);
    return;
  }
  lirInsertBefore(f, here.next, insn);
}

void lirUnlink(Lir* f, int32_t insn) {
  LInsn& in = f->insns[insn];
  // The block field marks membership, so unlinking twice does nothing.
  if (in.block == NO_BLOCK) return;  // in no block
  LBlock& b = f->blocks[in.block];
  if (in.prev != NO_INSN)
    f->insns[in.prev].next = in.next;
  else
    b.head = in.next;
  if (in.next != NO_INSN)
    f->insns[in.next].prev = in.prev;
  else
    b.tail = in.prev;
  // A walk that unlinks must read next beforehand, as lirEachInsn does.
  in.next = in.prev = NO_INSN;
  in.block = NO_BLOCK;
}

int lirSuccessors(Lir* f, int32_t b, int32_t out[2]) {
  const LBlock& blk = f->blocks[b];
  int n = 0;
  if (blk.tail != NO_INSN) {
    const LInsn& t = f->insns[blk.tail];
    if (t.op == L_RET || t.op == L_FRET) return 0;
    if (t.op == L_JMP) {
      out[0] = t.target;
      return 1;
    }
    // The taken target comes before the fall; when both name one block, it is listed twice.
    if (t.op == L_BR || t.op == L_BRTEST) out[n++] = t.target;
  }
  if (blk.fall != NO_BLOCK) out[n++] = blk.fall;
  return n;
}

// Target and fall are tested separately, so a branch with both edges to `from` moves both. The
// predecessor lists are not updated.
void lirRetarget(Lir* f, int32_t b, int32_t from, int32_t to) {
  LBlock& blk = f->blocks[b];
  if (blk.tail != NO_INSN) {
    LInsn& t = f->insns[blk.tail];
    if ((t.op == L_JMP || t.op == L_BR || t.op == L_BRTEST) && t.target == from) t.target = to;
  }
  if (blk.fall == from) blk.fall = to;
}

bool lirFallsOff(Lir* f, int32_t b) {
  const LBlock& blk = f->blocks[b];
  if (blk.fall != NO_BLOCK) return false;
  if (blk.tail == NO_INSN) return true;
  uint8_t op = f->insns[blk.tail].op;
  // A conditional branch without a fall block counts as falling off, since its untaken path leads
  // nowhere.
  return op != L_RET && op != L_FRET && op != L_JMP;
}

bool lirIsEntry(const Lir* f, int32_t b) {
  if (b == 0) return true;
  for (int k = 0; k < f->fnEntry.size(); k++)
    if (f->fnEntry[k] == b) return true;
  return false;
}

bool lirFoldConstantIndex(const Lir* f, LInsn* in) {
  if ((in->op != L_LOAD && in->op != L_STORE && in->op != L_LEA) || !isConst(in->b)) return false;
  Word disp;
  // Index 5, scale 8 and displacement 16 give 5 * 8 + 16 = 56. The sum is built in a local, so a
  // failed check leaves the instruction unchanged.
  if (__builtin_mul_overflow(constValue(f, in->b), (Word)in->scale, &disp) ||
      __builtin_add_overflow(disp, in->imm, &disp) || !fitsInt32(disp))
    return false;
  in->b = NO_OPND;
  in->imm = disp;
  return true;
}

// x86 condition codes come in opposite pairs that differ in the lowest bit.
uint8_t condNegate(uint8_t cc) { return cc ^ 1; }

// Swapping operands is not negation: a < b becomes b > a, so CC_L gives CC_G, not CC_GE.
uint8_t condSwap(uint8_t cc) {
  switch (cc) {
    case CC_L: return CC_G;
    case CC_G: return CC_L;
    case CC_LE: return CC_GE;
    case CC_GE: return CC_LE;
    default: return cc;  // equal, not equal
  }
}

void lirRelease(Lir* f) { *f = Lir{}; }

unsigned lirAllocatable(int mode) { return x864Mode(mode).allocatable; }

unsigned lirCallerSaved(int mode) {
  return x864Mode(mode).callerSaved & x864Mode(mode).allocatable;
}

unsigned lirClobbers(const Lir* f, const LInsn& in) {
  bool x64 = f->mode != 1;
  switch (in.op) {
    case L_CALL:  // the depth check's error never returns: nothing lives on after it
      return in.imm == (Word)builtinTable[BI_aCallDepthError].entry ? NONE
                                                                    : lirCallerSaved(f->mode);
    case L_SCALL: return lirCallerSaved(f->mode);
    case L_DIV:
    // idiv takes no immediate, so a constant divisor is counted as using rcx. In 32-bit code edx
    // is a scratch register that no value occupies, so it is not reported.
    case L_MOD: return (x64 ? regBit(RDX) : NONE) | (isConst(in.b) ? regBit(RCX) : NONE);
    case L_DIVM:
    case L_MODM: return x64 ? regBit(RDX) : NONE;
    case L_SARV:
    case L_SHLV: return regBit(RCX);
    // Only a variable shift count has to go through cl.
    case L_M64SHR: return isConst(in.c) ? NONE : regBit(RCX);
    default: return 0;
  }
}

unsigned lirClobbersHomes(const Lir* f, const LInsn& in) {
  return in.op == L_CALL ? lirCallerSaved(f->mode) : lirClobbers(f, in);
}
