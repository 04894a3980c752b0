// Native back end internals: the instruction record that templates and the
// record builders (records.h) make, the table of template operations,
// operand descriptors, the template table of the code generator, and the
// entry points of the expander and the encoder. Only x864/ and its unit
// tests include this; the rest of the program sees x864.h, and a tier that
// makes its own records records.h. Register numbers, condition codes, group operations,
// value kinds and fix-up kinds come from x86_vocab.h.
#pragma once
#include "../compiler/compiler.h"
#include "x864.h"
#include "x86_vocab.h"

struct X864Insn {
  uint8_t code;        // template operation 0-23
  uint8_t ext;         // group operation, condition, push/pop, call/jmp, flag
  uint8_t reg;         // register operand; X86_NO_REG none
  uint8_t mode;        // addressing mode of the operand
  uint8_t base;        // base register (the register itself in mode 12)
  uint8_t index;       // index register; X86_NO_REG none
  uint8_t scale;       // 0 (no index), 1, 2, 4, 8
  uint8_t dispKind;    // value kind of disp (X864ValueKind)
  uint8_t targetKind;  // value kind of target
  uint8_t minLen;      // length under the short branch estimate
  uint8_t maxLen;      // length under the long estimate; 0: emits nothing
  int32_t src;         // source offset of the statement it belongs to, -1 none
  uint8_t mid;         // 1: the code before this record is part of one statement
                       // whose homes are not all complete yet (no stop point)
  uint8_t op32;        // 1: a 32-bit operation in 64-bit output (no REX.W), whose
                       // register result the processor zero-extends to 64 bits
  int64_t disp;        // displacement or immediate of the operand
  int64_t target;      // branch/call target, shift count, label, slot digits
  Word token;          // token the operand was taken from; 0 if none
};

struct X864Context {
  VarInfo* vars;
  GrowBuf insns;        // X864Insn records
  GrowBuf ap;           // fix-up list: X864Fixup entries
  uint8_t modeIndex;    // code mode - 1
  uint8_t shortIncDec;  // low 8 bits of optmode
  uint8_t shortConst;   // low 8 bits of optmode
  Word entIndex;
  Word retIndex;
  int32_t src;   // source offset of the records a tier's builders make (records.h)
  GrowBuf pads;  // X864PadGroup: each loop padding group (records.h), in code order
  Word padSpot;  // 1 + the fill record the next group may take (x864PaddingSpot), 0: none
  uint8_t op32;  // the builders make 32-bit operations (x864OperandSize, records.h)
};

// Template operations: X(number, name, field set, minLen, maxLen, minLen in
// 64-bit output, maxLen in 64-bit output). The field set says which numbers
// follow the operation number in template text (X864_F_* bits); the bounds
// seed the branch-size iteration, and equal bounds are taken as the exact
// length, which is why ops 14 and 17 carry their 64-bit lengths. Op 23 is
// padding that nothing runs: maxLen bytes of int3, the length set by the
// loop alignment (align.cpp).
// clang-format off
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
  X(22, XOP_LEA, 0x03, 2, 255, 2, 255)            \
  X(23, XOP_FILL, 0x00, 0, 0, 0, 0)
// clang-format on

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
  X864_MODE_TOKEN = 8,  // template text only: operand of a token
  X864_MODE_CONST = 9,  // immediate constant in disp
  X864_MODE_REG = 12,   // register in base
};
// Modes 0 to 7 are memory operands (mode 0: no field at all).
inline bool isMemoryMode(int mode) { return mode <= 7; }

