// Finishing the native code: from the expanded instruction list to bytes
// in codeArea, then running or listing them. Each step is a function of its
// own; AEs_X864_compile (compile.cpp) calls them in order.
//
// The steps: the peephole pass drops loads whose value a register
// still holds and stores that are overwritten or dead before anyone reads
// them; use counts give the memory variables their frame slots (the most
// used get the lowest, shortest-addressed slots); the cell transfers of the
// prologue and epilogue are spliced in (codegen.cpp); the frame size is
// patched into the stack adjustments; branch lengths are settled by
// iteration between a short and a long estimate; the final pass encodes
// every record straight into codeArea and fixes its length; the fix-ups
// then write the label displacements from those lengths.
//
// The peephole pass works on operands as records describe them and so is
// careful about registers: a record that names a register (in its register
// field, in its operand's addressing, or implicitly, like idiv on rdx:rax)
// counts as a use of every operand that lives in or is addressed through
// that register, and writing a register forgets what was known about such
// operands.
//
// codeArea is made writable for the final pass and the fix-ups and
// read+execute for the run, never both. The code is called through
// aRunGuarded, so that division faults, memory faults, the built-ins'
// run-time errors and Ctrl-C end the run with a message instead of the
// process; the stop map (stopmap.cpp) lets it keep the variables' values.
#include <stdio.h>
#include <stdlib.h>

#include "../runtime/runtime.h"
#include "codegen.h"

