// Compiler: the intermediate code, the per-token variable table and the
// statement and expression compilers. A source text becomes a flat sequence
// of five-word IrRecords whose operands are TokenCodes; VarInfo, indexed by
// TokenCode, tells each back end how a token is reached as an operand.
#pragma once
#include "../frontend/frontend.h"

struct IrRecord {
  Word op, w1, w2, w3, w4;
};

// Opcodes: X(number, enum name, listing name). Numbers 1 and 15 are never
// produced; the control record (0) carries a subcode in w2.
// clang-format off
#define IR_OPS(X)                                                          \
  X(0, OP_CTL, "") X(1, OP_NONE1, "") X(2, OP_VOID, "Void")                \
  X(3, OP_SETCC, "SetCc") X(4, OP_CPY, "Cpy") X(5, OP_NEG, "Neg")          \
  X(6, OP_ARYSET, "ArySet") X(7, OP_ARYGET, "AryGet")                      \
  X(8, OP_CMPEQ, "CmpEq") X(9, OP_CMPNE, "CmpNe") X(10, OP_CMPLT, "CmpLt") \
  X(11, OP_CMPGE, "CmpGe") X(12, OP_CMPLE, "CmpLe") X(13, OP_CMPGT, "CmpGt") \
  X(14, OP_CMPRNZ, "CmpRnz") X(15, OP_NONE15, "") X(16, OP_ADD, "Add")      \
  X(17, OP_SUB, "Sub") X(18, OP_MUL, "Mul") X(19, OP_DIV, "Div")            \
  X(20, OP_MOD, "Mod") X(21, OP_AND, "And") X(22, OP_SHR, "Shr")            \
  X(23, OP_M64SHR, "M64Shr")
// clang-format on

// clang-format off
#define IR_SUBS(X)                                                       \
  X(0, SUB_NOP, "Nop") X(1, SUB_DEFLB, "DefLb") X(2, SUB_JMP, "Jmp")     \
  X(3, SUB_JCC, "Jcc") X(4, SUB_ENT, "Ent") X(5, SUB_RET, "Ret")         \
  X(6, SUB_SYSFN, "SysFn") X(7, SUB_SYSFNP, "SysFnP")
// clang-format on

#define IR_ENUM(n, name, text) name = n,
enum IrOp { IR_OPS(IR_ENUM) IR_OP_COUNT };
enum IrSub { IR_SUBS(IR_ENUM) IR_SUB_COUNT };
#undef IR_ENUM

// Listing names: entries 0-7 are the subcodes, entry op+8 the opcode op;
// each is 7 characters padded with blanks.
extern const char irNames[32][8];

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

extern GrowBuf irBuf;   // IrRecords back to back
extern GrowBuf varBuf;  // VarInfo records indexed by TokenCode
inline IrRecord* irBegin() { return (IrRecord*)irBuf.data; }
inline IrRecord* irEnd() { return (IrRecord*)(irBuf.data + irBuf.len); }
inline VarInfo* varInfo() { return (VarInfo*)varBuf.data; }
inline int varCount() { return (int)(varBuf.len / (Word)sizeof(VarInfo)); }

// Appends one record, growing the buffer as needed.
void irEmit(Word op, Word w1, Word w2, Word w3 = 0, Word w4 = 0);
int tmpAlloc();
void tmpFree(Word token);
TokenCode newLabel();
TokenCode hexConst(Word value);
bool isConstValue(const VarInfo* vi, Word n);
// First record at or after from that is neither a Nop (with its extension
// records) nor a Void; end if none.
IrRecord* nextRealRecord(IrRecord* from, IrRecord* end);

// Compiles (and optimizes) one source text: 0 on success, -1 after an error
// message (and its location note, see noteAt).
int compileSource(const char* text);
// The temporaries _t0.._t9 that the text of the latest compilation names
// itself (a script may use their names as variables): bit i for _ti.
unsigned sourceNamedTemporaries();

// Test seam: when false, compileSource leaves the optimizer out so that the
// compiler's own record shapes can be checked. True in the programs.
extern bool irOptimize;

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
