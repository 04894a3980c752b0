// Intermediate code services: the record buffer and its appender, the
// listing names, temporaries, compiler labels and constants, the VarInfo
// table and the register assignment of regVar variables.
//
// Every operand is a TokenCode, so temporaries, labels and compiler-made
// constants are simply interned tokens: "_t0".."_t9" (fixed codes 36-45),
// "_l%d" from a counter that restarts with every compilation, and
// "0x%08x%08x" texts whose tokenValue is then set to the exact word. The
// settings and the regVar slots live here because they outlive every
// compilation; the register assignment is recomputed at the end of each one
// from the list of the current native code mode.
#include <stdio.h>
#include <string.h>

#include "compiler_internal.h"
#include "registers.h"

// ---- Listing names ----------------------------------------------------------

namespace {

struct NameTable {
  char names[IR_NAME_COUNT][8];
};

// Copies text into a 7-character field padded with blanks.
constexpr void padName(char* out, const char* text) {
  int i = 0;
  for (; i < 7 && text[i]; i++) out[i] = text[i];
  for (; i < 7; i++) out[i] = ' ';
  out[7] = 0;
}

constexpr NameTable makeNames() {
  NameTable t{};
  for (int i = 0; i < IR_NAME_COUNT; i++) padName(t.names[i], "");
#define SUB_NAME(n, name, text, ...) padName(t.names[n], text);
#define OP_NAME(n, name, text, ...) padName(t.names[(n) + IR_NAME_OP_BASE], text);
  IR_SUBS(SUB_NAME)
  IR_OPS(OP_NAME)
#undef SUB_NAME
#undef OP_NAME
  return t;
}

constexpr NameTable NAMES = makeNames();
static_assert(IR_SUB_COUNT == 11 && (int)IR_SUB_COUNT <= (int)IR_NAME_OP_BASE,
              "eleven control subcodes");
static_assert(IR_OP_COUNT + IR_NAME_OP_BASE == IR_NAME_COUNT, "the opcodes after the subcodes");

// The property columns agree with themselves: rows sit at their numbers,
// negating or swapping twice gives the op back, a negation relates two
// compares, and exactly the commutative ops are their own swap.
constexpr bool opColumnsConsistent() {
  for (int op = 0; op < IR_OP_COUNT; op++) {
    if (irtable::OPS[op].number != op) return false;
    Word neg = negatedCompare(op), swap = swappedOp(op);
    if (neg != IR_NO_OP && (negatedCompare(neg) != op || !isCompare(op) || !isCompare(neg)))
      return false;
    if (swap != IR_NO_OP && swappedOp(swap) != op) return false;
    if (isCommutative(op) != (swap == op)) return false;
    if (isPureOp(op) && mayFault(op)) return false;
  }
  for (int sub = 0; sub < IR_SUB_COUNT; sub++)
    if (irtable::SUBS[sub].number != sub) return false;
  return true;
}
static_assert(opColumnsConsistent(), "opcode property columns are consistent");

}  // namespace

const char irNames[IR_NAME_COUNT][8] = {
#define ROW(i)                                                                                     \
  {                                                                                                \
    NAMES.names[i][0], NAMES.names[i][1], NAMES.names[i][2], NAMES.names[i][3], NAMES.names[i][4], \
        NAMES.names[i][5], NAMES.names[i][6], 0                                                    \
  }
#define ROW8(i) \
  ROW(i), ROW(i + 1), ROW(i + 2), ROW(i + 3), ROW(i + 4), ROW(i + 5), ROW(i + 6), ROW(i + 7)
    ROW8(0), ROW8(8), ROW8(16), ROW8(24), ROW8(32), ROW(40), ROW(41), ROW(42), ROW(43),
#undef ROW8
#undef ROW
};
static_assert(IR_NAME_COUNT == 44, "a row for every subcode place and opcode");

// ---- Buffers, settings ------------------------------------------------------

GrowBuf irBuf, varBuf;
int32_t codemode = sizeof(Word) == 8 ? 2 : 1;
int32_t codedump, optmode;
int32_t optlevel = 1;
Word regVarSlots[8];
bool keepFinalStores;
bool promptShowsValues;

