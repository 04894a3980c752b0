// Compiler: the intermediate code, the per-token variable table and the
// statement and expression compilers. A source text becomes a flat sequence
// of five-word IrRecords whose operands are TokenCodes; VarInfo, indexed by
// TokenCode, tells each back end how a token is reached as an operand.
#pragma once
#include "../frontend/frontend.h"
#include "registers.h"

struct IrRecord {
  Word op, w1, w2, w3, w4;
};

// Opcodes: X(number, enum name, listing name, properties, negated,
// swapped, condition). Numbers 1 and 15 are never produced; the control record (0)
// carries a subcode in w2. Every pass that asks what kind of record it has
// asks these columns (the queries below), never a range of numbers.
//   properties: IrFlag bits.
//   negated: the compare that holds exactly when this one does not.
//   swapped: the op that computes the same with w2 and w3 exchanged;
//     itself for a commutative op.
//   condition: of a compare, the x86 condition (registers.h) that holds
//     when it does (CmpRnz: a nonzero result); IR_NO_COND for the others.
// IR_NO_OP where there is none.
// clang-format off
#define IR_OPS(X)                                                                           \
  X(0, OP_CTL, "", 0, IR_NO_OP, IR_NO_OP, IR_NO_COND)                                       \
  X(1, OP_NONE1, "", 0, IR_NO_OP, IR_NO_OP, IR_NO_COND)                                     \
  X(2, OP_VOID, "Void", 0, IR_NO_OP, IR_NO_OP, IR_NO_COND)                                  \
  X(3, OP_SETCC, "SetCc", IR_DEST, IR_NO_OP, IR_NO_OP, IR_NO_COND)                          \
  X(4, OP_CPY, "Cpy", IR_DEST | IR_PURE, IR_NO_OP, IR_NO_OP, IR_NO_COND)                    \
  X(5, OP_NEG, "Neg", IR_DEST | IR_PURE, IR_NO_OP, IR_NO_OP, IR_NO_COND)                    \
  X(6, OP_ARYSET, "ArySet", 0, IR_NO_OP, IR_NO_OP, IR_NO_COND)                              \
  X(7, OP_ARYGET, "AryGet", IR_DEST, IR_NO_OP, IR_NO_OP, IR_NO_COND)                        \
  X(8, OP_CMPEQ, "CmpEq", IR_COMPARE | IR_COMMUTATIVE | IR_PURE, OP_CMPNE, OP_CMPEQ, CC_E)  \
  X(9, OP_CMPNE, "CmpNe", IR_COMPARE | IR_COMMUTATIVE | IR_PURE, OP_CMPEQ, OP_CMPNE, CC_NE) \
  X(10, OP_CMPLT, "CmpLt", IR_COMPARE | IR_PURE, OP_CMPGE, OP_CMPGT, CC_L)                  \
  X(11, OP_CMPGE, "CmpGe", IR_COMPARE | IR_PURE, OP_CMPLT, OP_CMPLE, CC_GE)                 \
  X(12, OP_CMPLE, "CmpLe", IR_COMPARE | IR_PURE, OP_CMPGT, OP_CMPGE, CC_LE)                 \
  X(13, OP_CMPGT, "CmpGt", IR_COMPARE | IR_PURE, OP_CMPLE, OP_CMPLT, CC_G)                  \
  X(14, OP_CMPRNZ, "CmpRnz", IR_COMPARE, IR_NO_OP, IR_NO_OP, CC_NE)                         \
  X(15, OP_NONE15, "", 0, IR_NO_OP, IR_NO_OP, IR_NO_COND)                                   \
  X(16, OP_ADD, "Add", IR_DEST | IR_COMMUTATIVE | IR_PURE, IR_NO_OP, OP_ADD, IR_NO_COND)    \
  X(17, OP_SUB, "Sub", IR_DEST | IR_PURE, IR_NO_OP, IR_NO_OP, IR_NO_COND)                   \
  X(18, OP_MUL, "Mul", IR_DEST | IR_COMMUTATIVE | IR_PURE, IR_NO_OP, OP_MUL, IR_NO_COND)    \
  X(19, OP_DIV, "Div", IR_DEST | IR_FAULTS, IR_NO_OP, IR_NO_OP, IR_NO_COND)                 \
  X(20, OP_MOD, "Mod", IR_DEST | IR_FAULTS, IR_NO_OP, IR_NO_OP, IR_NO_COND)                 \
  X(21, OP_AND, "And", IR_DEST | IR_COMMUTATIVE | IR_PURE, IR_NO_OP, OP_AND, IR_NO_COND)    \
  X(22, OP_SHR, "Shr", IR_DEST | IR_PURE, IR_NO_OP, IR_NO_OP, IR_NO_COND)                   \
  X(23, OP_M64SHR, "M64Shr", IR_DEST | IR_PURE, IR_NO_OP, IR_NO_OP, IR_NO_COND)             \
  X(24, OP_OR, "Or", IR_DEST | IR_COMMUTATIVE | IR_PURE, IR_NO_OP, OP_OR, IR_NO_COND)       \
  X(25, OP_XOR, "Xor", IR_DEST | IR_COMMUTATIVE | IR_PURE, IR_NO_OP, OP_XOR, IR_NO_COND)    \
  X(26, OP_SHL, "Shl", IR_DEST | IR_PURE, IR_NO_OP, IR_NO_OP, IR_NO_COND)                   \
  X(27, OP_NOT, "Not", IR_DEST | IR_PURE, IR_NO_OP, IR_NO_OP, IR_NO_COND)
