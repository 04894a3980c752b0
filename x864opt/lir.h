// The optimizing tier's own code (LIR) and the state of one compilation
// through the tier, shared by its passes.
//
// A compilation is a list of basic blocks, each a doubly linked list of
// instructions in one pool, so that passes can insert, move and delete
// instructions without renumbering. Values are virtual registers: one per
// script variable (all its definitions share it), one per definition of a
// compiler temporary (temporaries live within their statement), and new
// ones that the passes make. An operand is a virtual register (>= 0), an
// entry of the constant pool (negative) or nothing. Compare and branch are
// one instruction; the block's `fall` names the block that follows when the
// branch is not taken.
//
// The passes run in the order of the pass table lirPasses (opt.cpp): one
// row per pass, from lowering the intermediate code (lower.cpp) to the
// last rewrite, each saying what it needs analysed; the pass manager runs
// those analyses between the rows (the block graph with dominators and
// loops, cfg.cpp; liveness, live.cpp). The declarations under "passes"
// below say what each pass does, and `codedump 3` prints the code after
// every row. After the table come the function layout and frames
// (func.cpp), live intervals and linear scan with the loop splits
// (alloc.cpp, split.cpp), and emission through the back end's record
// builders (emit.cpp, x864/records.h), whose finishing steps align the
// loops and relax the branches. A pass may give up on a program it does
// not handle, and the compilation then goes to the default tier. The
// script's functions are part of the same code, each from an entry block
// of its own (func.cpp says how they are laid out and framed).
#pragma once
#include <stdio.h>
#include <string.h>

#include <new>
#include <type_traits>
#include <utility>

#include "../compiler/compiler.h"
#include "../x864/records.h"
#include "x864opt.h"

// A growable array in aMalloc memory that frees itself: the destructor
// ends its elements and gives the memory back, so a Vec lives as long as
// the variable or structure that holds it. It moves but is not copied (two
// owners would free one block twice). Growing relocates the elements byte
// by byte, which suits every element type here (plain values, and plain
// structures of Vecs). Zero-initialised instances are empty.
template <typename T>
struct Vec {
  GrowBuf g = {0, 0, nullptr};

  Vec() = default;
  Vec(const Vec&) = delete;
  Vec& operator=(const Vec&) = delete;
  Vec(Vec&& o) : g(o.g) { o.g = GrowBuf{0, 0, nullptr}; }
  Vec& operator=(Vec&& o) {
    if (this != &o) {
      release();
      g = o.g;
      o.g = GrowBuf{0, 0, nullptr};
    }
    return *this;
  }
  ~Vec() { release(); }

  int size() const { return g.data ? (int)(g.len / (Word)sizeof(T)) : 0; }
  T* data() const { return (T*)g.data; }
  T& operator[](int i) const { return ((T*)g.data)[i]; }
  void reserve(int n) {
    Word bytes = (Word)n * (Word)sizeof(T);
    if (g.data && g.cap >= bytes) return;  // the common case, without a call
    if (!g.data) GrowBuf_init(&g, bytes > 64 ? bytes : 64);
    GrowBuf_reserve(&g, bytes);
  }
  int push(const T& v) { return place(new (room()) T(v)); }
  int push(T&& v) { return place(new (room()) T(std::move(v))); }
  // Removes the last element and returns it; the array must not be empty.
  T pop() {
    T v = std::move(data()[size() - 1]);
    truncate(size() - 1);
    return v;
  }
  // Sets the size to n; new elements become `fill`.
  void resize(int n, const T& fill) {
    int old = size();
    if (n < old) truncate(n > 0 ? n : 0);
    reserve(n > 0 ? n : 1);
    if (n > old && !fillBytes(data() + old, n - old, fill))
      for (int i = old; i < n; i++) new (data() + i) T(fill);
    if (n > old) g.len = (Word)n * (Word)sizeof(T);
  }
  void clear() { truncate(0); }
  // Frees the memory now rather than at the end of the Vec's life.
  void release() {
    truncate(0);
    if (g.data) GrowBuf_free(&g);
    g.len = 0;
  }

 private:
  // The place of one more element, the memory reserved.
  void* room() {
    reserve(size() + 1);
    return data() + size();
  }
  // Fills `count` integers at `at` with one memset when every byte of
  // `fill` is the same (0, -1: most fills), which the per-element loop does
  // not become for a fill other than zero; false when it cannot. Only
  // integers: a structure's padding bytes stay as the loop leaves them.
  static bool fillBytes(T* at, int count, const T& fill) {
    if constexpr (std::is_integral<T>::value) {
      const unsigned char* b = (const unsigned char*)&fill;
      for (size_t k = 1; k < sizeof(T); k++)
        if (b[k] != b[0]) return false;
      memset((void*)at, b[0], sizeof(T) * (size_t)count);
      return true;
    }
    return false;
  }
  int place(T*) {
    g.len += (Word)sizeof(T);
    return size() - 1;
  }
  // Ends the elements from n on.
  void truncate(int n) {
    if (!g.data) return;
    if constexpr (!std::is_trivially_destructible<T>::value)
      for (int i = n; i < size(); i++) data()[i].~T();
    g.len = (Word)n * (Word)sizeof(T);
  }
};