namespace {

bool tmpBusy[10];
int labelCounter;

// Callee-saved registers per native code mode, in the order regVar hands
// them out.
constexpr int REGS_MODE1[] = {RBX, RSI, RDI, RBP};
constexpr int REGS_MODE2[] = {RBX, RSI, RDI, RBP, R12, R13, R14, R15};
constexpr int REGS_MODE3[] = {RBX, RBP, R12, R13, R14, R15};
struct RegList {
  const int* regs;
  int count;
};
constexpr RegList REG_LISTS[] = {
    {REGS_MODE1, (int)(sizeof REGS_MODE1 / sizeof(int))},
    {REGS_MODE2, (int)(sizeof REGS_MODE2 / sizeof(int))},
    {REGS_MODE3, (int)(sizeof REGS_MODE3 / sizeof(int))},
};
static_assert(sizeof REG_LISTS / sizeof REG_LISTS[0] == 3, "one list per native mode");

// The assignment of the last compilation in a native code mode.
int regAssigned[8];
int regAssignedCount;

}  // namespace

// ---- Records ----------------------------------------------------------------

// The statement's place for each record, indexed by record number: a
// buffer beside irBuf, so that the records keep their five words.
GrowBuf irSourceBuf;
int32_t irSourceAt = -1;

int32_t irSourceOffset(Word i) {
  if (i < 0 || (i + 1) * (Word)sizeof(int32_t) > irSourceBuf.len) return -1;
  return ((int32_t*)irSourceBuf.data)[i];
}

void irEmit(Word op, Word w1, Word w2, Word w3, Word w4) {
  Word index = irBuf.len / (Word)sizeof(IrRecord);
  if (!irSourceBuf.data) GrowBuf_init(&irSourceBuf, 1024);
  GrowBuf_reserve(&irSourceBuf, (index + 1) * (Word)sizeof(int32_t));
  ((int32_t*)irSourceBuf.data)[index] = irSourceAt;
  irSourceBuf.len = (index + 1) * (Word)sizeof(int32_t);
  GrowBuf_reserve(&irBuf, irBuf.len + (Word)sizeof(IrRecord));
  IrRecord* r = (IrRecord*)(irBuf.data + irBuf.len);
  r->op = op;
  r->w1 = w1;
  r->w2 = w2;
  r->w3 = w3;
  r->w4 = w4;
  irBuf.len += (Word)sizeof(IrRecord);
}

IrRecord* nextRealRecord(IrRecord* from, IrRecord* end) {
  while (from < end) {
    if (from->op == OP_CTL && from->w2 == SUB_NOP) {
      from += 1 + from->w1;
    } else if (from->op == OP_VOID) {
      from++;
    } else {
      return from;
    }
  }
  return end;
}

bool isConstValue(const VarInfo* vi, Word n) { return vi->desc == DESC_CONST && vi->value == n; }

// ---- Temporaries, labels, constants -----------------------------------------

void resetIrState() {
  memset(tmpBusy, 0, sizeof tmpBusy);
  labelCounter = 0;
  varInfoTokenRows = 0;
}

TokenCode tmpTokens[10] = {T_TMP0,     T_TMP0 + 1, T_TMP0 + 2, T_TMP0 + 3, T_TMP0 + 4,
                           T_TMP0 + 5, T_TMP0 + 6, T_TMP0 + 7, T_TMP0 + 8, T_TMP0 + 9};
TokenCode (*tmpMake)(int index);

int tmpAlloc() {
  for (int i = 0; i < 10; i++) {
    if (tmpBusy[i]) continue;
    if (tmpTokens[i] == 0 && tmpMake) tmpTokens[i] = tmpMake(i);
    if (tmpTokens[i] <= 0) return -1;
    tmpBusy[i] = true;
    return tmpTokens[i];
  }
  tmpRanOut = true;
  if (!tmpQuiet) reportError("tmpAlloc: error\n");
  return -1;
}

bool tmpQuiet, tmpRanOut;

void tmpSaveBusy(bool* busy) { memcpy(busy, tmpBusy, sizeof tmpBusy); }

void tmpRestoreBusy(const bool* busy) { memcpy(tmpBusy, busy, sizeof tmpBusy); }

