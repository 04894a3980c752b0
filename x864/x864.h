// Native back end: instruction templates expanded into X864Insn records,
// native code expansion of the intermediate code for code modes 1 to 3, the
// x86/x86-64 encoder, and the finishing steps (peephole, frame slots, branch
// relaxation, final pass, fix-ups, running or listing).
#pragma once
#include "../compiler/compiler.h"

struct X864Insn {
  uint8_t code;        // template operation 0-22
  uint8_t ext;         // group operation, condition, push/pop, call/jmp, flag
  uint8_t reg;         // register operand; 255 none
  uint8_t mode;        // addressing mode of the operand
  uint8_t base;        // base register (the register itself in mode 12)
  uint8_t index;       // index register; 255 none
  uint8_t scale;       // 0 (no index), 1, 2, 4, 8
  uint8_t dispKind;    // value kind of disp: 0 plain, 1 label, 2 address
  uint8_t targetKind;  // value kind of target
  uint8_t minLen;      // length under the short branch estimate
  uint8_t maxLen;      // length under the long estimate; 0: emits nothing
  int64_t disp;        // displacement or immediate of the operand
  int64_t target;      // branch/call target, shift count, label, slot digits
  Word token;          // token the operand was taken from; 0 if none
};

struct X864Context {
  VarInfo* vars;
  GrowBuf insns;  // X864Insn records
  GrowBuf ap;     // fix-up list: {kind, field address, from index, to index}
  uint8_t modeIndex;    // code mode - 1
  uint8_t shortIncDec;  // low 8 bits of optmode
  uint8_t shortConst;   // low 8 bits of optmode
  Word entIndex;
  Word retIndex;
};

// Template operations: X(number, name, field set, minLen, maxLen, minLen in
// 64-bit output, maxLen in 64-bit output). The field set says which numbers
// follow the operation number in template text (X864_F_* bits); the bounds
// seed the branch-size iteration, and equal bounds are taken as the exact
// length, which is why ops 14 and 17 carry their 64-bit lengths.
#define X864_OPS(X)                               \
  X(0, XOP_NOP, 0x00, 0, 0, 0, 0)                 \
  X(1, XOP_RET, 0x00, 1, 1, 1, 1)                 \
  X(2, XOP_PUSHPOP, 0x11, 1, 2, 1, 2)             \
  X(3, XOP_CALLJMP, 0x14, 2, 255, 2, 255)         \
  X(4, XOP_LOAD, 0x03, 2, 255, 2, 255)            \
  X(5, XOP_STORE, 0x03, 2, 255, 2, 255)           \
  X(6, XOP_CHOOSE, 0x18, 0, 255, 0, 255)          \
  X(7, XOP_STOREBACK, 0x08, 0, 255, 0, 255)       \
  X(8, XOP_ARITH, 0x13, 2, 255, 2, 255)           \
  X(9, XOP_IMUL, 0x03, 2, 255, 2, 255)            \
  X(10, XOP_UNARY, 0x12, 2, 255, 2, 255)          \
  X(11, XOP_SIGNEXT, 0x00, 1, 2, 1, 2)            \
  X(12, XOP_SETCC, 0x11, 6, 255, 6, 255)          \
  X(13, XOP_JCC, 0x14, 0, 255, 0, 255)            \
  X(14, XOP_SHIFTCL, 0x11, 2, 2, 3, 3)            \
  X(15, XOP_SHIFTIMM, 0x15, 2, 3, 2, 3)           \
  X(16, XOP_LABEL, 0x18, 0, 0, 0, 0)              \
  X(17, XOP_TEST, 0x01, 2, 2, 3, 3)               \
  X(18, XOP_UNARYREG, 0x11, 2, 255, 2, 255)       \
  X(19, XOP_OP0F, 0x13, 3, 255, 3, 255)           \
  X(20, XOP_OP0FIMM, 0x17, 4, 255, 4, 255)        \
  X(21, XOP_DEAD, 0x02, 0, 0, 0, 0)               \
  X(22, XOP_LEA, 0x03, 2, 255, 2, 255)

#define X864_OP_ENUM(n, name, fields, mn, mx, mn64, mx64) name = n,
enum X864Op { X864_OPS(X864_OP_ENUM) X864_OP_COUNT };
#undef X864_OP_ENUM

// Field-set bits of the template operations.
enum {
  X864_F_REG = 0x01,
  X864_F_OPERAND = 0x02,
  X864_F_TARGETKIND = 0x04,  // targetKind, then target
  X864_F_TARGET = 0x08,      // target alone
  X864_F_EXT = 0x10,
};