namespace {

enum { RELAX_ROUNDS = 10 };

// ---- peephole ------------------------------------------------------------

void deleteInsn(X864Insn* r) {
  r->code = XOP_NOP;
  r->token = 0;
}

bool isBarrier(int code) {
  return code == XOP_RET || code == XOP_CALLJMP || code == XOP_JCC || code == XOP_LABEL ||
         code == XOP_TEST;
}

X864Insn* nextLive(X864Insn* q, X864Insn* end) {
  for (X864Insn* r = q + 1; r < end; r++)
    if (r->code != XOP_NOP && r->code != XOP_DEAD) return r;
  return nullptr;
}

// True when the operand of r is the register reg or is addressed through it.
bool operandDependsOn(const X864Insn* r, int reg) {
  if (r->mode == X864_MODE_REG) return r->base == reg;
  if (!isMemoryMode(r->mode)) return false;
  return r->base == reg || r->index == reg;
}

// True when r reads or writes reg: its register field, its operand, or an
// implicit use (rdx:rax of the divide group and sign extension, al of
// setcc, cl of shifts, rcx for a constant divisor, the scratch register for
// wide constants, rsp for push and pop).
bool mentionsRegister(const X864Insn* r, int reg) {
  if (r->reg == reg || operandDependsOn(r, reg)) return true;
  switch (r->code) {
    case XOP_UNARY: return reg == RAX || reg == RDX || reg == RCX;
    case XOP_SIGNEXT: return reg == RAX || reg == RDX;
    case XOP_SETCC: return reg == RAX;
    case XOP_SHIFTCL:
    case XOP_OP0F: return reg == RCX;
    case XOP_ARITH:
    case XOP_IMUL: return reg == X864_SCRATCH_REG;
    case XOP_PUSHPOP: return reg == RSP;
    default: return false;
  }
}

// True when r uses a register that q's operand lives in or is reached by.
bool touchesOperandRegisters(const X864Insn* r, const X864Insn* q) {
  if (q->mode == X864_MODE_REG) return mentionsRegister(r, q->base);
  if (!isMemoryMode(q->mode)) return false;
  return (q->base < X86_REG_COUNT && mentionsRegister(r, q->base)) ||
         (q->index < X86_REG_COUNT && mentionsRegister(r, q->index));
}

// True when r may fault: it reads or writes memory through a computed
// address (anything but a variable's cell or frame slot), or divides. A run
// stopped there keeps the variables' values, so a store before it is not
// dead although a later store overwrites it (a temporary's value that dies
// is nobody's, and its store may still go).
bool mayFault(const X864Insn* r) {
  if (r->code == XOP_UNARY && (r->ext == GRP3_DIV || r->ext == GRP3_IDIV)) return true;
  if (r->code == XOP_LEA || !isMemoryMode(r->mode)) return false;
  if (r->mode & X864_MODE_INDEX) return true;
  return (r->mode & X864_MODE_BASE) && r->base != RSP && r->base != RBP;
}

// Store q followed by a load of the same operand into the same register:
// the load goes; q goes too when its operand dies before anything reads it,
// or is stored again before anything reads it or may fault.
int storeThenLoad(X864Insn* q, X864Insn* end) {
  X864Insn* r = nextLive(q, end);
  if (!r || r->code != XOP_LOAD || r->reg != q->reg || AEs_X864_sameOperand(r, q) != 0) return 0;
  deleteInsn(r);
  bool faultBetween = false;
  for (X864Insn* s = r + 1; s < end; s++) {
    if (s->code == XOP_NOP) continue;
    if (isBarrier(s->code)) break;
    if (AEs_X864_sameOperand(s, q) == 0) {
      if (s->code != XOP_DEAD && (s->code != XOP_STORE || faultBetween)) break;
      deleteInsn(q);
      if (s->code == XOP_STORE) x864MarkInside(q, s + 1);  // the cell is behind until s
      return 2;
    }
    if (touchesOperandRegisters(s, q)) break;
    faultBetween = faultBetween || mayFault(s);
  }
  return 1;
}

// Load q followed by a store of the same register back to the same
// operand: the store goes; q goes too when the register is loaded again
// from the same operand before anything uses it.
int loadThenStore(X864Insn* q, X864Insn* end) {
  X864Insn* r = nextLive(q, end);
  if (!r || r->code != XOP_STORE || r->reg != q->reg || AEs_X864_sameOperand(r, q) != 0) return 0;
  deleteInsn(r);
  for (X864Insn* s = r + 1; s < end; s++) {
    if (s->code == XOP_NOP) continue;
    if (isBarrier(s->code)) break;
    if (s->code == XOP_LOAD && s->reg == q->reg && AEs_X864_sameOperand(s, q) == 0) {
      deleteInsn(q);
      return 2;
    }
    if (mentionsRegister(s, q->reg) || AEs_X864_sameOperand(s, q) == 0) break;
  }
  return 1;
}

int peepholeAdjacent(X864Insn* first, X864Insn* end) {
  int deleted = 0;
  for (X864Insn* q = first; q < end; q++) {
    if (q->code == XOP_STORE) deleted += storeThenLoad(q, end);
    if (q->code == XOP_LOAD) deleted += loadThenStore(q, end);
  }
  return deleted;
}

// Register reg changed: what it held, and every operand reached through
// it, is no longer known.
void forgetRegister(const X864Insn** known, int reg) {
  if (reg < 0 || reg >= X86_REG_COUNT) return;
  known[reg] = nullptr;
  for (int i = 0; i < X86_REG_COUNT; i++)
    if (known[i] && operandDependsOn(known[i], reg)) known[i] = nullptr;
}

void forgetOperand(const X864Insn** known, const X864Insn* store) {
  for (int i = 0; i < X86_REG_COUNT; i++)
    if (known[i] && AEs_X864_sameOperand(known[i], store) == 0) known[i] = nullptr;
  if (store->mode == X864_MODE_REG) forgetRegister(known, store->base);
}

// Walks the list remembering which load each register holds; a load of
// what the register already holds goes.
int peepholeForward(X864Insn* first, X864Insn* end) {
  const X864Insn* known[X86_REG_COUNT] = {};
  int deleted = 0;
  for (X864Insn* r = first; r < end; r++) {
    switch (r->code) {
      case XOP_LOAD:
        if (r->reg >= X86_REG_COUNT) break;
        if (known[r->reg] && AEs_X864_sameOperand(known[r->reg], r) == 0) {
          deleteInsn(r);
          deleted++;
          break;
        }
        forgetRegister(known, r->reg);
        if (!operandDependsOn(r, r->reg)) known[r->reg] = r;
        break;
      case XOP_STORE: forgetOperand(known, r); break;
      case XOP_ARITH:
        if (r->ext != ALU_CMP) forgetRegister(known, r->reg);
        break;
      case XOP_JCC:
      case XOP_TEST: break;
      default:
        for (int i = 0; i < X86_REG_COUNT; i++) known[i] = nullptr;
    }
  }
  return deleted;
}

// ---- frame slots -----------------------------------------------------------

struct Candidate {
  Word token, count;
};

// Highest count first; equal counts by token code, so slot order is stable.
int byCount(const void* a, const void* b) {
  const Candidate* x = (const Candidate*)a;
  const Candidate* y = (const Candidate*)b;
  if (x->count != y->count) return x->count > y->count ? -1 : 1;
  return x->token < y->token ? -1 : x->token > y->token;
}

bool countable(const X864Insn* r) { return r->maxLen != 0 && r->code != XOP_NOP; }

void countUses(X864Context* c) {
  for (X864Insn* r = insnBegin(c); r < insnEnd(c); r++)
    if (countable(r) && r->token >= 0 && r->token < useCountRows) useCount[r->token]++;
}

void setSlot(VarInfo* v, int k, int w, bool frameFlag) {
  v->desc = frameFlag ? DESC_SLOT_RBP : DESC_SLOT_RSP;
  v->value = frameFlag ? (Word)k * w - 128 : (Word)(32 + k) * w;
}

void listSlots(const Candidate* cand, int n) {
  for (int k = 0; k < n; k++) {
    Word t = cand[k].token;
    x864ListSlot(t, (int)cand[k].count, tokenText[t]);
  }
}

// ---- fix-ups and running -----------------------------------------------------

void writeField(uint8_t* field, Word kind, Word disp) {
  if (kind == FIXUP_REL8) {
    if (!fitsInt8(disp)) aFatal("AEs_X864_putBin1: internal error #1 : disp=%d", (int)disp);
    *field = (uint8_t)disp;
    return;
  }
  uint32_t v = (uint32_t)disp;
  for (int i = 0; i < 4; i++) field[i] = (uint8_t)(v >> (8 * i));
}

void callHost(void*) { ((void (*)(void))(void*)codeArea)(); }
// Both conventions' code saves every register the other one's caller
// expects kept, so one call serves code of every mode.
void callDeep(void*) {
  if (!x864RunOnDeepStack((void (*)(void))(void*)codeArea)) callHost(nullptr);
}
#if defined(__x86_64__)
void callMicrosoft(void*) { ((void(__attribute__((ms_abi))*)(void))(void*)codeArea)(); }
#endif

void runCode(int mode, const RunCode* map) {
  if (!codeAreaExecutable()) {
    printf("the code area cannot be made executable: nothing runs\n");
    return;
  }
  void (*fn)(void*) = callHost;
#if defined(__x86_64__)
  if (mode == 2) fn = callMicrosoft;
#else
  (void)mode;
#endif
  if (functionCount() > 0) fn = callDeep;
  runStartTicks = aClockMs();
  aRunGuarded(fn, nullptr, map);
  if (currentWindow) windowRefresh(currentWindow);
}

void listBytes(Word len) {
  for (Word i = 0; i < len; i++) printf("%02x ", codeArea[i]);
  printf("\n(len=%d)\n", (int)len);
}

// A label's marker index is valid when the marker there names the label.
bool labelDefined(X864Context* c, Word label) {
  if (label < 0 || label >= varCount()) return false;
  Word at = c->vars[label].labelAt;
  if (at < 0 || at >= insnCount(c)) return false;
  const X864Insn* m = insnBegin(c) + at;
  return m->code == XOP_LABEL && m->target == label;
}

}  // namespace

