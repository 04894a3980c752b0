// Native code expansion for code modes 1 (32-bit x86, cdecl), 2 (x86-64,
// Microsoft convention) and 3 (x86-64, System V convention).
//
// Every intermediate record becomes template text (the template table of
// x864_internal.h, where every instruction shape of this tier is written
// down; the optimizing tier makes its records through the builders of
// records.h), expanded into X864Insn records by the template expander. The
// generated code is one function without arguments: the prologue pushes the
// registers of the mode's save mask and makes the frame (outgoing argument
// area, then one word per frame slot); the epilogue undoes both and
// returns. The frame size and the rbp offset are patched in once the number
// of slots is known.
//
// Variables live in frame slots or registers while the code runs, but keep
// their values across runs in their tokenValue cells: once the slots are
// assigned, x864AddCellTransfers splices loads from the cells into the
// prologue and stores back into the epilogue. Doing this after the peephole
// pass and the use counts means these records touch neither the slot order
// nor the listings' counts; they carry the token they move, but nothing
// looks at tokens any more at that point. The temporaries _t0.._t9 are
// transferred like every variable: a script may use their names for
// variables of its own. In 64-bit code a cell
// cannot be reached by a 32-bit absolute address (the token table sits
// anywhere in a position-independent program), so the transfers go through
// r11, loaded once with the address of the first cell; r11 is in the save
// mask and no other generated code keeps anything in it across records.
//
// This file makes steps 1 to 4 (set-up and expansion) and the cell
// transfers; the order of all the steps is AEs_X864_compile's (compile.cpp).
#include "codegen.h"

#include <stdio.h>

#include "../runtime/runtime.h"

uint8_t condCode;
int32_t* useCount;
Word useCountRows;

// The registers that the generated function saves and restores; every
// register that regVar hands out in a mode is among them.
constexpr unsigned SAVE32 = regBit(RBX) | regBit(RBP) | regBit(RSI) | regBit(RDI);
constexpr unsigned SAVE64 = SAVE32 | regBit(R8) | regBit(R9) | regBit(R10) | regBit(R11) |
                            regBit(R12) | regBit(R13) | regBit(R14) | regBit(R15);
static_assert(SAVE32 == 0xE8 && SAVE64 == 0xFFE8, "save masks");

// What a call may overwrite in each convention.
constexpr unsigned CALLER_SAVED_CDECL = regBit(RAX) | regBit(RCX) | regBit(RDX);
constexpr unsigned CALLER_SAVED_MS =
    CALLER_SAVED_CDECL | regBit(R8) | regBit(R9) | regBit(R10) | regBit(R11);
constexpr unsigned CALLER_SAVED_SYSV = CALLER_SAVED_MS | regBit(RSI) | regBit(RDI);

// The registers a tier that makes its own records may hand out: rax and
// r11 (eax and edx in 32-bit code) stay its scratch registers, rsp the
// stack pointer.
constexpr unsigned ALLOC32 = regBit(RCX) | regBit(RBX) | regBit(RSI) | regBit(RDI) | regBit(RBP);
constexpr unsigned ALLOC64 = ALLOC32 | regBit(RDX) | regBit(R8) | regBit(R9) | regBit(R10) |
                             regBit(R12) | regBit(R13) | regBit(R14) | regBit(R15);
static_assert(ALLOC32 == 0xEA && ALLOC64 == 0xF7EE, "allocatable sets");

const X864ModeInfo x864Modes[3] = {
    {4, SAVE32, CALLER_SAVED_CDECL, ALLOC32, 0, {0}, 0, false, false},  // all on the stack
    {8, SAVE64, CALLER_SAVED_MS, ALLOC64, 4, {RCX, RDX, R8, R9}, 0, true, true},  // home area above
    {8, SAVE64, CALLER_SAVED_SYSV, ALLOC64, 6, {RDI, RSI, RDX, RCX, R8, R9}, 6, true, false},
};

Word x864CallTarget(int mode, Word entry) {
  if (!x864Modes[mode - 1].microsoftCalls) return entry;
  const Builtin* b = builtinByEntry(entry);
  return b ? b->msEntry : entry;
}

