// Self-calls in a function's returns become loops, for the optimizing tier
// (optlevel 2).
//
// A return "return E + f(args);", "return f(args) + E;" or "return
// f(args);" of f itself is, in the intermediate code, the call's depth
// count and check, the Call, "call depth -= 1", the records that compute
// E's last part (if E comes after the call), an Add of the result and E,
// and the FRet. It becomes: the parameters take the arguments (all read
// before any is written), an accumulator adds E, and a jump goes back to
// the body's start, where the declared locals start at 0 again as a new
// call's would. Every return of f then returns the accumulator plus its
// value. Words wrap, so adding E before the rest of the sum is exact.
//
// What the call would have seen stays the same. The Add reads E after the
// call returns; E may only be a constant or a local of f (a call gives its
// callee fresh locals and gives the caller's back), and the records that
// compute it after the call may only be pure operations that cannot fault
// on such tokens, so reading E before the jump reads the same value with
// nothing else done earlier. The depth count and check stay in front of
// the jump: each round counts as the call it replaces, "call depth
// exceeded" stops the round that would have gone too deep at the call's
// place, and every return sets the depth back to what it was at entry
// (where the call's callers would have left it). A function that uses the
// depth otherwise (a local array is allocated and freed by it) keeps its
// calls.
//
// Tokens. The first optimizer pass may have added constants to VarInfo
// beyond the token table; the new locals (accumulator, depth at entry,
// argument copies) are interned behind the table, so those constants become
// interned constants first, and VarInfo is filled again at the end.
#include <string.h>

#include "irwalk.h"

