// The back end's record layer for a tier that makes the instruction list
// itself (the optimizing tier, x864opt/), and the only part of x864/ such a
// tier includes.
//
// A tier opens a list for a code mode, appends records through the
// builders here, one builder per operand shape, and hands the list to
// x864Settle and x864Finish, which own every step from there on: branch
// relaxation with the loop headers aligned, the size check, the slot
// listing's last line, the final pass, the fix-ups, the stop map and the
// run or the listing. The builders give each record its operation's length
// bounds for the width of the list, so that no tier writes a record's
// fields or bounds by hand; the frame (the outgoing-argument area, then one
// word per slot), the prologue and epilogue, the cell transfers and the
// homes for the stop map are the default tier's own, made from the same
// constants.
//
// Operands are registers, immediates or memory [base + index * scale +
// disp] with -1 for a missing base or index.
#pragma once
#include "../runtime/runtime.h"
#include "x86_vocab.h"

struct X864Context;

// What a code mode fixes: word size, register sets, argument places.
struct X864ModeInfo {
  int wordSize;
  unsigned saveMask;     // registers pushed by the prologue, popped by the epilogue
  unsigned callerSaved;  // registers a built-in's call may overwrite
  unsigned allocatable;  // registers a tier may keep values in: all but the stack
                         // pointer and the two scratch registers of the tier's records
  int argRegCount;       // arguments passed in registers
  uint8_t argRegs[6];
  int stackArgSkip;  // stack argument j lies at wordSize * (j - skip)
  bool x64;
  bool microsoftCalls;  // built-ins are called through their Microsoft twins
};
extern const X864ModeInfo x864Modes[3];
inline const X864ModeInfo& x864Mode(int mode) { return x864Modes[mode - 1]; }

// The most arguments a built-in call passes.
enum { MAX_CALL_ARGS = 9 };

// Words of the outgoing-argument area at the bottom of every frame; frame
// slot k lies above it.
enum { X864_OUT_AREA_WORDS = 32 };
// Displacement from rsp of frame slot k for word size w.
constexpr Word x864SlotDisp(Word k, int w) { return (X864_OUT_AREA_WORDS + k) * w; }
// Frame size for n slots with word size w.
Word x864FrameSize(Word n, int w);
// Words of outgoing argument area that a function of the script needs for
// calls of up to `most` arguments in code mode `mode` (1-3); -1: no calls.
Word x864OutgoingWords(int mode, Word most);

// Padding before an innermost loop's header (x864LoopPadding), empty until
// x864Settle gives it the length that places the header at a multiple of
// X864_LOOP_ALIGN bytes, and a loop of at most X864_LOOP_LINE bytes within
// one line of that many bytes.
enum { X864_LOOP_ALIGN = 32, X864_LOOP_LINE = 64 };

struct X864Opnd {
  enum Kind : uint8_t { REG, MEM, IMM } kind;
  int reg;                 // REG
  Word imm;                // IMM: the value; MEM: the displacement
  int base, index, scale;  // MEM: -1 for none; scale 1, 2, 4, 8
};
constexpr X864Opnd x864RegOpnd(int reg) { return X864Opnd{X864Opnd::REG, reg, 0, -1, -1, 0}; }
constexpr X864Opnd x864ImmOpnd(Word v) { return X864Opnd{X864Opnd::IMM, -1, v, -1, -1, 0}; }
constexpr X864Opnd x864MemOpnd(int base, int index, int scale, Word disp) {
  return X864Opnd{X864Opnd::MEM, -1, disp, base, index, index < 0 ? 0 : scale};
}

// ---- the list ----------------------------------------------------------------
// A new, empty list for code mode `mode` (1-3), with the VarInfo table as
// it is now (label rows included); null when there is no code area.
X864Context* x864OpenList(int mode);
// Frees a list that is not finished.
void x864CloseList(X864Context* c);
// Records made so far; the index of the next record.
Word x864RecordCount(const X864Context* c);
// The source offset (irSourceOffset) of the statement that the next
// records belong to, -1 for none.
void x864SetSource(X864Context* c, int32_t src);