void tmpFree(Word token) {
  for (int i = 0; i < 10; i++) {
    if (token != tmpTokens[i] || token <= 0 || !tmpBusy[i]) continue;
    irEmit(OP_VOID, token, 0);
    tmpBusy[i] = false;
    return;
  }
}

TokenCode newLabel() {
  char text[24];
  int n = snprintf(text, sizeof text, "_l%d", labelCounter++);
  return internToken(text, n);
}

// The text carries all 64 bits (runner32 sign-extends first) so that equal
// values share one token; tokenValue then holds the exact word, which the
// lexer's 32-bit clamp could not express.
TokenCode hexConst(Word value) {
  int64_t v = (int64_t)value;
  char text[24];
  int n = snprintf(text, sizeof text, "0x%08x%08x", (unsigned)((uint64_t)v >> 32),
                   (unsigned)((uint64_t)v & 0xffffffffu));
  TokenCode t = internToken(text, n);
  tokenValue[t] = value;
  return t;
}

// ---- VarInfo and registers --------------------------------------------------

namespace {

// Recomputes the register list from the current code mode; modes without a
// list (0 and anything outside 1 to 3) keep the previous assignment.
void updateRegisterAssignment() {
  if (codemode < 1 || codemode > 3) return;
  const RegList& list = REG_LISTS[codemode - 1];
  regAssignedCount = 0;
  for (int i = 0; i < list.count && regAssignedCount < 8; i++) {
    // rbp then addresses the frame (functions' code reaches the globals' slots by it)
    if ((optmode != 0 || functionCount() > 0) && list.regs[i] == RBP) continue;
    regAssigned[regAssignedCount++] = list.regs[i];
  }
}

// A number or string named in regVar keeps its constant descriptor: no code
// would ever load the register with the constant. Its register stays unused.
void applyRegisterVariables(VarInfo* vars, int count) {
  updateRegisterAssignment();
  for (int i = 0; i < regAssignedCount; i++) {
    Word t = regVarSlots[i];
    if (t > 0 && t < count && !isLiteralToken(t))
      vars[t].desc = ((Word)regAssigned[i] << 16) | DESC_REG;
  }
}

// Whether each token is a literal, one byte per token: read from a token's
// text once, the first time a compilation meets the token (a text never
// changes), rather than from every token's text at every compilation,
// which cost a cache miss per token of the session. Read again from the
// start after the token table went back to no rows.
GrowBuf literalFlagsBuf;
Word literalFlagRows;
int32_t literalFlagResets = -1;

const uint8_t* literalFlags() {
  if (literalFlagResets != tokenTableResets) {
    literalFlagResets = tokenTableResets;
    literalFlagRows = 0;
  }
  if (!literalFlagsBuf.data) GrowBuf_init(&literalFlagsBuf, 1024);
  GrowBuf_reserve(&literalFlagsBuf, tokenCount);
  uint8_t* flags = (uint8_t*)literalFlagsBuf.data;
  for (; literalFlagRows < tokenCount; literalFlagRows++)
    flags[literalFlagRows] = isLiteralToken((TokenCode)literalFlagRows);
  return flags;
}

}  // namespace

Word varInfoTokenRows;

// Each row is written whole in one pass: the table holds a row per token of
// the session, and clearing it first would go over it twice.
void fillVarInfo() {
  Word bytes = (Word)tokenCount * (Word)sizeof(VarInfo);
  GrowBuf_reserve(&varBuf, bytes);
  memset(varBuf.data, 0, (size_t)FIRST_FILLED_TOKEN * sizeof(VarInfo));
  varBuf.len = bytes;
  VarInfo* vars = varInfo();
  const uint8_t* literal = literalFlags();
  for (int t = FIRST_FILLED_TOKEN; t < tokenCount; t++) {
    VarInfo row = {};
    row.desc = literal[t] ? DESC_CONST : DESC_MEM;
    row.value = literal[t] ? tokenValue[t] : (Word)&tokenValue[t];
    vars[t] = row;
  }
  applyRegisterVariables(vars, tokenCount);
  varInfoTokenRows = tokenCount;
}