// clang-format on

// Control subcodes: X(number, enum name, listing name, properties).
// clang-format off
#define IR_SUBS(X)                                                  \
  X(0, SUB_NOP, "Nop", 0) X(1, SUB_DEFLB, "DefLb", 0)                \
  X(2, SUB_JMP, "Jmp", IR_JUMP)                                      \
  X(3, SUB_JCC, "Jcc", IR_JUMP | IR_CONDITIONAL)                     \
  X(4, SUB_ENT, "Ent", 0) X(5, SUB_RET, "Ret", 0)                    \
  X(6, SUB_SYSFN, "SysFn", IR_CALL | IR_DEST)                        \
  X(7, SUB_SYSFNP, "SysFnP", IR_CALL | IR_DEST | IR_PURE)             \
  X(8, SUB_CALL, "Call", IR_CALL | IR_DEST | IR_SCRIPT)               \
  X(9, SUB_FUNC, "Func", 0) X(10, SUB_FRET, "FRet", 0)
// clang-format on

// What a record does, as the passes ask it.
enum IrFlag : unsigned {
  IR_COMPARE = 1 << 0,      // sets the pending condition that SetCc and Jcc read
  IR_DEST = 1 << 1,         // writes the token in w1 (a call: in w3, when not 0)
  IR_COMMUTATIVE = 1 << 2,  // w2 and w3 may be exchanged
  IR_FAULTS = 1 << 3,       // can fault at run time (division by 0, overflow)
  IR_PURE = 1 << 4,         // its outcome depends on its operands alone: no other
                            // effect, no fault (a call: no side effects)
  IR_JUMP = 1 << 5,         // may continue at the label in w3
  IR_CONDITIONAL = 1 << 6,  // jumps only when the pending condition holds
  IR_CALL = 1 << 7,         // calls the built-in in w4 with extension-record arguments
                            // (a Call: the script's function whose entry label is w4)
  IR_SCRIPT = 1 << 8,       // calls a function of the script: reads and writes every
                            // global variable, none of the caller's locals
};
enum { IR_NO_OP = -1 };
enum : uint8_t { IR_NO_COND = 0xff };

#define IR_ENUM(n, name, ...) name = n,
enum IrOp { IR_OPS(IR_ENUM) IR_OP_COUNT };
enum IrSub { IR_SUBS(IR_ENUM) IR_SUB_COUNT };
#undef IR_ENUM

namespace irtable {
struct OpRow {
  int number;
  unsigned flags;
  int negated, swapped;
  uint8_t cond;
};
#define IR_OP_ROW(n, name, text, flags, negated, swapped, cond) {n, flags, negated, swapped, cond},
inline constexpr OpRow OPS[] = {IR_OPS(IR_OP_ROW)};
#undef IR_OP_ROW
#define IR_SUB_ROW(n, name, text, flags) {n, flags, IR_NO_OP, IR_NO_OP, IR_NO_COND},
inline constexpr OpRow SUBS[] = {IR_SUBS(IR_SUB_ROW)};
#undef IR_SUB_ROW
// One bit per row of `rows` that has every bit of `flag`, worked out while
// compiling, so that a query is a shift and a mask (also for the threaded
// opcode table, whose rows have flags too).
template <typename Row, size_t N>
constexpr uint64_t rowsWith(const Row (&rows)[N], unsigned flag) {
  static_assert(N <= 64, "a row mask fits 64 bits");
  uint64_t mask = 0;
  for (size_t i = 0; i < N; i++)
    if ((rows[i].flags & flag) == flag) mask |= uint64_t{1} << i;
  return mask;
}
template <unsigned F>
inline constexpr uint64_t OPS_WITH = rowsWith(OPS, F);
template <unsigned F>
inline constexpr uint64_t SUBS_WITH = rowsWith(SUBS, F);
// Whether bit i of mask is set. A mask of consecutive bits (most opcode
// groups) becomes one range test once the constant mask is folded in.
constexpr bool inMask(Word i, uint64_t mask) {
  if (mask == 0) return false;
  int lo = __builtin_ctzll(mask);
  uint64_t run = mask >> lo;
  if ((run & (run + 1)) == 0) return (uintptr_t)(i - lo) < (uintptr_t)__builtin_popcountll(mask);
  return (uintptr_t)i < 64 && (mask >> i & 1);
}
constexpr bool isOp(Word op) { return op >= 0 && op < IR_OP_COUNT; }
}  // namespace irtable

