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

// ---- Templates -----------------------------------------------------------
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

// ---- Code generation -----------------------------------------------------
// Generates code for codemode 1-3 into codeArea and runs or lists it.
void AEs_X864_compile();