// Addressing modes: bits 0-2 say which memory fields a template text gives
// (displacement, index and scale, base); three values above 7 are special.
enum {
  X864_MODE_DISP = 1,
  X864_MODE_INDEX = 2,
  X864_MODE_BASE = 4,
  X864_MODE_TOKEN = 8,   // template text only: operand of a token
  X864_MODE_CONST = 9,   // immediate constant in disp
  X864_MODE_REG = 12,    // register in base
  X864_NO_REG = 255,
};

// Length of the longest single record the encoder can write (a 64-bit
// constant operand of imul: 10-byte load of r11, then a 4-byte imul). A
// scratch area for measuring one record needs at least this many bytes.
enum { X864_MAX_RECORD_BYTES = 14 };

// ---- Templates -----------------------------------------------------------
// The length bounds of the width-dependent operations follow `codemode`
// (1: 32-bit output, otherwise 64-bit output).
Word AEs_decodeHexEx(const char** cursor, Word* slots, const char* whole);
X864Insn* AEs_putX864P4(VarInfo* vars, X864Insn* pos, const char* text,
                        Word p0, Word p1, Word p2, Word p3);
X864Insn* AEs_putX864P0(X864Context* c, X864Insn* pos, const char* text);
X864Insn* AEs_putX864P1(X864Context* c, X864Insn* pos, const char* text, Word p0);
X864Insn* AEs_putX864P2(X864Context* c, X864Insn* pos, const char* text, Word p0, Word p1);
void AEs_X864_setOperand(X864Insn* r, const VarInfo* vi, Word token);
int AEs_X864_sameOperand(const X864Insn* a, const X864Insn* b);

// ---- Encoder -------------------------------------------------------------
// Encodes first..end (records with maxLen 0 write nothing) at out; returns
// the number of bytes written. modeIndex 0 gives 32-bit code, else 64-bit;
// pass 0 asks for the short branch estimate, 1 for the long one. listStart
// is the first record of the whole list (record indices count from it).
int AEs_X864_putBin(X864Context* c, X864Insn* first, X864Insn* end, uint8_t* out,
                    int modeIndex, int pass, GrowBuf* ap, X864Insn* listStart);

// A value for the field writers: the number, the pass flag (0 short branch
// estimate, 1 long) and the value kind (0 plain, 1 label token, 2 absolute
// machine address).
struct X864Value {
  int64_t num;
  int pass;
  int kind;
};

// Operand bytes (ModRM, SIB, displacement) with x in the ModRM reg field;
// gathers the R, X and B prefix bits into *rex.
uint8_t* AEs_X864_putModRm(uint8_t* out, uint8_t* rex, const X864Insn* r, int x,
                           int modeIndex, int pass, GrowBuf* ap);
// Size class: 0 zero, 1 signed 8-bit, 2 signed 32-bit, 3 wider.
int AEs_X864_indBit0(X864Value v);
// Loads the constant v into register reg with its shortest form; writes its
// own prefixes.
uint8_t* AEs_X864_indBit1(uint8_t* out, X864Value v, int reg, int modeIndex, GrowBuf* ap,
                          int shortConst);
// Little-endian immediates: the low 8, 32 or all 64 bits of v.
uint8_t* AEs_X864_put8aft(X864Value v, uint8_t* out);
uint8_t* AEs_X864_put32aft(X864Value v, uint8_t* out);
uint8_t* AEs_X864_put64aft(X864Value v, uint8_t* out);
// Relative fields of the branch record `branch`: a label target leaves the
// fix-up {kind, field address, index after the branch, label index} in ap (ap
// may be null while measuring); an absolute target (32-bit field only) is
// written relative to the end of the field.
uint8_t* AEs_X864_put8aft1(X864Value v, uint8_t* out, GrowBuf* ap, const X864Insn* branch,
                           const VarInfo* vars, const X864Insn* listStart);
uint8_t* AEs_X864_put32aft1(X864Value v, uint8_t* out, GrowBuf* ap, const X864Insn* branch,
                            const VarInfo* vars, const X864Insn* listStart);
// Branch size class: 0 nothing, 1 8-bit displacement, 2 32-bit displacement,
// 3 64-bit absolute call through rax.
int AEs_X864_jmpSize(X864Value v, const X864Insn* branch, int wide, int call,
                     const VarInfo* vars, const X864Insn* listStart);

// ---- Code generation -----------------------------------------------------
// Generates code for codemode 1-3 into codeArea and runs or lists it; 1
// when no code could be written (the reason printed), else 0.
int AEs_X864_compile();