// ---- Opcode queries (op word of a record other than a control record) ----
// Sets the pending condition: CmpEq to CmpRnz.
constexpr bool isCompare(Word op) { return irtable::inMask(op, irtable::OPS_WITH<IR_COMPARE>); }
// Writes the token in w1.
constexpr bool writesDest(Word op) { return irtable::inMask(op, irtable::OPS_WITH<IR_DEST>); }
constexpr bool isCommutative(Word op) {
  return irtable::inMask(op, irtable::OPS_WITH<IR_COMMUTATIVE>);
}
constexpr bool mayFault(Word op) { return irtable::inMask(op, irtable::OPS_WITH<IR_FAULTS>); }
constexpr bool isPureOp(Word op) { return irtable::inMask(op, irtable::OPS_WITH<IR_PURE>); }
// The compare that holds when op does not, or IR_NO_OP.
constexpr Word negatedCompare(Word op) {
  return irtable::isOp(op) ? irtable::OPS[op].negated : IR_NO_OP;
}
// The op computing the same with w2 and w3 exchanged, or IR_NO_OP.
constexpr Word swappedOp(Word op) {
  return irtable::isOp(op) ? irtable::OPS[op].swapped : IR_NO_OP;
}
// The x86 condition under which a compare holds, or IR_NO_COND.
constexpr uint8_t compareCondition(Word op) {
  return irtable::isOp(op) ? irtable::OPS[op].cond : (uint8_t)IR_NO_COND;
}

// ---- Subcode queries (w2 of a control record) ------------------------------
constexpr bool isJumpSub(Word sub) { return irtable::inMask(sub, irtable::SUBS_WITH<IR_JUMP>); }
constexpr bool isCallSub(Word sub) { return irtable::inMask(sub, irtable::SUBS_WITH<IR_CALL>); }
constexpr bool isPureCallSub(Word sub) {
  return irtable::inMask(sub, irtable::SUBS_WITH<IR_CALL | IR_PURE>);
}
constexpr bool isScriptCallSub(Word sub) {
  return irtable::inMask(sub, irtable::SUBS_WITH<IR_SCRIPT>);
}

// Listing names: entries 0-15 are the subcodes, entry op+IR_NAME_OP_BASE
// the opcode op; each is 7 characters padded with blanks.
enum { IR_NAME_OP_BASE = 16, IR_NAME_COUNT = IR_NAME_OP_BASE + IR_OP_COUNT };
extern const char irNames[IR_NAME_COUNT][8];

// One record per TokenCode. The compiler fills desc and value; the other
// words belong to the back ends. The native back end keeps a label's place in
// labelAt, apart from value: any token can be a label, and a constant or a
// variable used as one must keep its operand.
struct VarInfo {
  Word labelAt;  // native code: index of the label's marker record
  Word aux1, aux2;
  Word desc;   // operand descriptor
  Word value;  // constant, or the address of the token's tokenValue cell
  Word aux5, aux6, aux7;
};

// The first token whose VarInfo the compiler fills. Token 0 means "no
// operand" and gets a cell from each back end; every other token, the
// punctuation and wildcard texts included, can be written as an operand.
enum { FIRST_FILLED_TOKEN = 1 };

enum {
  DESC_CONST = 0xff0900,  // immediate constant
  DESC_MEM = 0xff0100,    // variable at its cell's absolute address
  DESC_REG = 0xc00,       // (register << 16) | DESC_REG
};
// The register of a variable in the register form, or -1.
constexpr int descRegister(Word desc) {
  return ((desc >> 8) & 0xff) == (DESC_REG >> 8) ? (int)((desc >> 16) & 0xff) : -1;
}

extern GrowBuf irBuf;   // IrRecords back to back
extern GrowBuf varBuf;  // VarInfo records indexed by TokenCode
inline IrRecord* irBegin() { return (IrRecord*)irBuf.data; }
inline IrRecord* irEnd() { return (IrRecord*)(irBuf.data + irBuf.len); }
inline VarInfo* varInfo() { return (VarInfo*)varBuf.data; }
inline int varCount() { return (int)(varBuf.len / (Word)sizeof(VarInfo)); }