// Groups values by key in one array, as a counting sort: the values of key
// k are (*items)[(*start)[k]] up to (*items)[(*start)[k + 1]], in the order
// `each` yields them. each(emit) calls emit(key, value) for every value, and
// must yield the same pairs in the same order both times it runs; keys lie
// in 0..keys-1. `fill` is scratch, so that a caller may keep one.
template <class Each>
void lirGroup(int keys, const Each& each, Vec<int32_t>* start, Vec<int32_t>* items,
              Vec<int32_t>* fill) {
  start->resize(0, 0);
  start->resize(keys + 1, 0);
  each([&](int32_t k, int32_t) { (*start)[k + 1]++; });
  for (int k = 0; k < keys; k++) (*start)[k + 1] += (*start)[k];
  items->resize(0, 0);
  items->resize((*start)[keys], 0);
  fill->resize(0, 0);
  fill->resize(keys, 0);
  each([&](int32_t k, int32_t v) { (*items)[(*start)[k] + (*fill)[k]++] = v; });
}

enum : int32_t { NO_OPND = INT32_MIN, NO_BLOCK = -1, NO_INSN = -1, NO_LOOP = -1 };

// Instruction properties.
enum {
  L_DEST = 1,       // writes d
  L_PURE = 2,       // no effect but d, cannot fault: may be moved or removed
  L_COMM = 4,       // a and b may be swapped
  L_TERM = 8,       // ends a block
  L_TWO_ADDR = 16,  // the emitter makes d from a in d's own register (a hint for the allocator)
  L_IN_PLACE = 32,  // with d equal to a, the emitter writes nothing to move a into d
  L_IMM32 = 64,     // b may be a constant that fits a sign-extended 32-bit field, no wider
  L_OP32 = 128,     // has a 32-bit form in 64-bit code (LInsn::w32): the low 32 bits of the
                    // word result, zero-extended, made from the low halves of the operands
                    // (for division and remainder the unsigned division of the low halves,
                    // given only to operands that fit 32 bits unsigned)
  L_VALUE = L_DEST | L_PURE,
  L_ALU = L_VALUE | L_TWO_ADDR | L_IN_PLACE,
};

// What an instruction reads besides its immediate: the operand fields a, b
// and c, its own destination (a conditional move keeps d when the
// condition fails), the call arguments in Lir::args, every variable the
// program writes (the end of the program or of a function stores them back,
// or the caller reads them), or every global variable (a call of the
// script's function may read any).
enum {
  RD_A = 1,
  RD_B = 2,
  RD_C = 4,
  RD_D = 8,
  RD_ARGS = 16,
  RD_WRITTEN = 32,
  RD_VARS = 64,  // every global variable: a called function may read any
  RD_AB = RD_A | RD_B,
  RD_ABC = RD_A | RD_B | RD_C,
  RD_FIELDS = RD_ABC,
};

// How the emitter writes an instruction (one emitter routine per shape).
enum LirShape : uint8_t {
  SH_MOV,       // d = a
  SH_UNARY,     // d = OP a, a one-operand group-3 operation
  SH_SHIFT,     // d = a shifted by imm
  SH_BINARY,    // d = a OP b, two-operand ALU or imul
  SH_SHIFTV,    // d = a shifted by b (through cl)
  SH_LEA,       // d = a + b*scale+imm
  SH_DIVIDE,    // idiv: quotient or remainder
  SH_DIVCONST,  // multiply-high by the magic of imm
  SH_M64SHR,    // d = a * b >> c
  SH_SETCC,     // compare, setcc
  SH_CMOV,      // compare, cmovcc
  SH_LOAD,      // d = memory
  SH_STORE,     // memory = c
  SH_CALL,      // built-in call
  SH_BRANCH,    // compare or bit test, jcc
  SH_JMP,       // jmp
  SH_RET,       // the epilogue
  SH_PARAM,     // d = incoming argument imm (the function's entry)
  SH_SCALL,     // call of the script's function
  SH_FRET,      // a function's return
  SH_NONE,      // no code
};

// The x86 operation of a row: the ALU operation (X86AluOp) of SH_BINARY,
// X86_IMUL for a multiply, the group-3 operation (X86Grp3Op) of SH_UNARY
// and SH_DIVIDE, the shift (X86ShiftOp) of SH_SHIFT and SH_SHIFTV.
enum : int8_t { X86_NONE = -2, X86_IMUL = -1 };