// Operand descriptors (the desc word of VarInfo): kind in bits 0-7, mode
// 8-15, base 16-23, index 24-27, scale 28-31 (0: no index).
inline int descKind(Word desc) { return (int)(desc & 0xff); }
inline int descMode(Word desc) { return (int)((desc >> 8) & 0xff); }
inline int descBase(Word desc) { return (int)((desc >> 16) & 0xff); }
inline int descIndex(Word desc) { return (int)((desc >> 24) & 0xf); }
inline int descScale(Word desc) { return (int)((desc >> 28) & 0xf); }
constexpr Word makeDesc(int mode, int base) { return (Word)base << 16 | (Word)mode << 8; }
// A variable held in register reg.
constexpr Word regDesc(int reg) { return makeDesc(X864_MODE_REG, reg); }
static_assert(regDesc(RBX) == ((Word)RBX << 16 | DESC_REG), "the compiler's register form");

// Descriptors that the back end makes (the compiler's own forms are in
// compiler.h): frame slots addressed from rsp/esp or rbp/ebp.
enum : Word {
  DESC_SLOT_RSP = makeDesc(X864_MODE_BASE | X864_MODE_DISP, RSP),
  DESC_SLOT_RBP = makeDesc(X864_MODE_BASE | X864_MODE_DISP, RBP),
};
static_assert(DESC_SLOT_RSP == 0x40500 && DESC_SLOT_RBP == 0x50500, "frame-slot forms");

// The ext of op 2 and of op 3.
enum { EXT_PUSH = 0, EXT_POP = 1 };
// EXT_JMP_NEAREST is the optimizing tier's jump: the shortest form that
// reaches its label (rel8, or no bytes at all when the label is the next
// byte), measured like a conditional branch; the default tier's jumps are
// always rel32.
enum { EXT_CALL = 0, EXT_JMP = 1, EXT_JMP_NEAREST = 2 };

// A loop padding group (records.h): the fill record that takes the padding's
// bytes, the jump over it to the loop's header (-1 when the fill follows a
// jump or a return, where nothing runs into it), the header's label, the
// header's first record and the record after the loop (0: not told).
struct X864PadGroup {
  Word fill, jump, label, header, end;
};

// r11 is the back end's scratch register: the encoder loads a 64-bit
// constant operand of op 8 or op 9 into it, and the cell transfers of the
// prologue and epilogue address the tokenValue cells through it. Nothing
// else in the generated code keeps a value in it across records.
enum : uint8_t { X864_SCRATCH_REG = R11 };

// One entry of the fix-up list: a relative field at `field` that the fix-up
// pass writes once the lengths are final, with the distance from record
// `from` (the one after the branch) to record `to` (the label's marker).
struct X864Fixup {
  Word kind;   // X864FixupKind
  Word field;  // address of the field in the output
  Word from;
  Word to;
};
static_assert(sizeof(X864Fixup) == 4 * sizeof(Word), "fix-ups are four words");

// Length of the longest single record the encoder can write (a 64-bit
// constant operand of imul: 10-byte load of r11, then a 4-byte imul). A
// scratch area for measuring one record needs at least this many bytes.
enum { X864_MAX_RECORD_BYTES = 14 };

// ---- Templates -----------------------------------------------------------
// Sets r's operation and its length bounds for 64-bit (wide) or 32-bit
// output: the one reader of the bounds columns of X864_OPS.
void x864SetOp(X864Insn* r, int op, bool wide);
Word AEs_decodeHexEx(const char** cursor, Word* slots, const char* whole);
// Expands template text into records from pos on, for a list of code mode
// modeIndex + 1: the length bounds of the width-dependent operations are
// those of that mode's width. The context forms take the list's own mode.
X864Insn* AEs_putX864P4(VarInfo* vars, int modeIndex, X864Insn* pos, const char* text, Word p0,
                        Word p1, Word p2, Word p3);
X864Insn* AEs_putX864P0(X864Context* c, X864Insn* pos, const char* text);
X864Insn* AEs_putX864P1(X864Context* c, X864Insn* pos, const char* text, Word p0);
X864Insn* AEs_putX864P2(X864Context* c, X864Insn* pos, const char* text, Word p0, Word p1);
void AEs_X864_setOperand(X864Insn* r, const VarInfo* vi, Word token);
int AEs_X864_sameOperand(const X864Insn* a, const X864Insn* b);

