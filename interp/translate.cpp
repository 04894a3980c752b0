// Translation of the optimized intermediate code into threaded code.
//
// Every token operand becomes the address of a word-sized cell (operandCell),
// so the interpreter never looks at tokens while it runs. Compares emit
// nothing: they leave a pending comparison that the next SetCc or Jcc folds
// into one compare-and-set or compare-and-branch record. The increment,
// compare and branch that close a counted loop with a constant limit fuse
// into one TcIncJmpLt with the limit as an immediate.
//
// Beside the records the translation keeps, for each one, the source offset
// of the statement it came from (threadedSourceOffset), so that a run-time
// error can name its statement without anything added to the records.
//
// Label positions are kept in a table of this file, indexed by the label's
// token, not in the label's VarInfo: a script may use the same name as a
// label and as a variable, and the variable's cell must stay reachable.
// Jumps carry the label token until the walk is done; resolution then turns
// it into the target record's address, after all growth of the buffer.
#include <string.h>

#include "interp.h"

Word scratchCell;

static_assert(sizeof(TcRecord) == 5 * sizeof(Word), "a record is five words");

namespace {

// The threaded columns agree with themselves and with the intermediate
// ones: rows sit at their numbers, negating or swapping twice gives the op
// back, exactly the commutative ops are their own swap, every op that
// leaves a result names its cell, no two ops claim the same twin, every
// compare can branch, and a twin's negation and swap are the twins of the
// intermediate op's negation and swap.
constexpr bool tcRowConsistent(int op) {
  const tctable::OpRow& r = tctable::OPS[op];
  return r.number == op && (r.negated == TC_NO_OP || tcNegated(r.negated) == op) &&
         (r.swapped == TC_NO_OP || tcSwapped(r.swapped) == op) &&
         tcIsCommutative(op) == (r.swapped == op) && (!tcLeavesResult(op) || tcResultWord(op) != 0);
}

constexpr Word twinOf(Word ir, bool jump) {
  if (ir == IR_NO_OP) return TC_NO_OP;
  return jump ? tcBranchOf(ir) : tcValueOf(ir);
}

constexpr bool twinConsistent(Word ir, Word tc) {
  return tcNegated(tc) == twinOf(negatedCompare(ir), tcIsJump(tc)) &&
         tcSwapped(tc) == twinOf(swappedOp(ir), tcIsJump(tc));
}

constexpr bool tcColumnsConsistent() {
  int twins = 0, claimed = 0;
  for (int op = 0; op < TC_OP_COUNT; op++) {
    if (!tcRowConsistent(op)) return false;
    twins += tctable::OPS[op].twin != IR_NO_OP;
  }
  for (int ir = 0; ir < IR_OP_COUNT; ir++) {
    if (isCompare(ir) && tcBranchOf(ir) == TC_NO_OP) return false;
    const Word pair[2] = {tcValueOf(ir), tcBranchOf(ir)};
    for (Word tc : pair) {
      if (tc == TC_NO_OP) continue;
      claimed++;
      if (!twinConsistent(ir, tc)) return false;
    }
  }
  return twins == claimed;
}
static_assert(tcColumnsConsistent(), "threaded opcode columns are consistent");

enum { NO_LABEL = -1 };

// Room kept free beyond the buffer's length before each intermediate record;
// one record never produces more than two threaded records.
const Word GROW_MARGIN = 256 * (Word)sizeof(Word);

struct Translator {
  GrowBuf* out;
  VarInfo* vars;
  Word cmp;   // pending comparison: the most recent compare's opcode
  Word a, b;  // its operand cells
};

// Byte offset of each label's record in the buffer, NO_LABEL when undefined:
// one entry per token of the table when the translation starts.
GrowBuf labelPosBuf;
Word* labelPos;
Word labelRows;

Word cell(Translator* t, Word token) { return operandCell(t->vars, token); }

void emitRecord(Translator* t, Word op, Word w1, Word w2, Word w3, Word w4) {
  TcRecord* r = (TcRecord*)(t->out->data + t->out->len);
  r->op = op;
  r->w1 = w1;
  r->w2 = w2;
  r->w3 = w3;
  r->w4 = w4;
  t->out->len += (Word)sizeof(TcRecord);
}

Word checkedLabel(Word token) {
  if (token < 0 || token >= labelRows)
    aFatal("AEs_run_compile: internal error #3: label token %d", (int)token);
  return token;
}

// A built-in call: TcCall2 for up to two arguments, TcCall6 with its
// TcCallExt for three to six. Unused argument slots read scratchCell.
void emitCall(Translator* t, IrRecord* r) {
  const Word* ext = (Word*)(r + 1);
  Word n = ext[0];
  if (n < 0 || n > 6 || r->w1 * 5 < n + 1)
    aFatal("AEs_run_compile: internal error #2: i1=%d", (int)n);
  Word arg[6];
  for (int i = 0; i < 6; i++) arg[i] = i < n ? cell(t, ext[1 + i]) : (Word)&scratchCell;
  Word dest = cell(t, r->w3);
  if (n <= 2) {
    emitRecord(t, TcCall2, dest, r->w4, arg[0], arg[1]);
    return;
  }
  emitRecord(t, TcCall6, dest, r->w4, arg[0], arg[1]);
  emitRecord(t, TcCallExt, arg[2], arg[3], arg[4], arg[5]);
}

// The words of the call sites and functions of the latest translation
// (interp.h): offsets while the buffer grows, addresses once it is done.
GrowBuf callData;
Word functionAt[MAX_FUNCTIONS];  // offset of each function's words, -1 for none

Word appendWord(Word w) {
  GrowBuf_reserve(&callData, callData.len + (Word)sizeof(Word));
  *(Word*)(callData.data + callData.len) = w;
  callData.len += (Word)sizeof(Word);
  return callData.len - (Word)sizeof(Word);
}

// The words of every function with code: its counts and its locals' cells.
void translateFunctions(Translator* t) {
  if (!callData.data) GrowBuf_init(&callData, 256);
  callData.len = 0;
  for (Word& at : functionAt) at = -1;
  for (int k = 0; k < functionCount() && k < MAX_FUNCTIONS; k++) {
    const FunctionFrame* f = functionFrame(k);
    functionAt[k] = appendWord(f->count);
    appendWord(f->params);
    appendWord(f->declared);
    for (int i = 0; i < f->count; i++) appendWord(cell(t, f->locals[i]));
  }
}

// A call of the script's function: TcCallFn with its site's words.
void emitScriptCall(Translator* t, IrRecord* r) {
  const Word* ext = (Word*)(r + 1);
  Word n = ext[0];
  if (n < 0 || n > MAX_PARAMS || r->w1 * 5 < n + 1)
    aFatal("AEs_run_compile: internal error #2: i1=%d", (int)n);
  Word site = appendWord(0);
  appendWord(n);
  for (Word i = 0; i < n; i++) appendWord(cell(t, ext[1 + i]));
  emitRecord(t, TcCallFn, checkedLabel(r->w4), cell(t, r->w3), site, 0);
}

// The function of the FRet that ends the code of a Func: its index's
// words, kept in the site of every call (resolved with the addresses).
Word calledFunction(Word entry) {
  for (int k = 0; k < functionCount() && k < MAX_FUNCTIONS; k++)
    if (functionFrame(k)->entry == entry) return functionAt[k];
  aFatal("AEs_run_compile: internal error #4: function %d", (int)entry);
}

void translateControl(Translator* t, IrRecord* r) {
  switch (r->w2) {
    case SUB_NOP:
    case SUB_ENT:
    case SUB_FUNC: return;
    case SUB_DEFLB: labelPos[checkedLabel(r->w3)] = t->out->len; return;
    case SUB_JMP: emitRecord(t, TcJmp, checkedLabel(r->w3), 0, 0, 0); return;
    case SUB_JCC: emitRecord(t, tcBranchOf(t->cmp), checkedLabel(r->w3), t->a, t->b, 0); return;
    case SUB_RET: emitRecord(t, TcEnd, (Word)&scratchCell, 0, 0, 0); return;
    case SUB_FRET: emitRecord(t, TcEnd, cell(t, r->w3), 0, 0, 0); return;
    case SUB_CALL: emitScriptCall(t, r); return;
    case SUB_SYSFN:
    case SUB_SYSFNP: emitCall(t, r); return;
    default: aFatal("AEs_run_compile: internal error #1: %d", (int)r->w2);
  }
}

void setPending(Translator* t, Word cmp, Word a, Word b) {
  t->cmp = cmp;
  t->a = a;
  t->b = b;
}

// One record that is not a control record.
void translateOp(Translator* t, IrRecord* r) {
  switch (r->op) {
    case OP_VOID: return;
    case OP_SETCC: {
      Word set = tcValueOf(t->cmp);  // CmpRnz has none
      if (set == TC_NO_OP) aFatal("AEs_run_compile: internal error #0: %d", (int)r->op);
      emitRecord(t, set, cell(t, r->w1), t->a, t->b, 0);
      return;
    }
    case OP_CPY: emitRecord(t, TcMov, cell(t, r->w1), cell(t, r->w2), 0, 0); return;
    case OP_NEG: emitRecord(t, TcNeg, cell(t, r->w1), cell(t, r->w2), 0, 0); return;
    case OP_NOT: emitRecord(t, TcNot, cell(t, r->w1), cell(t, r->w2), 0, 0); return;
    case OP_ARYSET:
      emitRecord(t, TcArySet, cell(t, r->w2), cell(t, r->w3), cell(t, r->w4), 0);
      return;
    case OP_ARYGET:
      emitRecord(t, TcAryGet, cell(t, r->w2), cell(t, r->w3), cell(t, r->w1), 0);
      return;
    case OP_CMPRNZ: setPending(t, OP_CMPRNZ, (Word)&scratchCell, (Word)&scratchCell); return;
    case OP_ADD:
    case OP_SUB:
    case OP_MUL:
    case OP_DIV:
    case OP_MOD:
    case OP_AND:
    case OP_SHR:
    case OP_OR:
    case OP_XOR:
    case OP_SHL:
      emitRecord(t, tcValueOf(r->op), cell(t, r->w1), cell(t, r->w2), cell(t, r->w3), 0);
      return;
    case OP_M64SHR:
      emitRecord(t, TcM64Shr, cell(t, r->w1), cell(t, r->w2), cell(t, r->w3), cell(t, r->w4));
      return;
    default:
      if (!isCompare(r->op)) aFatal("AEs_run_compile: internal error #0: %d", (int)r->op);
      setPending(t, r->op, cell(t, r->w2), cell(t, r->w3));
      return;
  }
}

// Counted-loop fusion: "Add i, i, 1" followed (past Void and Nop records) by
// "CmpLt i, constant" and a Jcc becomes one TcIncJmpLt. Returns the record
// after the Jcc, or null when the pattern does not hold.
IrRecord* tryFuse(Translator* t, IrRecord* r, IrRecord* end) {
  if (r->op != OP_ADD || r->w1 != r->w2 || !isConstValue(&t->vars[r->w3], 1)) return nullptr;
  IrRecord* cmp = nextRealRecord(r + 1, end);
  if (cmp == end || cmp->op != OP_CMPLT || cmp->w2 != r->w1) return nullptr;
  const VarInfo* limit = &t->vars[cmp->w3];
  if (limit->desc != DESC_CONST) return nullptr;
  IrRecord* jcc = nextRealRecord(cmp + 1, end);
  if (jcc == end || jcc->op != OP_CTL || jcc->w2 != SUB_JCC) return nullptr;
  Word counter = cell(t, r->w1);
  emitRecord(t, TcIncJmpLt, checkedLabel(jcc->w3), counter, limit->value, 0);
  setPending(t, OP_CMPLT, counter, cell(t, cmp->w3));
  return jcc + 1;
}

// The source offset of each threaded record of the latest translation, by
// record number: the statement of the intermediate record it came from.
GrowBuf sourceBuf;

// Records from byte `from` of the output on came from intermediate record i.
void noteSource(const GrowBuf* out, Word from, Word i) {
  Word first = from / (Word)sizeof(TcRecord), end = out->len / (Word)sizeof(TcRecord);
  GrowBuf_reserve(&sourceBuf, (end + 1) * (Word)sizeof(int32_t));
  for (Word k = first; k < end; k++) ((int32_t*)sourceBuf.data)[k] = irSourceOffset(i);
  sourceBuf.len = end * (Word)sizeof(int32_t);
}

// Replaces the label token in w1 of every jump by its target's address,
// and a call's site offset by its address (the site's function too).
void resolveJumps(GrowBuf* out) {
  TcRecord* first = (TcRecord*)out->data;
  TcRecord* end = (TcRecord*)(out->data + out->len);
  for (TcRecord* r = first; r < end; r++) {
    if (!tcIsJump(r->op)) continue;
    if (r->op == TcCallFn) {
      Word* site = (Word*)(callData.data + r->w3);
      site[TC_SITE_FUNCTION] = (Word)(callData.data + calledFunction(r->w1));
      r->w3 = (Word)site;
    }
    Word pos = labelPos[r->w1];
    if (pos == NO_LABEL)
      aFatal("AEs_run_compile: internal error #3: label token %d undefined", (int)r->w1);
    r->w1 = (Word)(out->data + pos);
  }
}

}  // namespace