// X(name, flags, reads, shape, x86): what each operation computes is
// written beside its row; imm is a shift count, displacement, divisor or
// entry address; scale multiplies the index b of memory operands. A new
// operation is one row here (and its case in the passes that rewrite it);
// the enum, the names and the property queries derive from the table.
// clang-format off
#define LIR_OPS(X)                                                                                                              \
  X(L_MOV,      L_VALUE | L_TWO_ADDR | L_OP32,      RD_A,               SH_MOV,       X86_NONE ) /* d = a */                    \
  X(L_ADD,      L_ALU | L_COMM | L_IMM32 | L_OP32,  RD_AB,              SH_BINARY,    ALU_ADD  ) /* d = a + b */                \
  X(L_SUB,      L_ALU | L_IMM32 | L_OP32,           RD_AB,              SH_BINARY,    ALU_SUB  ) /* d = a - b */                \
  X(L_MUL,      L_ALU | L_COMM | L_IMM32 | L_OP32,  RD_AB,              SH_BINARY,    X86_IMUL ) /* d = a * b */                \
  X(L_AND,      L_ALU | L_COMM | L_IMM32 | L_OP32,  RD_AB,              SH_BINARY,    ALU_AND  ) /* d = a & b */                \
  X(L_OR,       L_ALU | L_COMM | L_IMM32 | L_OP32,  RD_AB,              SH_BINARY,    ALU_OR   ) /* d = a | b */                \
  X(L_XOR,      L_ALU | L_COMM | L_IMM32 | L_OP32,  RD_AB,              SH_BINARY,    ALU_XOR  ) /* d = a ^ b */                \
  X(L_NEG,      L_ALU | L_OP32,                     RD_A,               SH_UNARY,     GRP3_NEG ) /* d = -a */                   \
  X(L_NOT,      L_ALU | L_OP32,                     RD_A,               SH_UNARY,     GRP3_NOT ) /* d = ~a */                   \
  X(L_SHL,      L_ALU | L_OP32,                     RD_A,               SH_SHIFT,     SHIFT_SHL) /* d = a << imm */             \
  X(L_SAR,      L_ALU,                              RD_A,               SH_SHIFT,     SHIFT_SAR) /* d = a >> imm */             \
  X(L_SHR,      L_ALU | L_OP32,                     RD_A,               SH_SHIFT,     SHIFT_SHR) /* d = a >>> imm */            \
  X(L_SARV,     L_VALUE,                            RD_AB,              SH_SHIFTV,    SHIFT_SAR) /* d = a >> b */               \
  X(L_SHLV,     L_VALUE,                            RD_AB,              SH_SHIFTV,    SHIFT_SHL) /* d = a << b */               \
  X(L_LEA,      L_VALUE | L_TWO_ADDR | L_OP32,      RD_AB,              SH_LEA,       X86_NONE ) /* d = a + b*scale+imm */      \
  X(L_DIV,      L_DEST | L_OP32,                    RD_AB,              SH_DIVIDE,    GRP3_IDIV) /* d = a / b (idiv) */         \
  X(L_MOD,      L_DEST | L_OP32,                    RD_AB,              SH_DIVIDE,    GRP3_IDIV) /* d = a % b (idiv) */         \
  X(L_DIVM,     L_VALUE,                            RD_A,               SH_DIVCONST,  X86_NONE ) /* d = a / imm */              \
  X(L_MODM,     L_VALUE,                            RD_A,               SH_DIVCONST,  X86_NONE ) /* d = a % imm */              \
  X(L_M64SHR,   L_VALUE | L_TWO_ADDR | L_IMM32,     RD_ABC,             SH_M64SHR,    X86_IMUL ) /* d = a * b >> c */           \
  X(L_SETCC,    L_VALUE | L_IMM32,                  RD_AB,              SH_SETCC,     X86_NONE ) /* d = a cond b */             \
  X(L_CMOV,     L_VALUE,                            RD_ABC | RD_D,      SH_CMOV,      X86_NONE ) /* d = a cond b ? c : d */     \
  X(L_LOAD,     L_DEST,                             RD_AB,              SH_LOAD,      X86_NONE ) /* d = [a + b*scale+imm] */    \
  X(L_STORE,    0,                                  RD_ABC,             SH_STORE,     X86_NONE ) /* [a + b*scale+imm] = c */    \
  X(L_CALL,     L_DEST,                             RD_ARGS,            SH_CALL,      X86_NONE ) /* d = built-in imm(args) */   \
  X(L_BR,       L_TERM | L_IMM32,                   RD_AB,              SH_BRANCH,    X86_NONE ) /* if a cond b: target */      \
  X(L_BRTEST,   L_TERM,                             RD_A,               SH_BRANCH,    X86_NONE ) /* if (a & imm) cond 0 */      \
  X(L_JMP,      L_TERM,                             0,                  SH_JMP,       X86_NONE ) /* goto target */              \
  X(L_RET,      L_TERM,                             RD_WRITTEN,         SH_RET,       X86_NONE ) /* end of the program */       \
  X(L_PARAM,    L_DEST,                             0,                  SH_PARAM,     X86_NONE ) /* d = argument imm */         \
  X(L_SCALL,    L_DEST,                             RD_ARGS | RD_VARS,  SH_SCALL,     X86_NONE ) /* d = function imm(args) */   \
  X(L_CLOBBER,  L_DEST,                             0,                  SH_NONE,      X86_NONE ) /* d = what a callee left */   \
  X(L_FRET,     L_TERM,                             RD_A | RD_WRITTEN,  SH_FRET,      X86_NONE ) /* return a from a function */