// X(id, text): every instruction shape the code generator emits, each with
// its assembly form. In the forms, %0 to %3 are the parameters (tokens,
// register numbers, a condition as in j<%0>, constants or addresses); r is
// the register that op 6 chose into %f (the destination's register, the
// source's own register when it is the destination, or rax); a bracketed
// instruction is left out when op 6 finds the value already in r or op 7
// finds the result already in its destination. N and F are the frame size
// and rbp offset, patched in later. Registers are named as in 64-bit code;
// 32-bit code has the same forms on eax, ecx, edx, esp and ebp, with cdq
// for cqo.
//
// Two orders are deliberate: M64SHR64_VAR loads the count into rcx before
// the register choice, because the destination's register may be where the
// count lives; M64SHR32_VAR loads it after the multiply, because a
// constant factor is multiplied through ecx. The CELL_ texts move a
// variable between its tokenValue cell and its slot or register (r11 holds
// the first cell's address in 64-bit code).
// clang-format off
#define X864_TEMPLATES(X)                                                                                                       \
  X(TPL_DEFLB,          "10:0_%0;")                                            /* label %0 (a marker, no bytes) */              \
  X(TPL_JMP,            "3:1_1:%0;")                                           /* jmp %0 */                                     \
  X(TPL_JCC,            "d:%0_1:%1;")                                          /* j<%0> %1 */                                   \
  X(TPL_PUSH,           "2:0_%0;")                                             /* push %0 */                                    \
  X(TPL_FRAME_ENTER,    "8:5_4_9:0:0; 16_5_5:4:0:0;")                          /* sub rsp, N; lea rbp, [rsp + F] */             \
  X(TPL_FRAME_LEAVE,    "8:0_4_9:0:0;")                                        /* add rsp, N */                                 \
  X(TPL_POP,            "2:1_%0;")                                             /* pop %0 */                                     \
  X(TPL_RETURN,         "1;")                                                  /* ret */                                        \
  X(TPL_VOID,           "15_8:%0;")                                            /* %0 is dead (no bytes) */                      \
  X(TPL_SETCC,          "6:1_111; c:%0_%f; 7_1;")                              /* set<%0> al; movzx r, al; [mov %1, rax] */     \
  X(TPL_NEG,            "6:0_102; 12:3_%f; 7_0;")                              /* [mov r, %1]; neg r; [mov %0, rax] */          \
  X(TPL_ARYSET,         "4_2_8:%0; 4_1_8:%1; 6:0_222; 5_%f_6:2:1:%3;")         /* mov rdx, %0; mov rcx, %1; [mov r, %2];        \
                                                                                  mov [rdx + rcx * %3], r */                    \
  X(TPL_ARYGET,         "4_2_8:%1; 4_1_8:%2; 6:1_000; 4_%f_6:2:1:%3; 7_0;")    /* mov rdx, %1; mov rcx, %2;                     \
                                                                                  mov r, [rdx + rcx * %3]; [mov %0, rax] */     \
  X(TPL_CMP,            "6:0_000; 8:7_%f_8:%1;")                               /* [mov r, %0]; cmp r, %1 */                     \
  X(TPL_CMPRNZ,         "11_0;")                                               /* test rax, rax */                              \
  X(TPL_ADD,            "6:0_102; 8:0_%f_8:%2; 7_0;")                          /* [mov r, %1]; add r, %2; [mov %0, rax] */      \
  X(TPL_SUB,            "6:0_102; 8:5_%f_8:%2; 7_0;")                          /* [mov r, %1]; sub r, %2; [mov %0, rax] */      \
  X(TPL_MUL,            "6:0_102; 9_%f_8:%2; 7_0;")                            /* [mov r, %1]; imul r, %2; [mov %0, rax] */     \
  X(TPL_DIV,            "4_0_8:%1; b; a:7_8:%2; 5_0_8:%0;")                    /* mov rax, %1; cqo; idiv %2; mov %0, rax */     \
  X(TPL_MOD,            "4_0_8:%1; b; a:7_8:%2; 5_2_8:%0;")                    /* mov rax, %1; cqo; idiv %2; mov %0, rdx */     \
  X(TPL_AND,            "6:0_102; 8:4_%f_8:%2; 7_0;")                          /* [mov r, %1]; and r, %2; [mov %0, rax] */      \
  X(TPL_SHR_CONST,      "6:0_102; f:7_%f_0:%2; 7_0;")                          /* [mov r, %1]; sar r, %2; [mov %0, rax] */      \
  X(TPL_SHR_VAR,        "6:0_102; 4_1_8:%2; e:7_%f; 7_0;")                     /* [mov r, %1]; mov rcx, %2; sar r, cl;          \
                                                                                  [mov %0, rax] */                              \
  X(TPL_M64SHR64_CONST, "6:0_102; 9_%f_8:%2; f:7_%f_0:%3; 7_0;")               /* [mov r, %1]; imul r, %2; sar r, %3;           \
                                                                                  [mov %0, rax] */                              \
  X(TPL_M64SHR64_VAR,   "4_1_8:%3; 6:0_102; 9_%f_8:%2; e:7_%f; 7_0;")          /* mov rcx, %3; [mov r, %1]; imul r, %2;         \
                                                                                  sar r, cl; [mov %0, rax] */                   \
  X(TPL_M64SHR32_CONST, "4_0_8:%1; a:5_8:%2; 14:c_2_c:0_0:%3; 5_0_8:%0;")      /* mov eax, %1; imul %2; shrd eax, edx, %3;      \
                                                                                  mov %0, eax */                                \
  X(TPL_M64SHR32_VAR,   "4_0_8:%1; a:5_8:%2; 4_1_8:%3; 13:d_2_c:0; 5_0_8:%0;") /* mov eax, %1; imul %2; mov ecx, %3;            \
                                                                                  shrd eax, edx, cl; mov %0, eax */             \
  X(TPL_COPY_ACC,       "5_0_8:%0;")                                           /* mov %0, rax */                                \
  X(TPL_COPY_TO_REG,    "6:0_000; 4_%f_8:%1;")                                 /* mov %0, %1 (%0 a register) */                 \
  X(TPL_COPY,           "6:0_111; 5_%f_8:%0;")                                 /* [mov r, %1]; mov %0, r */                     \
  X(TPL_CALL,           "3:0_2:%0;")                                           /* call %0 (64-bit: mov rax, %0; call rax) */    \
  X(TPL_STORE_RESULT,   "5_0_8:%0;")                                           /* mov %0, rax */                                \
  X(TPL_CALL_LABEL,     "3:0_1:%0;")                                           /* call %0 (a function's entry label) */         \
  X(TPL_FN_ENTER,       "8:5_4_9:0:%0;")                                       /* sub rsp, %0 */                                \
  X(TPL_FN_LEAVE,       "8:0_4_9:0:%0;")                                       /* add rsp, %0 */                                \
  X(TPL_LOAD_RESULT,    "4_0_8:%0;")                                           /* mov rax, %0 */                                \
  X(TPL_CELL_BASE64,    "4_b_9:0:%0;")                                         /* mov r11, %0 */                                \
  X(TPL_CELL_LOAD64,    "4_0_5:b:0:%0; 5_0_8:%1;")                             /* mov rax, [r11 + %0]; mov %1, rax */           \
  X(TPL_CELL_STORE64,   "4_0_8:%1; 5_0_5:b:0:%0;")                             /* mov rax, %1; mov [r11 + %0], rax */           \
  X(TPL_CELL_LOAD32,    "4_0_1:0:%0; 5_0_8:%1;")                               /* mov eax, [%0]; mov %1, eax */                 \
  X(TPL_CELL_STORE32,   "4_0_8:%1; 5_0_1:0:%0;")                               /* mov eax, %1; mov [%0], eax */                 \
  X(TPL_OR,             "6:0_102; 8:1_%f_8:%2; 7_0;")                          /* [mov r, %1]; or r, %2; [mov %0, rax] */       \
  X(TPL_XOR,            "6:0_102; 8:6_%f_8:%2; 7_0;")                          /* [mov r, %1]; xor r, %2; [mov %0, rax] */      \
  X(TPL_SHL_CONST,      "6:0_102; f:4_%f_0:%2; 7_0;")                          /* [mov r, %1]; shl r, %2; [mov %0, rax] */      \
  X(TPL_SHL_VAR,        "6:0_102; 4_1_8:%2; e:4_%f; 7_0;")                     /* [mov r, %1]; mov rcx, %2; shl r, cl;          \
                                                                                  [mov %0, rax] */                              \
  X(TPL_NOT,            "6:0_102; 12:2_%f; 7_0;")                              /* [mov r, %1]; not r; [mov %0, rax] */