namespace {

GrowBuf useCountBuf;  // useCount's block

// Records a template may write: the longest is a call with nine arguments.
enum { RECORDS_PER_IR = 64 };

// The opcodes that expand into one template with w1 to w3 as its
// parameters (w2 and w3 for a compare, which also sets the condition code
// that the next Jcc or SetCc uses: its row's condition in the opcode table).
struct OneTemplate {
  IrOp op;
  X864TemplateId id;
};
// clang-format off
constexpr OneTemplate ONE_TEMPLATE[] = {
    {OP_CMPEQ, TPL_CMP},      {OP_CMPNE, TPL_CMP}, {OP_CMPLT, TPL_CMP}, {OP_CMPGE, TPL_CMP},
    {OP_CMPLE, TPL_CMP},      {OP_CMPGT, TPL_CMP}, {OP_CMPRNZ, TPL_CMPRNZ},
    {OP_ADD, TPL_ADD},        {OP_SUB, TPL_SUB},   {OP_MUL, TPL_MUL},   {OP_DIV, TPL_DIV},
    {OP_MOD, TPL_MOD},        {OP_AND, TPL_AND},   {OP_OR, TPL_OR},     {OP_XOR, TPL_XOR},
};
// clang-format on

// ONE_TEMPLATE indexed by opcode; X864_TEMPLATE_COUNT marks the others.
struct TemplateIndex {
  OneTemplate row[IR_OP_COUNT];
};
constexpr TemplateIndex makeTemplateIndex() {
  TemplateIndex x{};
  for (int op = 0; op < IR_OP_COUNT; op++) x.row[op] = {(IrOp)op, X864_TEMPLATE_COUNT};
  for (const OneTemplate& t : ONE_TEMPLATE) x.row[t.op] = t;
  return x;
}
constexpr TemplateIndex TEMPLATE_INDEX = makeTemplateIndex();

// Every compare has its template and a condition; nothing else has one.
constexpr bool everyCompareExpands() {
  for (int op = 0; op < IR_OP_COUNT; op++) {
    const OneTemplate& t = TEMPLATE_INDEX.row[op];
    if (isCompare(op) != (compareCondition(op) != IR_NO_COND) ||
        (isCompare(op) && t.id == X864_TEMPLATE_COUNT))
      return false;
  }
  return true;
}
static_assert(everyCompareExpands(), "one template and condition per compare");

const OneTemplate* oneTemplate(Word op) {
  if ((uintptr_t)op >= IR_OP_COUNT || TEMPLATE_INDEX.row[op].id == X864_TEMPLATE_COUNT)
    return nullptr;
  return &TEMPLATE_INDEX.row[op];
}

const X864ModeInfo& modeOf(const X864Context* c) { return x864Modes[c->modeIndex]; }

X864Insn* put(X864Context* c, X864Insn* pos, X864TemplateId id, Word p0 = 0, Word p1 = 0,
              Word p2 = 0, Word p3 = 0) {
  return x864PutTemplate(c->vars, c->modeIndex, pos, id, p0, p1, p2, p3);
}

Word indexOf(X864Context* c, const X864Insn* pos) { return (Word)(pos - insnBegin(c)); }

// True when token t is an immediate constant (mode 9 descriptor).
bool isConstant(const X864Context* c, Word t) {
  return t >= 0 && t < varCount() && descMode(c->vars[t].desc) == X864_MODE_CONST;
}

X864Insn* putEnter(X864Context* c, X864Insn* pos) {
  unsigned mask = modeOf(c).saveMask;
  for (int reg = X86_REG_COUNT - 1; reg >= 0; reg--)
    if (mask & regBit(reg)) pos = put(c, pos, TPL_PUSH, reg);
  c->entIndex = indexOf(c, pos);
  return put(c, pos, TPL_FRAME_ENTER);
}

X864Insn* putLeave(X864Context* c, X864Insn* pos) {
  unsigned mask = modeOf(c).saveMask;
  c->retIndex = indexOf(c, pos);
  pos = put(c, pos, TPL_FRAME_LEAVE);
  for (int reg = 0; reg < X86_REG_COUNT; reg++)
    if (mask & regBit(reg)) pos = put(c, pos, TPL_POP, reg);
  return put(c, pos, TPL_RETURN);
}

}  // namespace