int x864Peephole(X864Insn* first, X864Insn* end) {
  int total = 0;
  for (;;) {
    int deleted = peepholeAdjacent(first, end);
    deleted += peepholeForward(first, end);
    if (deleted == 0) return total;
    total += deleted;
  }
}

int x864AssignSlots(X864Context* c, int tokenLimit, bool frameFlag, bool list) {
  countUses(c);
  if (tokenLimit > useCountRows) tokenLimit = (int)useCountRows;
  Word bytes = (Word)sizeof(Candidate) * (tokenLimit + 1);
  Candidate* cand = (Candidate*)aMalloc(bytes);
  int n = 0;
  for (int t = FIRST_FILLED_TOKEN; t < tokenLimit; t++) {
    if (useCount[t] <= 0) continue;
    if (c->vars[t].desc == DESC_MEM)
      cand[n++] = {t, useCount[t]};
    else
      useCount[t] = 0;
  }
  qsort(cand, (size_t)n, sizeof(Candidate), byCount);
  int w = x864Modes[c->modeIndex].wordSize;
  for (int k = 0; k < n; k++) setSlot(&c->vars[cand[k].token], k, w, frameFlag);
  if (list) listSlots(cand, n);
  for (X864Insn* r = insnBegin(c); r < insnEnd(c); r++)
    if (countable(r) && r->token >= FIRST_FILLED_TOKEN && r->token < tokenLimit &&
        useCount[r->token] > 0)
      AEs_X864_setOperand(r, &c->vars[r->token], r->token);
  aFree(cand, bytes);
  return n;
}

Word x864FrameSize(Word n, int w) { return (((n + 32) * w + 15) & ~(Word)15) + 16 - w; }

void AEs_X864_setFrame(X864Context* c, Word n, Word f) {
  Word count = insnCount(c);
  X864Insn* list = insnBegin(c);
  if (c->entIndex >= 0 && c->entIndex < count) list[c->entIndex].disp = n;
  if (c->entIndex >= 0 && c->entIndex + 1 < count) {
    X864Insn* lea = &list[c->entIndex + 1];
    lea->disp = f;
    if (f & 1) lea->minLen = lea->maxLen = 0;
  }
  if (c->retIndex >= 0 && c->retIndex < count) list[c->retIndex].disp = n;
}