// clang-format on

#define LIR_ENUM(name, ...) name,
enum LirOp : uint8_t { LIR_OPS(LIR_ENUM) LIR_OP_COUNT };
#undef LIR_ENUM

struct LirOpRow {
  uint8_t flags;  // L_* bits
  uint8_t reads;  // RD_* bits
  LirShape shape;
  int8_t x86;
};
#define LIR_ROW(name, flags, reads, shape, x86) {flags, reads, shape, x86},
inline constexpr LirOpRow LIR_ROWS[] = {LIR_OPS(LIR_ROW)};
#undef LIR_ROW
static_assert(sizeof(LIR_ROWS) / sizeof(LIR_ROWS[0]) == LIR_OP_COUNT, "one row per LIR operation");
extern const char* const lirNames[LIR_OP_COUNT];

struct LInsn {
  uint8_t op;
  uint8_t cond;     // x86 condition of L_BR, L_BRTEST, L_SETCC, L_CMOV
  uint8_t scale;    // of the index of L_LOAD, L_STORE, L_LEA
  uint8_t partial;  // d is a variable given half its value: the next instruction completes it
  uint8_t w32;      // the 32-bit form of an L_OP32 row (64-bit code): d is the low 32 bits of
                    // the result, zero-extended; a shift's count is then 1 to 31, and the
                    // right shift moves the low half of a
  int32_t d, a, b, c;
  Word imm;
  int32_t target;  // branch target block; L_CALL, L_SCALL: first argument in Lir::args
  int32_t argc;    // L_CALL, L_SCALL: number of arguments
  int32_t next, prev, block;
  int32_t src;  // source offset of its statement (irSourceOffset), -1 none
};

struct LBlock {
  int32_t head, tail;  // first and last instruction, NO_INSN when empty
  int32_t fall;        // successor when no branch is taken, NO_BLOCK: none
  int32_t rpo;         // position in reverse postorder; -1: unreachable
  int32_t idom;        // immediate dominator (by block), entry: itself
  int32_t loop;        // innermost loop, NO_LOOP outside loops
  int32_t depth;       // number of loops around the block
  int32_t from, to;    // instruction positions [from, to) once numbered
};

struct LLoop {
  int32_t header;
  int32_t parent;  // enclosing loop or NO_LOOP
  int32_t depth;
  Vec<int32_t> blocks;
};

enum VRegKind : uint8_t { V_VAR, V_TEMP, V_NEW };

struct VReg {
  int32_t token;  // the variable or temporary; 0 for values the tier made
  uint8_t kind;
  int8_t hintReg;  // register that regVar names for the variable (or the argument register of
                   // the call of the script's function it is passed to), or -1
  int16_t fn;      // V_VAR: the function whose local it is, -1 for a global variable
};

// Where a virtual register lives while the code runs.
struct Loc {
  int8_t reg;    // register, or -1
  int32_t slot;  // frame slot when reg is -1, or -1 (never used)
};

// A function's frame, from rsp up: the outgoing argument area, the slots,
// padding, the saved registers, the return address.
struct LirFrame {
  unsigned saved;  // callee-saved registers its values use, pushed at its entry
  int32_t outWords, slots;
  Word bytes;  // what the entry subtracts from rsp after the pushes
};

// A variable that lives in a value of its own inside one innermost loop
// (split.cpp): in the blocks of `region` its value is in `copy`, which the
// loop's preheader sets from the variable and the region's exit blocks copy
// back.
struct LirSplit {
  int32_t var, copy, region;
};

// A loop counter that the code keeps as a pointer (ptrtest.cpp): in the
// blocks whose counterOf is this one (and a split's exit blocks on the way
// to its exit block), the counter (settle's d) is n + ((p - e) >> shift),
// with p and e the operands of `test` and n the source of `settle`, the
// last instruction of the exit block, which gives the counter its value;
// with `down` (a pointer stepped by -2^shift) it is n + ((e - p) >> shift).
// `general`: a step other than 1, settle is i = t + n.
struct LirCounter {
  int32_t test, settle;
  uint8_t shift;
  bool down, general;
};