// clang-format on

#define X864_TEMPLATE_ID(id, text) id,
enum X864TemplateId { X864_TEMPLATES(X864_TEMPLATE_ID) X864_TEMPLATE_COUNT };
#undef X864_TEMPLATE_ID
// The text of each template, indexed by X864TemplateId.
extern const char* const x864TemplateText[];
// Expands template id with the parameters p0 to p3 (AEs_putX864P4).
X864Insn* x864PutTemplate(VarInfo* vars, int modeIndex, X864Insn* pos, X864TemplateId id,
                          Word p0 = 0, Word p1 = 0, Word p2 = 0, Word p3 = 0);

// ---- Encoder -------------------------------------------------------------
// Encodes first..end (records with maxLen 0 write nothing) at out; returns
// the number of bytes written. modeIndex 0 gives 32-bit code, else 64-bit;
// pass 0 asks for the short branch estimate, 1 for the long one. listStart
// is the first record of the whole list (record indices count from it).
int AEs_X864_putBin(X864Context* c, X864Insn* first, X864Insn* end, uint8_t* out, int modeIndex,
                    int pass, GrowBuf* ap, X864Insn* listStart);

// A value for the field writers: the number, the pass flag (0 short branch
// estimate, 1 long) and the value kind (X864ValueKind).
struct X864Value {
  int64_t num;
  int pass;
  int kind;
};