X864Insn* x864PutArguments(X864Context* c, X864Insn* pos, const IrRecord* r, Word most) {
  const Word* ext = (const Word*)(r + 1);
  Word n = r->w1 > 0 ? ext[0] : 0;
  if (n < 0 || n > most || n > 5 * r->w1 - 1)
    aFatal("AEs_X864_compile: internal error #1: %d arguments", (int)n);
  for (Word j = 0; j < n; j++) {
    x864SetArgumentPlace(c, j);
    pos = AEs_X864_putCopy(c, pos, 0, ext[1 + j]);
  }
  return pos;
}

// An argument register or a word of the outgoing area addressed from rsp.
void x864SetArgumentPlace(X864Context* c, Word j) {
  const X864ModeInfo& m = modeOf(c);
  VarInfo* place = &c->vars[0];
  place->desc = DESC_SLOT_RSP;
  if (j < m.argRegCount)
    place->desc = regDesc(m.argRegs[j]);
  else
    place->value = m.wordSize * (j - m.stackArgSkip);
}

namespace {
// SysFn and SysFnP: arguments into their places, the call, the result.
X864Insn* putCall(X864Context* c, X864Insn* pos, const IrRecord* r) {
  pos = x864PutArguments(c, pos, r, MAX_CALL_ARGS);
  pos = put(c, pos, TPL_CALL, x864CallTarget(c->modeIndex + 1, r->w4));
  if (r->w3 > 0) pos = put(c, pos, TPL_STORE_RESULT, r->w3);
  return pos;
}

X864Insn* expandControl(X864Context* c, X864Insn* pos, const IrRecord* r) {
  switch (r->w2) {
    case SUB_DEFLB:
      if (r->w3 > 0 && r->w3 < varCount()) c->vars[r->w3].labelAt = indexOf(c, pos);
      return put(c, pos, TPL_DEFLB, r->w3);
    case SUB_JMP: return put(c, pos, TPL_JMP, r->w3);
    case SUB_JCC: return put(c, pos, TPL_JCC, condCode, r->w3);
    case SUB_ENT: return putEnter(c, pos);
    case SUB_RET: return putLeave(c, pos);
    case SUB_SYSFN:
    case SUB_SYSFNP: return putCall(c, pos, r);
    case SUB_CALL: return x864PutScriptCall(c, pos, r);
    case SUB_FUNC: return x864PutFunctionEntry(c, pos, r);
    case SUB_FRET: return x864PutFunctionReturn(c, pos, r);
    default: return pos;  // Nop and unknown subcodes do nothing
  }
}

X864Insn* expandM64Shr(X864Context* c, X864Insn* pos, const IrRecord* r) {
  bool constCount = isConstant(c, r->w4);
  Word count = constCount ? c->vars[r->w4].value : r->w4;
  X864TemplateId id;
  if (modeOf(c).x64)
    id = constCount ? TPL_M64SHR64_CONST : TPL_M64SHR64_VAR;
  else
    id = constCount ? TPL_M64SHR32_CONST : TPL_M64SHR32_VAR;
  return put(c, pos, id, r->w1, r->w2, r->w3, count);
}

// A compare (the ops with a condition, see everyCompareExpands) takes its
// operands from w2 and w3 and leaves its condition code.
X864Insn* expandOneTemplate(X864Context* c, X864Insn* pos, const IrRecord* r) {
  const OneTemplate* t = oneTemplate(r->op);
  if (!t) aFatal("AEs_X864_compile: internal error #0: %d", (int)r->op);
  if (!isCompare(r->op)) return put(c, pos, t->id, r->w1, r->w2, r->w3);
  condCode = compareCondition(r->op);
  return put(c, pos, t->id, r->w2, r->w3);
}

// One intermediate record (not a control record) into template records.
X864Insn* expandRecord(X864Context* c, X864Insn* pos, const IrRecord* r) {
  Word w = modeOf(c).wordSize;
  switch (r->op) {
    case OP_VOID: return put(c, pos, TPL_VOID, r->w1);
    case OP_SETCC: return put(c, pos, TPL_SETCC, condCode, r->w1);
    case OP_CPY: return AEs_X864_putCopy(c, pos, r->w1, r->w2);
    case OP_NEG: return put(c, pos, TPL_NEG, r->w1, r->w2);
    case OP_ARYSET: return put(c, pos, TPL_ARYSET, r->w2, r->w3, r->w4, w);
    case OP_ARYGET: return put(c, pos, TPL_ARYGET, r->w1, r->w2, r->w3, w);
    case OP_SHR:
      if (isConstant(c, r->w3))
        return put(c, pos, TPL_SHR_CONST, r->w1, r->w2, c->vars[r->w3].value);
      return put(c, pos, TPL_SHR_VAR, r->w1, r->w2, r->w3);
    case OP_SHL:  // a constant count is taken modulo the width, as the processor takes it
      if (isConstant(c, r->w3))
        return put(c, pos, TPL_SHL_CONST, r->w1, r->w2, c->vars[r->w3].value & (8 * w - 1));
      return put(c, pos, TPL_SHL_VAR, r->w1, r->w2, r->w3);
    case OP_NOT: return put(c, pos, TPL_NOT, r->w1, r->w2);
    case OP_M64SHR: return expandM64Shr(c, pos, r);
    default: return expandOneTemplate(c, pos, r);
  }
}

// True for tokens whose value the prologue and epilogue move between the
// token's cell and its frame slot or register: every variable the slot
// assignment gave a slot, and every register variable, but no literal and
// no function's local (its slot is in its function's frame). The descriptor
// is tested first: most tokens of a long session have none of these, and
// the literal test reads the token's text.
bool needsCellTransfer(const X864Context* c, int t) {
  Word desc = c->vars[t].desc;
  bool home = desc == DESC_SLOT_RSP || desc == DESC_SLOT_RBP || descMode(desc) == X864_MODE_REG;
  return home && !isLiteralToken(t) && !isFunctionLocal(t);
}

// Appends the records that move each listed token between cell and slot or
// register: loads when `load`, stores otherwise.
X864Insn* putTransfers(X864Context* c, X864Insn* pos, const int* tokens, int n, bool load) {
  if (modeOf(c).x64) {
    pos = put(c, pos, TPL_CELL_BASE64, (Word)&tokenValue[0]);
    for (int i = 0; i < n; i++) {
      Word offset = (Word)sizeof(Word) * tokens[i];
      pos = put(c, pos, load ? TPL_CELL_LOAD64 : TPL_CELL_STORE64, offset, tokens[i]);
    }
    return pos;
  }
  for (int i = 0; i < n; i++)
    pos = put(c, pos, load ? TPL_CELL_LOAD32 : TPL_CELL_STORE32, (Word)&tokenValue[tokens[i]],
              tokens[i]);
  return pos;
}

// Copies records [from, to) of the old list to pos.
X864Insn* copyRecords(X864Insn* pos, const X864Insn* list, Word from, Word to) {
  for (Word i = from; i < to; i++) *pos++ = list[i];
  return pos;
}

// Label markers moved: every label's place becomes its marker's new index.
void renumberLabels(X864Context* c) {
  X864Insn* list = insnBegin(c);
  Word n = insnCount(c);
  for (Word i = 0; i < n; i++)
    if (list[i].code == XOP_LABEL && list[i].target >= 0 && list[i].target < varCount())
      c->vars[list[i].target].labelAt = i;
}

// Builds the new list: prologue frame records, loads, body, stores,
// epilogue. Without an epilogue (an unreachable Ret was removed) there is
// nothing to store. Returns the index of the first record after the loads.
Word spliceTransfers(X864Context* c, const int* tokens, int n) {
  Word count = insnCount(c);
  Word split = c->entIndex + 2;  // after sub rsp and lea rbp
  Word ret = c->retIndex >= split ? c->retIndex : count;
  GrowBuf out;
  GrowBuf_init(&out, (count + 2 * (2 * n + 1)) * (Word)sizeof(X864Insn));
  X864Insn* list = insnBegin(c);
  X864Insn* pos = (X864Insn*)out.data;
  pos = copyRecords(pos, list, 0, split);
  pos = putTransfers(c, pos, tokens, n, true);
  Word body = pos - (X864Insn*)out.data;
  pos = copyRecords(pos, list, split, ret);
  if (c->retIndex >= split) {
    pos = putTransfers(c, pos, tokens, n, false);
    c->retIndex = pos - (X864Insn*)out.data;
    pos = copyRecords(pos, list, ret, count);
  }
  out.len = (char*)pos - out.data;
  GrowBuf_free(&c->insns);
  c->insns = out;
  return body;
}

}  // namespace