struct Lir {
  int mode;          // code mode 1-3
  int wordBits;      // 32 or 64: the width of the generated code
  int32_t src = -1;  // the source offset lirNewInsn gives new instructions
  Vec<LInsn> insns;
  Vec<LBlock> blocks;
  Vec<int32_t> layout;  // emission order of the blocks
  Vec<LLoop> loops;
  Vec<int32_t> predStart, preds;  // predecessors of block b: [predStart[b], predStart[b + 1])
  Vec<VReg> vregs;
  Vec<Word> consts;
  Vec<int32_t> args;        // call arguments (operands)
  Vec<int32_t> varOfToken;  // vreg of each variable token, NO_OPND: none yet
  // Liveness (live.cpp): the globals are the vregs that cross blocks.
  Vec<int32_t> globalIndex;       // by vreg; -1 for block-local values
  Vec<int32_t> globals;           // vreg of each global index
  int bitWords;                   // words of one live set
  Vec<uint64_t> liveIn, liveOut;  // by block, bitWords words each
  Vec<uint8_t> written;           // by vreg: a variable some instruction writes
  // Allocation (alloc.cpp).
  Vec<Loc> loc;  // by vreg
  int slotCount;
  Vec<int32_t> slotVreg;  // vreg of each slot, for the listing
  // Loop splits (split.cpp), made between two rounds of allocation.
  Vec<LirSplit> splits;
  Vec<int32_t> blockRegion;  // by block: the region it belongs to, or -1
  Vec<uint8_t> regionExit;   // by block: 1 for a region's block of exit copies
  Vec<int32_t> copyRegion;   // by vreg: the region of a split's copy, or -1
  Vec<int32_t> regionEntry;  // by region: the preheader that sets its copies
  int mainSlots;             // the main code's frame slots (all of them without functions)
  // Counters kept as pointers (ptrtest.cpp).
  Vec<LirCounter> counters;
  Vec<int32_t> counterOf;  // by block: the counter computed from its pointer there, or -1
  // Emission (emit.cpp): the first record after the prologue's loads.
  Word bodyIndex;
  // The script's functions (func.cpp): the entry block of each function
  // index (NO_BLOCK for one without code), empty for a program without
  // functions; after lirPlaceFunctions the function of every block and
  // value (-1: the main code), and after lirFunctionFrames each function's
  // frame.
  Vec<int32_t> fnEntry;
  Vec<int16_t> blockFn, vregFn;
  Vec<LirFrame> frames;
};

// ---- helpers shared by the passes ---------------------------------------

inline bool isConst(int32_t o) { return o < 0 && o != NO_OPND; }
inline bool isVreg(int32_t o) { return o >= 0; }
inline Word constValue(const Lir* f, int32_t o) { return f->consts[-1 - o]; }
inline bool hasFlag(const LInsn& in, int flag) { return (LIR_ROWS[in.op].flags & flag) != 0; }
inline const LirOpRow& lirRow(const LInsn& in) { return LIR_ROWS[in.op]; }
inline bool blockReachable(const Lir* f, int32_t b) { return f->blocks[b].rpo >= 0; }
inline bool lirIsCall(const LInsn& in) { return in.op == L_CALL || in.op == L_SCALL; }
inline bool hasFunctions(const Lir* f) { return f->fnEntry.size() > 0; }
// A global variable (not a function's local).
inline bool lirIsGlobal(const Lir* f, int32_t v) {
  return f->vregs[v].kind == V_VAR && f->vregs[v].fn < 0;
}
// Where the code starts: block 0 (the main code) and each function's entry.
bool lirIsEntry(const Lir* f, int32_t b);
// A load, store or lea whose index b is a constant: the index times the
// scale goes into the displacement when the sum fits one (signed 32 bits),
// so that no register is loaded with it; false, and `in` as it was, when
// the operand is not of that kind or the sum does not fit.
bool lirFoldConstantIndex(const Lir* f, LInsn* in);
// 2^n - 1 for the smallest n with v <= 2^n - 1 (v >= 0): every bit a value
// in [0, v] can have.
inline int64_t lirOnesUpTo(int64_t v) {
  int64_t m = 0;
  while (m < v) m = m * 2 + 1;
  return m;
}

// Operand of constant v (a new pool entry each time; equal values need not
// share one).
int32_t lirConst(Lir* f, Word v);
int32_t lirNewVreg(Lir* f, VRegKind kind, int32_t token);
int32_t lirNewBlock(Lir* f);
// A new instruction, not yet in any block.
int32_t lirNewInsn(Lir* f, uint8_t op, int32_t d, int32_t a, int32_t b);
// A new instruction computing a new value (V_NEW) from a and b, not yet in
// any block.
int32_t lirValueInsn(Lir* f, uint8_t op, int32_t a, int32_t b);
void lirAppend(Lir* f, int32_t block, int32_t insn);
void lirInsertBefore(Lir* f, int32_t at, int32_t insn);
void lirInsertAfter(Lir* f, int32_t at, int32_t insn);
// Takes an instruction out of its block (nothing for one in no block).
void lirUnlink(Lir* f, int32_t insn);
// Whether block a dominates reachable block b (after lirAnalyzeCfg).
bool lirDominates(const Lir* f, int32_t a, int32_t b);
// Successors of block b (0 to 2).
int lirSuccessors(Lir* f, int32_t b, int32_t out[2]);
// Block b's edges to block `from` (its branch or jump target, its fall)
// go to block `to` instead.
void lirRetarget(Lir* f, int32_t b, int32_t from, int32_t to);
// True when block b ends neither in a jump nor in the program's end and has
// no block to fall into.
bool lirFallsOff(Lir* f, int32_t b);
// The conditions of the x86 encoding: the negated and the operand-swapped
// condition of a compare.
uint8_t condNegate(uint8_t cc);
uint8_t condSwap(uint8_t cc);
// Frees what f holds now, before its end (the run that follows a
// compilation need not keep it), and leaves f empty.
void lirRelease(Lir* f);