// Appends one record, growing the buffer as needed; it belongs to the
// statement at irSourceAt.
void irEmit(Word op, Word w1, Word w2, Word w3 = 0, Word w4 = 0);
// The byte offset in the compiled text of the statement (or for-loop part)
// whose code the next records are, -1 for the compiler's own frame; set
// while each statement compiles.
extern int32_t irSourceAt;
// Where record i of the current compilation comes from: its irSourceAt, or
// -1. The optimizer moves no record, so this holds for the optimized code,
// and a run-time error can name its statement.
int32_t irSourceOffset(Word i);
int tmpAlloc();
void tmpFree(Word token);
TokenCode newLabel();
TokenCode hexConst(Word value);
bool isConstValue(const VarInfo* vi, Word n);
// The VarInfo rows below this one are as fillVarInfo made them from the
// token table in this compilation: the row of a literal holds its value as
// a constant, every other row a variable, so a literal's row is the same in
// every compilation. 0 when no compilation has filled them since the last
// resetIrState (tests that make rows by hand set it to 0): then nothing is
// assumed of any row.
extern Word varInfoTokenRows;
// First record at or after from that is neither a Nop (with its extension
// records) nor a Void; end if none.
IrRecord* nextRealRecord(IrRecord* from, IrRecord* end);

// Compiles one source text into the intermediate code and fills VarInfo: 0
// on success, -1 after an error message (and its location note, see
// noteAt). The optimizer is not run here.
int compileSource(const char* text);
// After a successful compileSource and a message of the back end's
// (reportError): its location note, at the outermost statement of the text
// (loops and blocks whole) that made the most intermediate records.
void noteAtLargestStatement();
// The temporaries _t0.._t9 that the text of the latest compilation names
// itself (a script may use their names as variables): bit i for _ti.
unsigned sourceNamedTemporaries();

// ---- Functions of the script ------------------------------------------------
// A function's code is "DefLb entry; Func index; body; FRet value" and every
// exit of it is an FRet (w3 the value, w4 the index). A Call (w3 the result
// token or 0, w4 the entry label, extension records as for SysFn) runs it.
// Its locals are tokens of their own ("name.local"), which nothing but the
// function names: parameters first (in order), then the declared locals,
// then the temporaries of its body. The compiler keeps each call's depth in
// a global of its own and checks it at every call; the back ends only give
// each call fresh locals and a way back.
enum { MAX_PARAMS = 16, MAX_FUNCTIONS = 256, CALL_DEPTH_LIMIT = 100000 };
struct FunctionFrame {
  TokenCode entry;   // label of the first record
  int32_t params;    // locals 0 .. params-1 are the parameters
  int32_t declared;  // locals params .. params+declared-1 start at 0
  int32_t count;     // every local, temporaries last
  const TokenCode* locals;
};
// The functions of the latest compilation, by the index in Func and FRet
// records; functions never called have no code and count 0 here too.
int functionCount();
const FunctionFrame* functionFrame(Word index);
// True when token t is a local of one of the latest compilation's functions.
bool isFunctionLocal(Word t);
// The text the latest compilation compiled: its source, followed by the
// definitions kept from earlier texts when there are any (location notes
// count their offsets in it).
const char* compiledSourceText();
// Before a run of the latest compilation: the call depth at 0, the local
// arrays of an abandoned run freed.
void functionsBeforeRun();
// Harness seam (fuzzers): forgets the definitions kept for later texts.
void functionStoreReset();

// For inlining (optimizer/inline.cpp), which rewrites the code after the
// compilation. The global that counts the call depth (0 when the text
// defines no function).
Word callDepthToken();
// The local of function k that stands for `local` (a local of a function
// inlined into k's body): the token named "k's name.local's text", added
// to k's frame after its temporaries the first time this compilation asks
// for it; -1 when the token table is too full.
TokenCode functionCellFor(Word k, Word local);
// Function k's code is gone (every call of it was inlined): its frame says
// so, as a function never called has no code.
void functionDropCode(Word k);
// Fills VarInfo for every token and applies the regVar registers; again
// after tokens were interned behind the compilation.
void fillVarInfo();

// Harness seam (fuzzers): releases the value blocks of every array
// initialiser list compiled so far. The programs never call it: a block
// lives until the process ends, since code may still copy from it.
void listBlocksRelease();

// Process-wide settings.
extern int32_t codemode;  // 0 interpreter, 1-3 native, other: compile only
extern int32_t codedump;  // 0 run, 1 list, other: compile only
extern int32_t optmode;
// 2 or more: native code through the optimizing tier (x864opt); default 1.
extern int32_t optlevel;
extern Word regVarSlots[8];
// True when the process goes on after each run (the prompt, and files run
// from it): every variable's last store must then reach its cell for the
// next run to read, so the optimizer keeps it. False for a batch run, after
// which the process ends and such a store is dead.
extern bool keepFinalStores;
// True while an entry typed at the prompt compiles: a text that is one
// expression statement storing into no variable prints its value.
extern bool promptShowsValues;
