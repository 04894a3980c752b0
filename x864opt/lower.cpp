// Lowering: the optimized intermediate code of one compilation into LIR.
//
// One walk over the records. A label starts a block, a jump or the end of
// the program closes one, a conditional jump closes one and falls into the
// next. Compares leave a pending condition that the next conditional jump
// or SetCc reads; each of them becomes one fused instruction that repeats
// the compare, so a condition read twice is compared twice. Every variable
// is one virtual register; every definition of a temporary a new one, read
// by the uses that follow it in its block. A temporary's name that the
// script's own text uses is a variable like any other (its cell keeps its
// value for later prompt lines), and so is a temporary that two paths
// write for a third to read (the value of "&&", "||" and "?:"); the
// compiler's other temporaries are not kept in their cells. Void records are passed over: the
// optimizer's copy coalescing can leave one between a renamed definition and
// its use, so they are no sure sign of a temporary's end; liveness comes
// from the uses alone. Constants become operands of the constant pool.
//
// The script's functions follow the main code, each from its entry label
// and Func record to its last FRet: the entry block defines the parameters
// (L_PARAM) and zeroes the declared locals; a function's locals are
// variables of that function (VReg::fn), its temporaries get a value per
// definition as the main code's do; a call is L_SCALL, and every global variable a
// function writes gets an unknown value after each call (L_CLOBBER).
//
// What the tier does not take is refused here, before anything is made:
// operand tokens without a variable or constant meaning, a temporary read
// where its block gave it no value (a script may name _t0 itself), a condition read
// after a label or after its operands changed, undefined or doubly defined
// labels, opcodes outside the table.
#include "../runtime/runtime.h"
#include "lir.h"