// Calls fn(field) for every operand field that an instruction reads, as
// its row says: a, b and c, or the call arguments. Constants and NO_OPND
// come too, so that a pass can read or replace operands. I is LInsn or
// const LInsn.
template <typename I, typename F>
void lirEachOperand(Lir* f, I& in, F fn) {
  unsigned reads = LIR_ROWS[in.op].reads;
  if (reads & RD_ARGS)
    for (int i = 0; i < in.argc; i++) fn(f->args[in.target + i]);
  if (reads & RD_A) fn(in.a);
  if (reads & RD_B) fn(in.b);
  if (reads & RD_C) fn(in.c);
}

// Calls fn(vreg) for every value that an instruction reads, limited to the
// RD_* kinds in `kinds`: its operands that are values, a conditional
// move's own destination, and at the end of the program every variable
// that the program writes. The one walk over what an instruction reads;
// its order is the operands', then d, then the variables by number.
template <typename F>
void lirEachRead(Lir* f, const LInsn& in, F fn, unsigned kinds = ~0u) {
  unsigned reads = LIR_ROWS[in.op].reads & kinds;
  if (reads & (RD_ARGS | RD_FIELDS))
    lirEachOperand(f, in, [&](int32_t o) {
      if (isVreg(o)) fn(o);
    });
  if ((reads & RD_D) && isVreg(in.d)) fn(in.d);
  if (reads & RD_WRITTEN)
    for (int v = 0; v < f->written.size(); v++)
      if (f->written[v]) fn(v);
  if (reads & RD_VARS)
    for (int v = 0; v < f->vregs.size(); v++)
      if (lirIsGlobal(f, v)) fn(v);
}

// Definitions and reads of every value over the reachable blocks.
struct DefUse {
  Vec<int32_t> defs;  // number of definitions
  Vec<int32_t> def;   // the last definition found, NO_INSN if none
  Vec<int32_t> uses;  // number of reads
};
void lirDefUse(Lir* f, DefUse* du);
// Calls fn(instruction) for every instruction of the reachable blocks, in
// emission order; fn may unlink the instruction it is given.
template <typename F>
void lirEachInsn(Lir* f, F fn) {
  for (int k = 0; k < f->layout.size(); k++) {
    int32_t b = f->layout[k];
    if (!blockReachable(f, b)) continue;
    for (int32_t i = f->blocks[b].head, next; i != NO_INSN; i = next) {
      next = f->insns[i].next;
      fn(i);
    }
  }
}

// ---- passes --------------------------------------------------------------

// Every pass from lowering the current intermediate code for code mode
// `mode` to the final liveness, in order (lirPasses); false when one
// refuses. With codedump 3 the code is printed after every pass.
bool lirOptimize(Lir* f, int mode);

// The pass table (opt.cpp), in the order lirOptimize runs it. Each row says
// what its pass needs analysed before it runs and what it keeps: a pass
// that returns PASS_DONE left the block graph as it found it (or analysed
// it again itself), PASS_FLOW_CHANGED says it must be analysed again;
// liveness survives only a pass that keepsLiveness. The manager analyses
// again what a pass left stale before the next pass that needs it, and the
// single-pass tests check every row against a run after full analysis.
enum : unsigned { NEEDS_CFG = 1, NEEDS_LIVE = 2 };
enum PassResult { PASS_REFUSED, PASS_DONE, PASS_FLOW_CHANGED };
struct LirPass {
  const char* name;  // as codedump 3 prints it
  PassResult (*run)(Lir* f);
  unsigned needs;      // NEEDS_* bits
  bool keepsLiveness;  // changes nothing that liveness depends on
};
extern const LirPass lirPasses[];
extern const int lirPassCount;
// Which analyses of f are valid; lirAnalyse makes valid what `needs` asks
// for and notes it, false when an analysis refuses the program.
struct LirAnalysed {
  bool cfg, live;
};
bool lirAnalyse(Lir* f, unsigned needs, LirAnalysed* state);
// Marks in `state` what a pass's row and its result leave valid.
void lirAfterPass(const LirPass& p, PassResult r, LirAnalysed* state);

// Prints the code to `out`, headed "lir PASS:" (dump.cpp); lirDump prints
// it to stdout.
void lirPrint(FILE* out, const Lir* f, const char* pass);
void lirDump(const Lir* f, const char* pass);
// The suffix that the text gives condition cc ("l", "ge"), "?" for none.
const char* lirCondName(uint8_t cc);
// Reads one text that lirPrint wrote (parse.cpp) into the empty f for code
// mode `mode`, so that lirPrint(parse(text)) is the text again; false with
// the line and the reason in *err for a text it does not read.
struct LirParseError {
  int line;
  char message[96];
};
bool lirParse(Lir* f, int mode, const char* text, LirParseError* err);