void x864ClearUseCounts(Word rows) {
  useCountRows = rows;
  useCount = (int32_t*)GrowBuf_zeroed(&useCountBuf, rows * (Word)sizeof(int32_t));
}

void x864Setup(X864Context* c, int mode) {
  *c = X864Context{};
  c->vars = varInfo();
  c->modeIndex = (uint8_t)(mode - 1);
  c->shortIncDec = (uint8_t)optmode;
  c->shortConst = (uint8_t)optmode;
  c->entIndex = -1;
  c->retIndex = -1;
  GrowBuf_init(&c->insns, 256);
  x864ClearUseCounts(tokenCount);
  x864PlaceLocals(c);
}

// Every record made for an intermediate record belongs to its statement
// (X864Insn::src), which the stop map hands to the guarded run.
void x864ExpandIr(X864Context* c, IrRecord* first, IrRecord* end) {
  for (IrRecord* r = first; r < end;) {
    Word room = RECORDS_PER_IR;
    if (r->op == OP_CTL && r->w2 == SUB_FUNC) room += x864FunctionEntryRecords(r);
    GrowBuf_reserve(&c->insns, c->insns.len + room * (Word)sizeof(X864Insn));
    X864Insn* pos = insnEnd(c);
    X864Insn* from = pos;
    int32_t src = irSourceOffset(r - irBegin());
    if (r->op == OP_CTL) {
      pos = expandControl(c, pos, r);
      r += 1 + (r->w1 > 0 ? r->w1 : 0);
    } else {
      pos = expandRecord(c, pos, r);
      r++;
    }
    for (X864Insn* q = from; q < pos; q++) q->src = src;
    x864MarkInside(from, pos);
    c->insns.len = (char*)pos - c->insns.data;
  }
}