void x864Relax(X864Context* c) {
  uint8_t scratch[4 * X864_MAX_RECORD_BYTES];
  X864Insn* first = insnBegin(c);
  Word previous = -1;
  for (int round = 0; round < RELAX_ROUNDS; round++) {
    Word minSum = 0, maxSum = 0;
    for (X864Insn* r = first; r < insnEnd(c); r++) {
      if (r->minLen < r->maxLen) {
        r->minLen = (uint8_t)AEs_X864_putBin(c, r, r + 1, scratch, c->modeIndex, 0, nullptr, first);
        r->maxLen = (uint8_t)AEs_X864_putBin(c, r, r + 1, scratch, c->modeIndex, 1, nullptr, first);
      }
      minSum += r->minLen;
      maxSum += r->maxLen;
    }
    Word difference = maxSum - minSum;
    if (difference == 0 || difference == previous) return;
    previous = difference;
  }
}

Word x864MaxCodeLength(X864Context* c) {
  Word sum = 0;
  for (X864Insn* r = insnBegin(c); r < insnEnd(c); r++) sum += r->maxLen;
  return sum;
}

Word x864FinalPass(X864Context* c, uint8_t* out, Word room) {
  GrowBuf_init(&c->ap, 256);
  X864Insn* first = insnBegin(c);
  Word pos = 0;
  for (X864Insn* r = first; r < insnEnd(c); r++) {
    if (pos + X864_MAX_RECORD_BYTES > room)
      aFatal("x864FinalPass: internal error #0 : %d", (int)pos);
    int n = AEs_X864_putBin(c, r, r + 1, out + pos, c->modeIndex, 1, &c->ap, first);
    r->minLen = r->maxLen = (uint8_t)n;
    pos += n;
  }
  return pos;
}

void AEs_X864_putBin1(X864Context* c) {
  Word prefixBytes;
  Word* prefix = x864RecordOffsets(c, &prefixBytes);
  const X864Fixup* e = (const X864Fixup*)c->ap.data;
  Word entries = c->ap.data ? c->ap.len / (Word)sizeof(X864Fixup) : 0;
  for (Word i = 0; i < entries; i++, e++) {
    if ((uintptr_t)e->kind > FIXUP_REL32)
      aFatal("AEs_X864_putBin1: internal error #0 : ap[i]=%d", (int)e->kind);
    writeField((uint8_t*)e->field, e->kind, prefix[e->to] - prefix[e->from]);
  }
  aFree(prefix, prefixBytes);
  GrowBuf_free(&c->ap);
}

const X864Insn* x864UndefinedBranch(X864Context* c) {
  for (X864Insn* r = insnBegin(c); r < insnEnd(c); r++) {
    bool branch = r->code == XOP_JCC || (r->code == XOP_CALLJMP && r->targetKind == KIND_LABEL);
    if (branch && r->maxLen != 0 && !labelDefined(c, r->target)) return r;
  }
  return nullptr;
}

bool x864LabelsDefined(X864Context* c) {
  const X864Insn* bad = x864UndefinedBranch(c);
  if (!bad) return true;
  Word t = bad->target;
  printf("undefined label : %s\n", t >= 0 && t < tokenCount ? tokenText[t] : "?");
  return false;
}

bool x864CodeFits(X864Context* c) {
  Word most = x864MaxCodeLength(c);
  if (most > CODE_AREA_SIZE - X864_MAX_RECORD_BYTES) {
    reportError("code too large : up to %d bytes, the code area holds %d\n", (int)most,
                (int)CODE_AREA_SIZE);
    noteAtLargestStatement();
    return false;
  }
  if (!codeArea || !codeAreaWritable()) {
    printf("no code area for native code: nothing is generated\n");
    return false;
  }
  return true;
}

void x864RunOrList(int mode, Word len, const RunCode* map) {
  if (codedump == 1) {
    listBytes(len);
    return;
  }
  if (codedump != 0) return;
  if (!x864ModeRuns(mode)) {
    runStartTicks = aClockMs();
    return;
  }
  runCode(mode, map);
}

bool x864ModeRuns(int mode) { return sizeof(Word) == 8 ? (mode == 2 || mode == 3) : mode == 1; }

void x864ListSlot(Word token, int count, const char* text) {
  printf("#%04d(%08x): %06d: %s\n", (int)token,
         (unsigned)(uintptr_t)&tokenValue[token < 0 ? 0 : token], count, text);
}