int32_t threadedSourceOffset(Word index) {
  if (index < 0 || (index + 1) * (Word)sizeof(int32_t) > sourceBuf.len) return -1;
  return ((int32_t*)sourceBuf.data)[index];
}

Word operandCell(VarInfo* vars, Word token) {
  VarInfo* vi = &vars[token];
  return vi->desc == DESC_CONST ? (Word)&vi->value : vi->value;
}

// Walks first..end once; see the file comment. Token 0 (no operand) is made
// to resolve to scratchCell before anything is translated.
GrowBuf* buildThreadedCode(GrowBuf* out, IrRecord* first, IrRecord* end, VarInfo* vars) {
  out = GrowBuf_init(out, 256);
  vars[0].desc = DESC_MEM;
  vars[0].value = (Word)&scratchCell;
  labelRows = tokenCount;
  labelPos = (Word*)GrowBuf_zeroed(&labelPosBuf, labelRows * (Word)sizeof(Word));
  for (Word i = 0; i < labelRows; i++) labelPos[i] = NO_LABEL;
  Translator t = {out, vars, OP_CMPEQ, (Word)&scratchCell, (Word)&scratchCell};
  translateFunctions(&t);
  IrRecord* r = first;
  if (!sourceBuf.data) GrowBuf_init(&sourceBuf, 1024);
  sourceBuf.len = 0;
  while (r < end) {
    GrowBuf_reserve(out, out->len + GROW_MARGIN);
    Word from = out->len;
    IrRecord* at = r;
    if (IrRecord* next = tryFuse(&t, r, end)) {
      r = next;
    } else if (r->op == OP_CTL) {
      translateControl(&t, r);
      r += 1 + r->w1;
    } else {
      translateOp(&t, r);
      r++;
    }
    noteSource(out, from, at - first);
  }
  resolveJumps(out);
  return out;
}