namespace {

// One self-call in a return: the Call and the records up to its FRet.
struct Site {
  Word call, fret;  // record indices
  Word sum;         // the Add of the result and E, -1: a plain tail call
};

enum { MAX_SITES = 64, PEEL_LIMIT = 12 };

struct Loop {
  Word k, func, end;  // the function, its Func record, the end of its body
  Site site[MAX_SITES];
  int sites;
  bool usesAcc, stage;
  Word acc, depth0, label;
  Word stageTok[MAX_PARAMS];
};

struct Recur {
  IrRecord* in;  // a copy of the code, with its source offsets
  int32_t* src;
  Word n;
  Word depth;
};

bool isLocalOf(Word k, Word t) {
  const FunctionFrame* f = functionFrame(k);
  for (int i = 0; i < f->count; i++)
    if (f->locals[i] == t) return true;
  return false;
}

// A token the call cannot change: a constant or one of f's locals.
bool isSteady(Word k, Word t, Word result) {
  return t != result && (hasConstDesc(t) || isLocalOf(k, t));
}

bool isDepthStep(const Recur& r, const IrRecord* p, Word op) {
  return p->op == op && p->w1 == r.depth && p->w2 == r.depth && p->w3 == T_D1;
}

// Whether record p touches the call depth other than as a call's count and
// check.
bool touchesDepth(const Recur& r, IrRecord* p, IrRecord* end) {
  Word d = r.depth;
  if (p->op != OP_CTL) {
    if (isDepthStep(r, p, OP_ADD) || isDepthStep(r, p, OP_SUB)) return false;
    if (p->op == OP_CMPLE && p->w1 == 0 && p->w2 == d && p->w3 != d && p->w4 == 0) return false;
    return p->w1 == d || p->w2 == d || p->w3 == d || p->w4 == d;
  }
  if (isCtl(p, SUB_FRET)) return p->w3 == d;
  if (!isCall(p)) return false;
  Word n = 0;
  Word* args = callArgs(p, end, &n);
  if (!args) return true;
  for (Word i = 0; i < n; i++)
    if (args[i] == d) return true;
  return p->w3 == d;
}

// A record that E's part after the call may hold: pure, unable to fault,
// reading and writing only steady tokens.
bool isSteadyStep(Word k, const IrRecord* p, Word result) {
  if (p->op == OP_CTL || p->op == OP_VOID || !isPureOp(p->op) || !writesDest(p->op)) return false;
  if (p->op == OP_CMPRNZ || !isLocalOf(k, p->w1) || p->w1 == result) return false;
  return isSteady(k, p->w2, result) && (p->w3 == 0 || isSteady(k, p->w3, result)) &&
         (p->w4 == 0 || isSteady(k, p->w4, result));
}

// The record at or after i that is not a Nop, within end.
Word skipNops(const Recur& r, Word i, Word end) {
  while (i < end && isCtl(r.in + i, SUB_NOP)) i = stepOver(r.in + i, r.in + end) - r.in;
  return i;
}

// Whether the Call at record c of loop L's function is a self-call in a
// return of a shape the loop can take; fills *s.
bool matchSite(const Recur& r, const Loop& L, Word c, Site* s) {
  IrRecord* p = r.in + c;
  Word n = 0, result = p->w3;
  if (!callArgs(p, r.in + L.end, &n) || n != functionFrame(L.k)->params || result <= 0)
    return false;
  Word i = skipNops(r, stepOver(p, r.in + L.end) - r.in, L.end);
  if (i >= L.end || !isDepthStep(r, r.in + i, OP_SUB)) return false;
  *s = Site{c, -1, -1};
  Word addend = 0;
  for (i++; i < L.end; i = stepOver(r.in + i, r.in + L.end) - r.in) {
    IrRecord* q = r.in + i;
    if (isCtl(q, SUB_NOP) || q->op == OP_VOID) continue;
    if (isCtl(q, SUB_FRET)) {
      if (q->w4 != L.k || q->w3 != (s->sum >= 0 ? r.in[s->sum].w1 : result)) return false;
      s->fret = i;
      return true;
    }
    if (s->sum < 0 && q->op == OP_ADD && (q->w2 == result) != (q->w3 == result)) {
      s->sum = i;
      addend = q->w2 == result ? q->w3 : q->w2;
      if (!isSteady(L.k, addend, result) || !isLocalOf(L.k, q->w1)) return false;
      continue;
    }
    if (s->sum >= 0 || !isSteadyStep(L.k, q, result)) return false;
  }
  return false;
}

// Finds the body of function k from its Func record and the sites of its
// loop; false when it has none or must keep its calls.
bool planLoop(const Recur& r, Word func, Loop* L) {
  L->k = r.in[func].w3;
  L->func = func;
  L->sites = 0;
  const FunctionFrame* f = functionFrame(L->k);
  if (!f || f->entry == 0 || func < 1 || !isCtl(r.in + func - 1, SUB_DEFLB)) return false;
  Word end = func + 1;
  while (end < r.n - 2 && !(isCtl(r.in + end, SUB_DEFLB) && isCtl(r.in + end + 1, SUB_FUNC)))
    end = stepOver(r.in + end, r.in + r.n) - r.in;
  L->end = end;
  for (Word i = func + 1; i < end; i = stepOver(r.in + i, r.in + end) - r.in) {
    IrRecord* p = r.in + i;
    if (touchesDepth(r, p, r.in + end) || isCtl(p, SUB_ENT) || isCtl(p, SUB_RET) ||
        isCtl(p, SUB_FUNC) || (isCtl(p, SUB_FRET) && p->w4 != L->k))
      return false;
    Site s;
    if (isCtl(p, SUB_CALL) && p->w4 == f->entry && L->sites < MAX_SITES && matchSite(r, *L, i, &s))
      L->site[L->sites++] = s;
  }
  return L->sites > 0;
}

// Whether the arguments must be copied aside before the parameters take
// them: E's records may overwrite them, or a parameter is written before a
// later argument reads it.
bool needsStaging(const Recur& r, const Loop& L) {
  const FunctionFrame* f = functionFrame(L.k);
  for (int s = 0; s < L.sites; s++) {
    const Site& st = L.site[s];
    Word n = 0;
    Word* args = callArgs(r.in + st.call, r.in + L.end, &n);
    for (Word j = 0; j < n; j++)
      for (Word i = 0; i < j; i++)
        if (args[j] == f->locals[i]) return true;
    for (Word i = stepOver(r.in + st.call, r.in + L.end) - r.in; i < st.sum;
         i = stepOver(r.in + i, r.in + st.sum) - r.in)
      if (isSteadyStep(L.k, r.in + i, r.in[st.call].w3)) return true;
  }
  return false;
}

// A new local of function k named after `text`; -1 when the table is full.
Word newLocal(Word k, const char* text) {
  if (tokenTableIntoReserve()) return -1;
  return functionCellFor(k, internToken(text, (int)strlen(text)));
}

bool makeLocals(const Recur& r, Loop* L) {
  L->usesAcc = false;
  for (int s = 0; s < L->sites; s++) L->usesAcc |= L->site[s].sum >= 0;
  L->stage = needsStaging(r, *L);
  L->acc = L->usesAcc ? newLocal(L->k, ".acc") : 0;
  L->depth0 = newLocal(L->k, ".depth");
  bool ok = L->acc >= 0 && L->depth0 > 0;
  for (int i = 0; L->stage && i < functionFrame(L->k)->params; i++) {
    char text[16] = ".arg";
    text[4] = (char)('a' + i);
    L->stageTok[i] = newLocal(L->k, text);
    ok &= L->stageTok[i] > 0;
  }
  L->label = newLabel();
  return ok;
}

// ---- Constants of the first pass ---------------------------------------------

// Every operand that is a constant row beyond the token table becomes an
// interned constant, so that tokens interned from here on mean one thing.
void internConstants(IrRecord* first, IrRecord* end) {
  Word tokens0 = tokenCount;
  auto fix = [&](Word* w) {
    if (*w >= tokens0 && *w < varCount() && varInfo()[*w].desc == DESC_CONST)
      *w = hexConst(varInfo()[*w].value);
  };
  for (IrRecord* p = first; p < end;) {
    IrRecord* next = stepOver(p, end);
    if (p->op != OP_CTL) {
      fix(&p->w1), fix(&p->w2), fix(&p->w3), fix(&p->w4);
    } else if (isCtl(p, SUB_FRET) || isCall(p)) {
      fix(&p->w3);
      Word n = 0;
      Word* args = callArgs(p, next, &n);
      for (Word i = 0; args && i < n; i++) fix(&args[i]);
    }
    p = next;
  }
}

// ---- The new code ----------------------------------------------------------------

void emitAt(int32_t src, Word op, Word w1, Word w2 = 0, Word w3 = 0, Word w4 = 0) {
  irSourceAt = src;
  irEmit(op, w1, w2, w3, w4);
}

void copyRecords(const Recur& r, Word from, Word to) {
  for (Word i = from; i < to; i++)
    emitAt(r.src[i], r.in[i].op, r.in[i].w1, r.in[i].w2, r.in[i].w3, r.in[i].w4);
}

// The accumulator at 0 and the depth at entry, before the first round.
void emitStart(const Loop& L, Word depth, int32_t src) {
  if (L.usesAcc) emitAt(src, OP_CPY, L.acc, T_D0);
  emitAt(src, OP_CPY, L.depth0, depth);
}

// The loop's head: the label, the declared locals at 0.
void emitHead(const Recur& r, const Loop& L) {
  int32_t src = r.src[L.func];
  const FunctionFrame* f = functionFrame(L.k);
  emitAt(src, OP_CTL, 0, SUB_DEFLB, L.label);
  for (int i = f->params; i < f->params + f->declared; i++) emitAt(src, OP_CPY, f->locals[i], T_D0);
}

// The end of the records before the body's first label when the first
// round may run a copy of them in front of the loop (no call among them and
// few of them), else -1. The copy needs no accumulator and no depth (both
// are as at entry there), so a function whose entry only tests its
// parameters ("if (n < 2) return n;") still starts with that test.
Word peelEnd(const Recur& r, const Loop& L) {
  Word i = L.func + 1;
  for (int count = 0; i < L.end && !isCtl(r.in + i, SUB_DEFLB); count++) {
    IrRecord* p = r.in + i;
    bool plain = p->op != OP_CTL || isCtl(p, SUB_NOP) || isJump(p) || isCtl(p, SUB_FRET);
    if (!plain || count >= PEEL_LIMIT) return -1;
    i = stepOver(p, r.in + L.end) - r.in;
  }
  return i < L.end && i > L.func + 1 ? i : -1;
}

// The first round's copy of [func + 1, to): each way out of it (its jumps
// and its end) sets the accumulator and the depth at entry on the way to
// where it led.
void emitPeel(const Recur& r, const Loop& L, Word to) {
  Word target[PEEL_LIMIT], via[PEEL_LIMIT];
  int n = 0;
  for (Word i = L.func + 1; i < to; i = stepOver(r.in + i, r.in + to) - r.in) {
    IrRecord q = r.in[i];
    if (isJump(&q)) {
      int j = 0;
      while (j < n && target[j] != q.w3) j++;
      if (j == n) target[n] = q.w3, via[n++] = newLabel();
      q.w3 = via[j];
    }
    emitAt(r.src[i], q.op, q.w1, q.w2, q.w3, q.w4);
    copyRecords(r, i + 1, stepOver(r.in + i, r.in + to) - r.in);
  }
  int32_t src = r.src[L.func];
  for (int j = -1; j < n; j++) {
    if (j >= 0) emitAt(src, OP_CTL, 0, SUB_DEFLB, via[j]);
    emitStart(L, r.depth, src);
    emitAt(src, OP_CTL, 0, SUB_JMP, j >= 0 ? target[j] : r.in[to].w3);
  }
}

// A site's records: the arguments aside (when staged), E's records, the
// accumulator, the parameters, the Voids of the span, the jump back.
void emitSite(const Recur& r, const Loop& L, const Site& s) {
  const FunctionFrame* f = functionFrame(L.k);
  int32_t src = r.src[s.call];
  Word n = 0;
  Word* args = callArgs(r.in + s.call, r.in + L.end, &n);
  Word from[MAX_PARAMS];
  for (Word i = 0; i < n; i++) {
    from[i] = L.stage ? L.stageTok[i] : args[i];
    if (L.stage) emitAt(src, OP_CPY, from[i], args[i]);
  }
  Word after = stepOver(r.in + s.call, r.in + L.end) - r.in, result = r.in[s.call].w3;
  for (Word i = after; i < s.sum; i = stepOver(r.in + i, r.in + s.fret) - r.in)
    if (isSteadyStep(L.k, r.in + i, result)) copyRecords(r, i, i + 1);
  const IrRecord& q =
      r.in[s.sum >= 0 ? s.sum : s.call];  // E's token, as interned constants left it
  Word addend = s.sum >= 0 ? (q.w2 == result ? q.w3 : q.w2) : 0;
  // The parameters take the arguments before the accumulator adds E unless
  // E is a parameter they change, so that an argument computed just before
  // ("n - 2") goes straight into its parameter.
  bool early = true;
  for (Word i = 0; i < n; i++) early &= from[i] == f->locals[i] || addend != f->locals[i];
  for (int pass = 0; pass < 2; pass++) {
    if (pass == (early ? 1 : 0) && s.sum >= 0) emitAt(r.src[s.sum], OP_ADD, L.acc, L.acc, addend);
    for (Word i = 0; pass == (early ? 0 : 1) && i < n; i++)
      if (from[i] != f->locals[i]) emitAt(src, OP_CPY, f->locals[i], from[i]);
  }
  for (Word i = after; i < s.fret; i = stepOver(r.in + i, r.in + s.fret) - r.in)
    if (r.in[i].op == OP_VOID) copyRecords(r, i, i + 1);
  for (Word i = 0; L.stage && i < n; i++) emitAt(src, OP_VOID, from[i]);
  emitAt(src, OP_CTL, 0, SUB_JMP, L.label);
}

// Any other return: the accumulator plus its value, the depth as at entry.
void emitReturn(const Recur& r, const Loop& L, Word i) {
  Word value = r.in[i].w3;
  if (L.usesAcc && value > 0) {
    emitAt(r.src[i], OP_ADD, L.acc, L.acc, value);
    value = L.acc;
  }
  emitAt(r.src[i], OP_CPY, r.depth, L.depth0);
  emitAt(r.src[i], OP_CTL, 0, SUB_FRET, value, L.k);
}

// Function L's body with its loop, in place of records [func, end).
void emitLoop(const Recur& r, const Loop& L) {
  copyRecords(r, L.func, L.func + 1);
  Word peel = peelEnd(r, L);
  if (peel >= 0)
    emitPeel(r, L, peel);
  else
    emitStart(L, r.depth, r.src[L.func]);
  emitHead(r, L);
  int s = 0;
  for (Word i = L.func + 1; i < L.end;) {
    Word next = stepOver(r.in + i, r.in + L.end) - r.in;
    if (s < L.sites && i == L.site[s].call) {
      emitSite(r, L, L.site[s]);
      next = L.site[s++].fret + 1;
    } else if (isCtl(r.in + i, SUB_FRET)) {
      emitReturn(r, L, i);
    } else {
      copyRecords(r, i, next);
    }
    i = next;
  }
}

// The planned loops of the code in r, in order of their Func records, into
// loops (null: only counted, in one scratch plan, so that code without
// such functions allocates nothing).
int planLoops(const Recur& r, Loop* loops) {
  int count = 0;
  Loop scratch;
  for (Word i = 0; i < r.n; i = stepOver(r.in + i, r.in + r.n) - r.in)
    if (isCtl(r.in + i, SUB_FUNC) && planLoop(r, i, loops ? &loops[count] : &scratch)) count++;
  return count;
}

}  // namespace