// Operand bytes (ModRM, SIB, displacement) with x in the ModRM reg field;
// gathers the R, X and B prefix bits into *rex.
uint8_t* AEs_X864_putModRm(uint8_t* out, uint8_t* rex, const X864Insn* r, int x, int modeIndex,
                           int pass, GrowBuf* ap);
// Size class: 0 zero, 1 signed 8-bit, 2 signed 32-bit, 3 wider.
int AEs_X864_indBit0(X864Value v);
// Little-endian immediates: the low 8, 32 or all 64 bits of v.
uint8_t* AEs_X864_put8aft(X864Value v, uint8_t* out);
uint8_t* AEs_X864_put32aft(X864Value v, uint8_t* out);
uint8_t* AEs_X864_put64aft(X864Value v, uint8_t* out);
// Relative fields of the branch record `branch`: a label target leaves an
// X864Fixup {kind, field address, index after the branch, label index} in
// ap (ap may be null while measuring); an absolute target (32-bit field
// only) is written relative to the end of the field.
uint8_t* AEs_X864_put8aft1(X864Value v, uint8_t* out, GrowBuf* ap, const X864Insn* branch,
                           const VarInfo* vars, const X864Insn* listStart);
uint8_t* AEs_X864_put32aft1(X864Value v, uint8_t* out, GrowBuf* ap, const X864Insn* branch,
                            const VarInfo* vars, const X864Insn* listStart);
// Branch size class: 0 nothing, 1 8-bit displacement, 2 32-bit displacement,
// 3 64-bit absolute call through rax.
int AEs_X864_jmpSize(X864Value v, const X864Insn* branch, int wide, int call, const VarInfo* vars,
                     const X864Insn* listStart);