// ---- records by shape --------------------------------------------------------
// The operand size of the records built from here on, 32 or 64 (the
// default) in 64-bit code: at 32 bits the moves, ALU operations, multiplies,
// lea, shifts by an immediate, neg/not and the group-3 operations on
// rdx:rax (div of edx:eax) work on the low halves of their operands and the
// processor zero-extends the register results; an immediate is taken at its
// low 32 bits. Stores and the other builders (cqo, shifts by cl, setcc,
// cmov, shrd, bt) keep the word size, so that a zero-extended value goes to
// memory whole.
void x864OperandSize(X864Context* c, int bits);
void x864Mov(X864Context* c, int reg, X864Opnd v);                // mov reg, v
void x864Store(X864Context* c, X864Opnd mem, int reg);            // mov mem, reg
void x864Alu(X864Context* c, int ext, int reg, X864Opnd v);       // add..cmp reg, v
void x864Imul(X864Context* c, int reg, X864Opnd v);               // imul reg, v
void x864Lea(X864Context* c, int reg, X864Opnd mem);              // lea reg, mem
void x864ShiftImm(X864Context* c, int ext, int reg, Word count);  // shl/shr/sar reg, count
void x864ShiftCl(X864Context* c, int ext, int reg);               // shl/sar reg, cl
void x864UnaryReg(X864Context* c, int ext, int reg);              // neg/not reg
void x864Unary(X864Context* c, int ext, X864Opnd v);              // imul/div/idiv v (rdx:rax)
void x864SignExtend(X864Context* c);                              // cqo / cdq
void x864Setcc(X864Context* c, int cc, int reg);                  // set<cc> al; movzx reg, al
void x864Cmov(X864Context* c, int cc, int reg, X864Opnd v);       // cmov<cc> reg, v
void x864ShrdImm(X864Context* c, int dst, int src, Word count);   // shrd dst, src, count
void x864ShrdCl(X864Context* c, int dst, int src);                // shrd dst, src, cl
void x864BitTest(X864Context* c, X864Opnd v, int bit);            // bt v, bit
void x864Jcc(X864Context* c, int cc, Word label);
void x864Jmp(X864Context* c, Word label);
void x864CallBuiltin(X864Context* c, Word entry);  // the mode's entry of the built-in
void x864CallLabel(X864Context* c, Word label);    // call of the script's function at label
// The marker of label token `label` (a VarInfo row), here.
void x864Label(X864Context* c, Word label);
// After code that does not go on (the last record a jump or a return): an
// empty record where the next loop's padding may go, so that nothing runs
// it. Nothing when the code goes on. The caller makes no spot inside a
// padded loop, since padding there would lengthen that loop.
void x864PaddingSpot(X864Context* c);
// Padding for the innermost loop whose header, label `label`, comes next:
// in the spot made since the last group when there is one, else here
// behind a jump to the header (the jump is made only when the padding has
// bytes), so that the loop's entry never runs through the padding.
void x864LoopPadding(X864Context* c, Word label);
// The innermost loop of the last padding group ends here: a loop of at
// most X864_LOOP_LINE bytes is then placed within one line of that many
// bytes, with the least padding that does it, instead of at the next
// multiple of X864_LOOP_ALIGN.
void x864LoopEnd(X864Context* c);
// True when the last record stores reg into memory operand mem (a load of
// mem into reg would load what reg holds).
bool x864JustStored(const X864Context* c, int reg, X864Opnd mem);
// The register that the last record stores into memory operand mem, or -1.
int x864StoredRegister(const X864Context* c, X864Opnd mem);

// ---- frame, cells, steps -------------------------------------------------------
// The prologue's pushes of the mode's save mask and the frame of `slots`
// frame slots; the epilogue's stack release (where the body ends for the
// stop map), pops and return.
void x864Prologue(X864Context* c, Word slots);
void x864Epilogue(X864Context* c, Word slots);
// In a program with functions, after x864Prologue: rbp = rsp, the base from
// which every function's code reaches the main frame's slots.
void x864FrameBase(X864Context* c);
// A function of the script: its entry pushes the registers of `saved` and
// subtracts `bytes` from rsp; its return (x864FunctionLeave) adds them back,
// pops and returns. The return value is in rax.
void x864FunctionEnter(X864Context* c, unsigned saved, Word bytes);
void x864FunctionLeave(X864Context* c, unsigned saved, Word bytes);
// Cell transfers: x864CellBase first (64-bit code addresses the cells from
// r11), then loads of token t's cell into reg or stores of reg into it.
void x864CellBase(X864Context* c);
void x864CellLoad(X864Context* c, Word t, int reg);
void x864CellStore(X864Context* c, Word t, int reg);
// Records [first, end of list) come from one step of the program: a stop
// may come before the first only, and not even there when `mid` (the step
// before left a home half made).
void x864MarkStep(X864Context* c, Word first, bool mid);
// The homes (NativeHome, runtime.h) of the transferred variables, for a run
// stopped before the epilogue.
void x864SetHomes(const NativeHome* homes, int n);
// A home that holds only while records [first, end) run, in place of the
// cell's home given to x864SetHomes (after which these are given).
void x864AddRangedHome(const NativeHome& home, Word first, Word end);
// A counter kept as a pointer (NativeCounter, runtime.h), over records
// [first, end).
void x864AddCounterHome(const NativeCounter& counter, Word first, Word end);

// ---- finishing ---------------------------------------------------------------------
// Settles the branch lengths with the loop padding of x864LoopPadding;
// true when the longest code the list can make fits the code area (nothing
// printed either way).
bool x864Settle(X864Context* c);
// One line of the slot listing: the slot's token (its cell's address; a
// negative token stands for a value without a cell), its count and its name.
void x864ListSlot(Word token, int count, const char* text);
// The slot listing's last line: the number of slots.
void x864ListSlotCount(int slots);
// Steps from the size check on: the final pass, the fix-ups, the stop map
// (the body starts at record bodyIndex) and running or listing; the list is
// freed. 1 when no code could be written (the reason printed).
int x864Finish(X864Context* c, Word bodyIndex);