// Builds the LIR of the intermediate code [first, end); false for a program
// the tier does not take (the reason is of no interest to the user).
bool lirLower(Lir* f, IrRecord* first, IrRecord* end);
// Reachability, reverse postorder, predecessors, dominators, loops and
// depths; false when a reachable block falls off the end.
bool lirAnalyzeCfg(Lir* f);
// Global values, live-in and live-out sets, the written variables; false
// when a value other than a variable is live where the program starts.
bool lirLiveness(Lir* f);
// Constant propagation and folding (fold.cpp): a variable written once, by
// a constant, where the program starts without needing its old value, is
// that constant in every read; instructions of constants are computed;
// algebraic identities simplify; a constant index goes into the
// displacement. True when a branch was decided, so that
// the block graph must be analysed again.
bool lirFold(Lir* f);
// Removes the instructions whose results nothing reads (never a variable's
// definition: its home is read when a run is stopped).
void lirRemoveDead(Lir* f);
// Idioms of the language written as one instruction (reduce.cpp): the xor
// and or forms, a remainder by 2^k compared with 0 as a bit test, a sum
// folded into an address computation.
void lirIdioms(Lir* f);
// Multiplication, division and remainder by constants as shifts, lea,
// immediate multiplies and multiply-high; by 2^k, a dividend that is never
// negative is shifted or masked. Needs the block graph and liveness.
void lirStrengthReduce(Lir* f);
// Value ranges (range.cpp) over the current code, for the rewrites: whether
// operand o is never negative where instruction insn reads it. Needs the
// block graph and liveness; stays valid while the rewrites change only the
// instructions they ask about and add new values.
// `asked`: the values whose ranges will be asked for (others may be
// unbounded).
struct LirRanges;
LirRanges* lirRangesMake(Lir* f, const Vec<int32_t>& asked);
bool lirNonNegativeAt(const LirRanges* rs, int32_t insn, int32_t o);
// Whether operand o lies in [0, 2^32) where instruction insn reads it.
bool lirFits32At(const LirRanges* rs, int32_t insn, int32_t o);
// The bounds [*lo, *hi] of operand o where instruction insn reads it; false
// when nothing is known.
bool lirBoundsAt(const LirRanges* rs, int32_t insn, int32_t o, int64_t* lo, int64_t* hi);
void lirRangesFree(LirRanges* rs);
// 32-bit operations in 64-bit code (reduce.cpp), where the result is the
// same: a value masked to 32 bits is made by the 32-bit form of the
// operation that computes it (or a 32-bit move), a right shift masked to
// the bits it brings down is the 32-bit shift, a mask that keeps every bit
// its operand's range can have goes, and xor, and, or and right shifts of
// values that fit 32 bits take the 32-bit form. Needs the block graph and
// liveness.
void lirNarrow(Lir* f);
// Loads of one element that nothing may have written in between, within a
// block, read the first load's value (loads.cpp), so that the idioms see
// one value where a script reads an element twice.
void lirShareLoads(Lir* f);
// In 64-bit code, constants that no instruction can take as an immediate,
// and the constants stores write, as values of their own (so that loops load
// them once).
void lirLegalize(Lir* f);
// Signed division by the constant d (|d| >= 2, not a power of two) at
// `bits` bits (32 or 64) by multiply-high: q = hi(magic * n); q += n when
// d > 0 and magic < 0, q -= n when d < 0 and magic > 0; q >>= shift
// (arithmetic); q += 1 when q is negative.
void lirDivMagic(Word d, int bits, Word* magic, int* shift);
// A temporary that only the next instruction reads, and that instruction
// writing a variable: the temporary's definition writes the variable instead,
// so that the result is made in the variable's register.
void lirForwardResults(Lir* f);
// In 32-bit code (five registers), accesses of one block at the same base
// and index share one address (t = lea [a + b*scale]; [t + imm] each), so
// that they need one register, or one slot, instead of two.
void lirShareAddresses(Lir* f);
// Chains of values each read once by the next step, computed in place
// (t2 = t1 + x, t3 = t2 + y): the whole chain is the first value, so that
// one register carries it. After it a value may have several definitions,
// all in one block; the passes that need one definition run before.
void lirJoinChains(Lir* f);
// Small if statements in loops without branches (ifconv.cpp): an arm of at
// most a few computations that sets one variable is computed before the
// test, and a conditional move sets the variable; the block graph is
// analysed again, false when that analysis refuses the program.
bool lirIfConvert(Lir* f);
// The loop tree numbered (loopnest.cpp), for the loop passes' questions
// without walks of every loop's blocks: the loops inside loop l (l too) are
// those numbered pre[l] to last[l] in preorder; own lists the blocks whose
// innermost loop a loop is, child the loops directly inside it (group l + 1;
// group 0: the outermost loops); defs holds a key (value, number of the
// innermost loop of its block) for every definition in a loop, sorted.
struct LoopNest {
  Vec<int32_t> pre, last;          // by loop
  Vec<int32_t> ownStart, own;      // by loop: own[ownStart[l], ownStart[l + 1])
  Vec<int32_t> childStart, child;  // by group: child[childStart[g], childStart[g + 1])
  Vec<int64_t> defs;
  int32_t vregs;  // values when built
};
// The nest of f's loops as they are now, in arrays the process keeps: valid
// until the next call.
const LoopNest& lirNestBuild(const Lir* f);
// The definitions of v that lay in loop l (or a loop inside it) when built;
// whether there were any.
int32_t lirNestDefs(const LoopNest& n, int32_t l, int32_t v);
bool lirNestWrites(const LoopNest& n, int32_t l, int32_t v);
// Unroll-and-jam (jam.cpp): a loop around an inner product runs two of its
// rounds at once where that is exact, both sharing one run of the inner
// loop, and the original loop does the last odd round. The block graph is
// analysed again after a change, false when that analysis refuses.
bool lirJam(Lir* f);
// Gives every loop a preheader; the block graph is analysed again, false
// when that analysis refuses the program.
bool lirPreheaders(Lir* f);
// Loop-invariant code to the preheaders, innermost loops first (loops.cpp).
void lirHoist(Lir* f);
// Element addresses that move with a counted loop's counter become pointers
// that are stepped with it.
void lirInductionPointers(Lir* f);
// A counter read only by its step and its loop's exit test, where the loop
// steps an induction pointer with it, gives the test to the pointer and
// loses its step (ptrtest.cpp). The block graph (new exit blocks) is
// analysed again after a change, false when that analysis refuses. Needs
// the block graph and liveness (value ranges).
bool lirPointerTests(Lir* f);
// In a program with calls (whose variables keep out of the registers a call
// overwrites), an innermost loop without calls reads each variable that it
// does not write from a copy made in its preheader, a value that may have
// any register.
void lirCopyInvariants(Lir* f);
// In a program with functions (func.cpp): the function of every block and
// value, and the layout in the order the code is emitted: the main code,
// each function's blocks, then the main code's end (so that the homes hold
// the globals through every function, up to the main epilogue).
void lirPlaceFunctions(Lir* f);
// After lirPlaceFunctions (layout.cpp): each block that nothing falls into
// placed right after the block whose jump reaches it, and the blocks that
// fall on from it after it, within the main code, each function's code and
// the main code's end; the block graph stays as it is.
void lirChainLayout(Lir* f);
// In a program with functions, the computations of a function's locals
// whose values nothing reads (the zero a declared local starts with before
// its first assignment, most often): a local has no home that a stopped run
// reads. Computes the liveness it needs.
void lirRemoveDeadLocals(Lir* f);
// After allocation: each function's slots numbered in its own frame, its
// saved registers and its frame size.
void lirFunctionFrames(Lir* f);
// Live intervals and linear scan: fills f->loc, f->slotCount. A value
// without a register that only the next instruction reads is handed over
// in the emitter's second scratch register (lirScratch2).
void lirAllocate(Lir* f);
// After a first allocation: in each innermost loop with a value that got
// no register, every value living across the loop (with very many, the
// loop's values without a register and as many of the least used register
// holders) gets a value of its own for the loop (a split, f->splits), set
// in the preheader and copied back in new exit blocks, each exit block
// holding only copies; the block graph and liveness are analysed again
// (codedump 3 prints the code as "lir split:"). False when nothing was
// split.
bool lirSplitLoops(Lir* f);
// A split's copy at a region's edge: a move into a copy in the preheader,
// or a move back in an exit block. The copies next to each other in a block
// are one parallel move: each reads its source before any writes.
bool lirIsSplitCopy(const Lir* f, const LInsn& in);
// The emitter's second scratch register, never allocated: r11, or edx in
// 32-bit code.
inline int lirScratch2(const Lir* f) { return f->mode == 1 ? RDX : R11; }
// Emits the program into a new record list for f->mode (records.h), with
// loop padding before each innermost loop's header; the frame size follows
// from f->slotCount. Notes every variable's home for a run that is stopped
// early (x864SetHomes) and the body's first record in f->bodyIndex. Null
// when there is no code area.
X864Context* lirEmit(Lir* f);
// The records of a division or remainder by a value (L_DIV, L_MOD) and by a
// constant (L_DIVM, L_MODM), with the operands where the allocator put them
// (divide.cpp); each returns the register that holds the result. A division
// for which lirDivisionTested holds tests its operands' widths at run time
// and takes labels `labels` and `labels + 1` (VarInfo rows) for it.
bool lirDivisionTested(const Lir* f, const LInsn& in);
int lirDivideRecords(const Lir* f, X864Context* c, const LInsn& in, X864Opnd a, X864Opnd b,
                     int32_t labels);
int lirDivideByConstantRecords(const Lir* f, X864Context* c, const LInsn& in, X864Opnd n);
// Register sets of the modes: what the allocator may hand out, what a call
// overwrites.
unsigned lirAllocatable(int mode);
unsigned lirCallerSaved(int mode);
// Registers an instruction overwrites beyond its destination and the
// scratch registers (which are never allocated).
unsigned lirClobbers(const Lir* f, const LInsn& in);
// The same for a value that holds a home the stop map reads (a variable's,
// a split's copy): the depth check's error call overwrites the caller-saved
// registers too. It never returns into the program, but the stop it causes
// reads the homes from the registers after the built-in has run and
// returned (rterror.cpp).
unsigned lirClobbersHomes(const Lir* f, const LInsn& in);