// d = s. s = -1 stands for the accumulator; a register destination is
// loaded directly; otherwise s goes through its own register or rax.
X864Insn* AEs_X864_putCopy(X864Context* c, X864Insn* pos, Word d, Word s) {
  if (s == -1) return put(c, pos, TPL_COPY_ACC, d);
  if (descMode(c->vars[d].desc) == X864_MODE_REG) return put(c, pos, TPL_COPY_TO_REG, d, s);
  return put(c, pos, TPL_COPY, d, s);
}

Word x864AddCellTransfers(X864Context* c, int tokenLimit) {
  if (c->entIndex < 0 || c->entIndex + 2 > insnCount(c)) {
    x864NoteHomes(c, nullptr, 0);
    return 0;
  }
  int* tokens = (int*)aMalloc((Word)sizeof(int) * (tokenLimit + 1));
  int n = 0;
  for (int t = FIRST_FILLED_TOKEN; t < tokenLimit; t++)
    if (needsCellTransfer(c, t)) tokens[n++] = t;
  x864NoteHomes(c, tokens, n);
  Word body = c->entIndex + 2;
  if (n > 0) {
    body = spliceTransfers(c, tokens, n);
    renumberLabels(c);  // the loads moved every marker behind them
  }
  aFree(tokens, (Word)sizeof(int) * (tokenLimit + 1));
  return body;
}