namespace {

enum { TEMP_COUNT = T_TMP9 - T_TMP0 + 1 };

struct Pending {
  bool valid;
  uint8_t cond;
  int32_t a, b;
};

// The depth check before a call of the script's function: "Jcc ok; SysFn
// aCallDepthError; DefLb ok" (a label of the compiler's that only this jump
// names). The error never returns, so the jump is the only way to ok, with
// the values its block had: the temporaries made before the check are still
// what they were after it (the value of the first call in f(1) + f(2)).
struct DepthCheck {
  Word label = 0;  // target of the latest conditional jump
  int step = 0;    // 1: that jump was the last record, 2: then the error's call
  // Called with every record in order; true at the DefLb that ends a check.
  bool ends(const IrRecord* r) {
    bool ctl = r->op == OP_CTL;
    if (ctl && r->w2 == SUB_JCC) {
      label = r->w3;
      step = 1;
      return false;
    }
    if (step == 1 && ctl && r->w2 == SUB_SYSFN &&
        r->w4 == (Word)builtinTable[BI_aCallDepthError].entry) {
      step = 2;
      return false;
    }
    bool end = step == 2 && ctl && r->w2 == SUB_DEFLB && r->w3 == label;
    step = 0;
    return end;
  }
};

struct Lower {
  Lir* f;
  DepthCheck check;
  bool afterCheck;         // the record being lowered ends a depth check
  int fn;                  // function whose code is being lowered, -1: the main code
  bool named[TEMP_COUNT];  // temporaries' names that the script uses as variables
  int32_t cur;             // block being filled, NO_BLOCK after a jump or the end
  int32_t temp[TEMP_COUNT];
  Pending cmp;
  int32_t lastCall;         // result of the latest call in this block
  Vec<int32_t> labelBlock;  // by label token
  Vec<int32_t> jumps;       // instructions whose target is still a label token
  Vec<uint8_t> fnWrites;    // by vreg: a global variable a function writes
  bool ok;
};

bool isTempName(Word t) { return t >= T_TMP0 && t <= T_TMP9; }

// The compiler temporary that token t is in the code of function fn (the
// main code: -1): _t0 to _t9 there, a function's own temporaries (the
// first TEMP_COUNT locals after its parameters and declared names) in its
// body; -1 for none. The locals after those (the cells of copies of other
// functions, or of itself, and the loops' counters of recursions) are
// variables of the function.
int tempSlot(int fn, Word t) {
  if (fn < 0) return isTempName(t) ? (int)(t - T_TMP0) : -1;
  const FunctionFrame* ff = functionFrame(fn);
  int first = ff->params + ff->declared;
  for (int i = first; i < ff->count && i < first + TEMP_COUNT; i++)
    if (ff->locals[i] == t) return i - first;
  return -1;
}

void fail(Lower* s) { s->ok = false; }

int32_t currentBlock(Lower* s) {
  if (s->cur == NO_BLOCK) s->cur = lirNewBlock(s->f);
  return s->cur;
}

int32_t appendInsn(Lower* s, uint8_t op, int32_t d, int32_t a, int32_t b) {
  int32_t i = lirNewInsn(s->f, op, d, a, b);
  lirAppend(s->f, currentBlock(s), i);
  return i;
}

// The variable of token t, made on first use.
int32_t variable(Lower* s, Word t) {
  Lir* f = s->f;
  if (f->varOfToken[(int)t] == NO_OPND) {
    int32_t v = lirNewVreg(f, V_VAR, (int32_t)t);
    if (isFunctionLocal(t)) f->vregs[v].fn = (int16_t)s->fn;
    const VarInfo& vi = varInfo()[t];
    if (descRegister(vi.desc) >= 0) f->vregs[v].hintReg = (int8_t)descRegister(vi.desc);
    f->varOfToken[(int)t] = v;
  }
  return f->varOfToken[(int)t];
}

// A compiler temporary that gets a new value per definition; a name the
// script itself uses is a variable like any other.
bool isTemp(const Lower* s, Word t) {
  int k = tempSlot(s->fn, t);
  return k >= 0 && k < TEMP_COUNT && !s->named[k];
}

bool isVariableToken(Word t) {
  if (t < FIRST_FILLED_TOKEN || t >= tokenCount || t >= varCount() || isLiteralToken((int)t))
    return false;
  Word desc = varInfo()[t].desc;
  return desc == DESC_MEM || descRegister(desc) >= 0;
}

// A source operand.
int32_t source(Lower* s, Word t) {
  if (isTemp(s, t)) {
    int32_t v = s->temp[tempSlot(s->fn, t)];
    if (v == NO_OPND) fail(s);
    return v;
  }
  if (t > 0 && t < varCount() && varInfo()[t].desc == DESC_CONST)
    return lirConst(s->f, varInfo()[t].value);
  if (!isVariableToken(t)) {
    fail(s);
    return NO_OPND;
  }
  return variable(s, t);
}

// A destination: a new value for a temporary, the variable otherwise. A
// pending condition over the variable can no longer be read.
int32_t dest(Lower* s, Word t) {
  if (isTemp(s, t)) {
    int32_t v = lirNewVreg(s->f, V_TEMP, (int32_t)t);
    s->temp[tempSlot(s->fn, t)] = v;
    return v;
  }
  if (!isVariableToken(t)) {
    fail(s);
    return NO_OPND;
  }
  int32_t v = variable(s, t);
  if (s->fn >= 0 && lirIsGlobal(s->f, v)) {
    if (s->fnWrites.size() <= v) s->fnWrites.resize(v + 1, 0);
    s->fnWrites[v] = 1;
  }
  if (s->cmp.valid && (s->cmp.a == v || s->cmp.b == v)) s->cmp.valid = false;
  if (s->lastCall == v) s->lastCall = NO_OPND;
  return v;
}

void startBlock(Lower* s, int32_t label) {
  int32_t b = lirNewBlock(s->f);
  if (s->cur != NO_BLOCK) s->f->blocks[s->cur].fall = b;
  s->cur = b;
  s->cmp.valid = false;
  s->lastCall = NO_OPND;
  if (!s->afterCheck)
    for (int32_t& v : s->temp) v = NO_OPND;
  if (label <= 0 || label >= s->labelBlock.size() || s->labelBlock[label] != NO_BLOCK) {
    fail(s);
    return;
  }
  s->labelBlock[label] = b;
}

// A jump (L_JMP) or a conditional jump on the pending condition (L_BR) to
// a label token; the target becomes a block once every label is known.
void jumpTo(Lower* s, uint8_t op, Word label) {
  bool br = op == L_BR;
  int32_t i = appendInsn(s, op, NO_OPND, br ? s->cmp.a : NO_OPND, br ? s->cmp.b : NO_OPND);
  s->f->insns[i].cond = br ? s->cmp.cond : 0;
  s->f->insns[i].target = (int32_t)label;
  s->jumps.push(i);
}

void conditionalJump(Lower* s, Word label) {
  if (!s->cmp.valid) {
    fail(s);
    return;
  }
  jumpTo(s, L_BR, label);
  int32_t b = lirNewBlock(s->f);
  s->f->blocks[s->cur].fall = b;
  s->cur = b;  // the condition stays: the flags still hold it
}

// The function whose entry label is `label`, -1 for none.
int functionAt(Word label) {
  for (int k = 0; k < functionCount() && k < MAX_FUNCTIONS; k++)
    if (functionFrame(k)->entry == label && functionFrame(k)->count >= 0) return k;
  return -1;
}

// A built-in's call (L_CALL, imm its entry) or a call of the script's
// function (L_SCALL, imm its index).
void call(Lower* s, const IrRecord* r) {
  Word n = 0, most = MAX_CALL_ARGS;
  int k = -1;
  if (r->w2 == SUB_CALL) {
    k = functionAt(r->w4);
    most = k >= 0 ? functionFrame(k)->params : -1;
  }
  const Word* words = (const Word*)(r + 1);
  if (r->w1 < 1 || (n = words[0]) < 0 || n > most || n > 5 * r->w1 - 1) {
    fail(s);
    return;
  }
  int32_t first = s->f->args.size();
  for (Word j = 0; j < n; j++)
    s->f->args.push(words[1 + j] == 0 ? NO_OPND : source(s, words[1 + j]));
  int32_t d = r->w3 > 0 ? dest(s, r->w3) : lirNewVreg(s->f, V_TEMP, 0);
  int32_t i = appendInsn(s, k >= 0 ? L_SCALL : L_CALL, d, NO_OPND, NO_OPND);
  LInsn& in = s->f->insns[i];
  in.imm = k >= 0 ? k : r->w4;
  in.target = first;
  in.argc = (int32_t)n;
  s->lastCall = d;
}

unsigned joinTemporaries(int fn, const IrRecord* first, const IrRecord* end);

// The records of the code that starts at r: up to the next function's
// start, or the end.
const IrRecord* regionEnd(const IrRecord* r, const IrRecord* end) {
  for (const IrRecord* p = r + 1; p < end; p += p->op == OP_CTL && p->w1 > 0 ? 1 + p->w1 : 1)
    if (p->op == OP_CTL && p->w2 == SUB_FUNC) return p;
  return end;
}

void nameTemporaries(Lower* s, unsigned named) {
  for (int k = 0; k < TEMP_COUNT; k++) s->named[k] = (named >> k) & 1;
}

// Function k starts (its entry label's block has just begun): its
// parameters come from the incoming arguments, its declared locals start at
// 0, and its temporaries are its own.
void functionStart(Lower* s, const IrRecord* r, const IrRecord* end) {
  Lir* f = s->f;
  Word k = r->w3;
  const FunctionFrame* ff = functionFrame(k);
  if (!ff || k >= MAX_FUNCTIONS || s->cur == NO_BLOCK || f->blocks[s->cur].head != NO_INSN) {
    fail(s);
    return;
  }
  if (f->fnEntry.size() == 0) f->fnEntry.resize(functionCount(), NO_BLOCK);
  f->fnEntry[(int)k] = s->cur;
  s->fn = (int)k;
  nameTemporaries(s, joinTemporaries(s->fn, r, regionEnd(r, end)));
  for (int j = 0; j < ff->params; j++)
    f->insns[appendInsn(s, L_PARAM, variable(s, ff->locals[j]), NO_OPND, NO_OPND)].imm = j;
  for (int i = ff->params; i < ff->params + ff->declared; i++)
    appendInsn(s, L_MOV, variable(s, ff->locals[i]), lirConst(f, 0), NO_OPND);
}

void control(Lower* s, const IrRecord* r, bool first, const IrRecord* end) {
  switch (r->w2) {
    case SUB_NOP: return;
    case SUB_DEFLB: startBlock(s, (int32_t)r->w3); return;
    case SUB_JMP:
      s->cmp.valid = false;
      jumpTo(s, L_JMP, r->w3);
      s->cur = NO_BLOCK;
      return;
    case SUB_JCC: conditionalJump(s, r->w3); return;
    case SUB_ENT:
      if (!first) fail(s);
      return;
    case SUB_RET:
      appendInsn(s, L_RET, NO_OPND, NO_OPND, NO_OPND);
      s->cur = NO_BLOCK;
      return;
    case SUB_SYSFN:
    case SUB_SYSFNP:
    case SUB_CALL: call(s, r); return;  // a function's entry is known once it is lowered
    case SUB_FUNC: functionStart(s, r, end); return;
    case SUB_FRET:
      if (s->fn < 0 || r->w4 != s->fn) {
        fail(s);
        return;
      }
      appendInsn(s, L_FRET, NO_OPND, source(s, r->w3), NO_OPND);
      s->cur = NO_BLOCK;
      return;
    default: fail(s);
  }
}

// Element access: a constant index becomes a displacement when it fits.
int32_t access(Lower* s, uint8_t op, int32_t d, Word array, Word index) {
  int w = s->f->wordBits / 8;
  int32_t a = source(s, array), b = source(s, index);
  int32_t i = appendInsn(s, op, d, a, b);
  LInsn& in = s->f->insns[i];
  in.scale = (uint8_t)w;
  lirFoldConstantIndex(s->f, &in);
  return i;
}

void compare(Lower* s, const IrRecord* r) {
  s->cmp.valid = true;
  if (r->op == OP_CMPRNZ) {
    s->cmp = {s->lastCall != NO_OPND, CC_NE, s->lastCall, lirConst(s->f, 0)};
    if (!s->cmp.valid) fail(s);
    return;
  }
  s->cmp.cond = compareCondition(r->op);
  s->cmp.a = source(s, r->w2);
  s->cmp.b = source(s, r->w3);
}

void binary(Lower* s, uint8_t op, const IrRecord* r) {
  int32_t a = source(s, r->w2), b = source(s, r->w3);
  appendInsn(s, op, dest(s, r->w1), a, b);
}

// A shift by a constant count (taken modulo the width) or by a variable.
void shift(Lower* s, const IrRecord* r, uint8_t byConst, uint8_t byVar) {
  int32_t a = source(s, r->w2), b = source(s, r->w3);
  if (!isConst(b)) {
    appendInsn(s, byVar, dest(s, r->w1), a, b);
    return;
  }
  int32_t i = appendInsn(s, byConst, dest(s, r->w1), a, NO_OPND);
  s->f->insns[i].imm = constValue(s->f, b) & (s->f->wordBits - 1);
}

void record(Lower* s, const IrRecord* r) {
  if (isCompare(r->op)) {
    compare(s, r);
    return;
  }
  switch (r->op) {
    case OP_VOID:  // a promise the optimizer's renaming does not always keep
      return;
    case OP_SETCC: {
      if (!s->cmp.valid) {
        fail(s);
        return;
      }
      Pending c = s->cmp;
      int32_t i = appendInsn(s, L_SETCC, dest(s, r->w1), c.a, c.b);
      s->f->insns[i].cond = c.cond;
      return;
    }
    case OP_CPY: {
      int32_t a = source(s, r->w2);
      appendInsn(s, L_MOV, dest(s, r->w1), a, NO_OPND);
      return;
    }
    case OP_NEG:
    case OP_NOT: {
      int32_t a = source(s, r->w2);
      appendInsn(s, r->op == OP_NEG ? L_NEG : L_NOT, dest(s, r->w1), a, NO_OPND);
      return;
    }
    case OP_ARYSET: {
      int32_t v = source(s, r->w4);
      int32_t i = access(s, L_STORE, NO_OPND, r->w2, r->w3);
      s->f->insns[i].c = v;
      return;
    }
    case OP_ARYGET: {
      int32_t i = access(s, L_LOAD, NO_OPND, r->w2, r->w3);
      s->f->insns[i].d = dest(s, r->w1);
      return;
    }
    case OP_ADD: binary(s, L_ADD, r); return;
    case OP_SUB: binary(s, L_SUB, r); return;
    case OP_MUL: binary(s, L_MUL, r); return;
    case OP_DIV: binary(s, L_DIV, r); return;
    case OP_MOD: binary(s, L_MOD, r); return;
    case OP_AND: binary(s, L_AND, r); return;
    case OP_OR: binary(s, L_OR, r); return;
    case OP_XOR: binary(s, L_XOR, r); return;
    case OP_SHR: shift(s, r, L_SAR, L_SARV); return;
    case OP_SHL: shift(s, r, L_SHL, L_SHLV); return;
    case OP_M64SHR: {
      int32_t a = source(s, r->w2), b = source(s, r->w3), c = source(s, r->w4);
      int32_t i = appendInsn(s, L_M64SHR, dest(s, r->w1), a, b);
      s->f->insns[i].c = c;
      return;
    }
    default: fail(s);
  }
}

// Label tokens to blocks.
void resolveJumps(Lower* s) {
  for (int k = 0; k < s->jumps.size(); k++) {
    LInsn& in = s->f->insns[s->jumps[k]];
    int32_t label = in.target;
    in.target = label > 0 && label < s->labelBlock.size() ? s->labelBlock[label] : NO_BLOCK;
    if (in.target == NO_BLOCK) fail(s);
  }
}

// Temporaries read in a block that gave them no value, and written in
// others: the joins of "&&", "||" and "?:", which two paths write. Such a temporary is one variable
// for the whole program (or its function), as a temporary the script names
// is; bit i for temporary i of the code of function fn (-1: the main code)
// in [first, end).
unsigned joinTemporaries(int fn, const IrRecord* first, const IrRecord* end) {
  unsigned joins = 0, defined = 0, written = 0;
  auto bit = [fn](Word t) {
    int k = tempSlot(fn, t);
    return k >= 0 && k < TEMP_COUNT ? 1u << k : 0u;
  };
  auto read = [&](Word t) { joins |= bit(t) & ~defined; };
  DepthCheck check;
  for (const IrRecord* r = first; r < end;) {
    bool afterCheck = check.ends(r);
    if (r->op != OP_CTL) {
      if (r->op != OP_VOID) {
        read(r->w2);
        read(r->w3);
        read(r->w4);
      }
      if (writesDest(r->op)) defined |= bit(r->w1);
      written |= defined;
      r++;
      continue;
    }
    Word skip = r->w1 > 0 && r->w1 < end - r ? r->w1 : 0;
    if (r->w2 == SUB_DEFLB && !afterCheck) defined = 0;
    if (isCallSub(r->w2) && skip > 0) {
      const Word* words = (const Word*)(r + 1);
      for (Word j = 0; j < words[0] && j < 5 * skip - 1; j++) read(words[1 + j]);
      defined |= bit(r->w3);
      written |= defined;
    }
    r += 1 + skip;
  }
  return joins & written;  // one that nothing writes stays refused
}

// After every call of the script's function, each global variable that
// some function writes gets a value the tier does not know (L_CLOBBER,
// which makes no code: the callee wrote the variable's home), so that no
// pass takes a value from before the call for one after it.
void clobberAfterCalls(Lower* s) {
  Lir* f = s->f;
  int calls = 0;
  for (int i = 0; i < f->insns.size(); i++) {
    const LInsn& in = f->insns[i];
    if (in.op != L_SCALL) continue;
    calls++;
    if (in.imm < 0 || in.imm >= f->fnEntry.size() || f->fnEntry[(int)in.imm] == NO_BLOCK) fail(s);
  }
  for (int i = 0, n = f->insns.size(); i < n && calls > 0; i++) {
    if (f->insns[i].op != L_SCALL || f->insns[i].block == NO_BLOCK) continue;
    int32_t at = i;
    for (int v = 0; v < s->fnWrites.size(); v++) {
      if (!s->fnWrites[v]) continue;
      int32_t c = lirNewInsn(f, L_CLOBBER, v, NO_OPND, NO_OPND);
      f->insns[c].src = f->insns[i].src;
      lirInsertAfter(f, at, c);
      at = c;
    }
  }
}

}  // namespace

bool lirLower(Lir* f, IrRecord* first, IrRecord* end) {
  Lower s = {};
  s.f = f;
  s.ok = true;
  s.lastCall = NO_OPND;
  s.cmp = {false, 0, NO_OPND, NO_OPND};
  for (int32_t& v : s.temp) v = NO_OPND;
  s.fn = -1;
  nameTemporaries(&s, sourceNamedTemporaries() | joinTemporaries(-1, first, regionEnd(first, end)));
  f->varOfToken.resize(varCount(), NO_OPND);
  s.labelBlock.resize(varCount(), NO_BLOCK);
  s.cur = lirNewBlock(f);
  for (IrRecord* r = first; r < end && s.ok;) {
    f->src = irSourceOffset(r - irBegin());  // the instructions of r are its statement's
    s.afterCheck = s.check.ends(r);
    if (r->op == OP_CTL) {
      control(&s, r, r == first, end);
      Word skip = r->w1 > 0 ? r->w1 : 0;
      r += 1 + (skip < end - r ? skip : end - r - 1);
    } else {
      record(&s, r);
      r++;
    }
  }
  if (s.ok) resolveJumps(&s);
  if (s.ok) clobberAfterCalls(&s);
  f->src = -1;
  return s.ok;
}