Word recursionToLoops() {
  Recur r;
  r.depth = callDepthToken();
  r.in = irBegin();
  r.n = irEnd() - irBegin();
  if (functionCount() == 0 || r.depth <= 0 || r.n < 3 || varInfoTokenRows != tokenCount) return 0;
  int count = planLoops(r, nullptr);
  if (count == 0) return 0;
  Loop* loops = (Loop*)aMalloc(count * (Word)sizeof(Loop));
  planLoops(r, loops);
  internConstants(irBegin(), irEnd());
  GrowBuf code, src;
  GrowBuf_init(&code, irBuf.len);
  GrowBuf_init(&src, r.n * (Word)sizeof(int32_t));
  memcpy(code.data, irBuf.data, (size_t)irBuf.len);
  for (Word i = 0; i < r.n; i++) ((int32_t*)src.data)[i] = irSourceOffset(i);
  r.in = (IrRecord*)code.data;
  r.src = (int32_t*)src.data;
  bool ok = true;
  for (int l = 0; l < count && ok; l++) ok = makeLocals(r, &loops[l]);
  int32_t saved = irSourceAt;
  if (ok) {
    irBuf.len = 0;
    Word at = 0;
    for (int l = 0; l < count; l++) {
      copyRecords(r, at, loops[l].func);
      emitLoop(r, loops[l]);
      at = loops[l].end;
    }
    copyRecords(r, at, r.n);
  }
  irSourceAt = saved;
  aFree(loops, count * (Word)sizeof(Loop));
  GrowBuf_free(&code);
  GrowBuf_free(&src);
  fillVarInfo();
  return ok ? count : 0;
}
