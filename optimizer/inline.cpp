// Inlining of small functions, for the optimizing tier (optlevel 2).
//
// A call of a small function whose body, once the calls of small functions
// in it are inlined, calls no function (so never a recursive one) becomes a
// copy of that body: the arguments are copied into cells of the caller, the
// declared locals set to 0, the body's locals and labels renamed to the
// copy's own, and each "return e" becomes a copy of e into the call's result
// and a jump to the end of the copy; a Void ends every cell after it. The
// cells are locals of the calling function ("f.g.x" for g's x in f) or, in
// the main code, globals that no text can name (".g.x"). The copies of one
// function in one caller share their cells: a copy holds no call, so no two
// copies of one function ever run at once. A function that nothing calls
// any more loses its code. A recursive function that calls only itself and
// such small functions gets copies of its body in place of its self-calls
// in its own code (see "Copies of a function in itself"); the calls in
// those copies are calls of the function, which give every call its own
// cells, so the sharing holds there too.
//
// Order. The code is first optimized as it is without inlining, then the
// calls are inlined into the optimized code, and the result is optimized
// again, so that constants flow into the copies. The first pass is needed
// because the dead-store step counts no fault as a read: which stores to
// globals it removes decides what the globals hold when a run stops at a
// run-time error, and the code without inlining is the reference for that.
// The second pass therefore removes no store that anyone could see after
// the run (StoreBound): the globals' stores are those of the reference, in
// the copies too (a body is copied as the first pass left it).
//
// The call depth. A copy keeps the depth count and check of its call in a
// function's body: the caller's depth is not known there, and a caller at
// the bound must still stop with "call depth exceeded" at that call. In the
// main code the depth is 0 at every call, so the check can never fire, and
// the count is left out too unless the copy needs the depth: a local array
// is allocated and freed by its call's depth. A copy that needs it keeps
// the count of every copy around it (their bodies need it as well), so the
// depths it sees are the ones its call would have had. A body whose loop
// counts its rounds in the depth (recur.cpp) makes the depth more than 0
// in the main code too: the copies inside its copy keep their counts and
// checks.
//
// Tokens. The first pass may have added constants to VarInfo beyond the
// token table; the tokens the copies need (cells, labels) are interned
// behind the table, so those constants become interned constants
// (hexConst) first, and VarInfo is filled again at the end.
//
// A body may have at most BODY_LIMIT records (with what is inlined into
// it), and the code may grow by GROWTH_BASE records and an eighth of its
// size; what would not fit stays a call. A run-time error in a copy names
// its statement in the body, since every record keeps its source offset.
#include <stdio.h>
#include <string.h>

#include "irwalk.h"

namespace {

enum {
  BODY_LIMIT = 40,
  // A body copied into itself: a larger one does more work per call, which
  // the call's cost matters less against, while the copy's values take
  // registers (the globals' among them) that its code needs.
  SELF_LIMIT = 40,
  SELF_LEVELS = 2,  // copies of a function in itself nest this deep
  GROWTH_BASE = 4096,
  MAIN_CODE = MAX_FUNCTIONS,  // the caller index of the main code
  CALL_WORDS = (MAX_FUNCTIONS + 63) / 64,
};

enum FnState : uint8_t { FN_NEW, FN_VISITING, FN_INLINE, FN_KEEP };

struct Region {
  Word first, end;  // DefLb entry, Func k, then the body up to end
};

// Where a walk copies to and what it does with calls and returns.
struct Context {
  Word caller;         // function whose cells the copies use, or MAIN_CODE
  Word region;         // whose kept calls are noted
  Word result;         // the call's result token in a copy (0: none)
  TokenCode endLabel;  // the end of the copy; 0 outside copies
  bool rounds;         // inside a copy whose loop counts its rounds in the depth
  int selfDepth = 0;   // copies of the caller in itself around this code
};

struct Inliner {
  IrRecord* in;
  Word inCount;
  Region region[MAX_FUNCTIONS];
  bool hasRegion[MAX_FUNCTIONS];
  Word mainEnd, tailStart;
  FnState state[MAX_FUNCTIONS];
  int32_t size[MAX_FUNCTIONS];
  bool needsDepth[MAX_FUNCTIONS];
  bool countsRounds[MAX_FUNCTIONS];  // writes the depth other than by a call's count
  bool selfCopy[MAX_FUNCTIONS];      // its self-calls in its own code become copies
  int32_t origLocals[MAX_FUNCTIONS];
  Word depth;
  Word tokens0;    // operands from here on are the first pass's constants
  Word mapCount;   // rows of map, labels and owner
  Word* map;       // replacement of each operand token, 0: itself
  Word* labels;    // replacement of each label, 0: itself (any token may be one)
  int32_t* owner;  // 1 + the function whose body defines the label, 0: none
  GrowBuf out, outSrc;
  Word outLimit;
  Word expanded;
  uint64_t calls[MAX_FUNCTIONS + 1][CALL_WORDS];                // kept calls by region
  Word outFirst[MAX_FUNCTIONS + 1], outEnd[MAX_FUNCTIONS + 1];  // by region
  Word tailFirst, tailEnd;
  bool emitted[MAX_FUNCTIONS];
};

Inliner st;

Word recordIndex(const IrRecord* p) { return p - st.in; }

// ---- Regions of the compiler's code ------------------------------------

// The main code, each function's code ("DefLb entry; Func k; ..."), and the
// exit label with Ret at the end, as the compiler laid them out; false
// when the code has no function or another shape.
bool findRegions(Inliner* s) {
  IrRecord* first = irBegin();
  IrRecord* end = irEnd();
  Word n = end - first;
  if (functionCount() == 0 || n < 3) return false;
  if (!isCtl(end - 1, SUB_RET) || !isCtl(end - 2, SUB_DEFLB)) return false;
  for (int k = 0; k < MAX_FUNCTIONS; k++) s->hasRegion[k] = false;
  s->tailStart = n - 2;
  Word last = -1;
  for (IrRecord* p = first; p < end; p = stepOver(p, end)) {
    if (!isCtl(p, SUB_FUNC)) continue;
    Word k = p->w3, at = p - first;
    const FunctionFrame* f = functionFrame(k);
    if (!f || k >= MAX_FUNCTIONS || s->hasRegion[k] || at < 1 || !isCtl(p - 1, SUB_DEFLB) ||
        p[-1].w3 != f->entry || at - 1 >= s->tailStart)
      return false;
    s->hasRegion[k] = true;
    s->region[k].first = at - 1;
    if (last >= 0)
      s->region[last].end = at - 1;
    else
      s->mainEnd = at - 1;
    last = k;
  }
  if (last < 0) return false;
  s->region[last].end = s->tailStart;
  return true;
}

// ---- Which functions are inlined -----------------------------------------

Word calleeOf(const Inliner* s, const IrRecord* call) {
  for (int k = 0; k < functionCount() && k < MAX_FUNCTIONS; k++)
    if (s->hasRegion[k] && functionFrame(k)->entry == call->w4) return k;
  return -1;
}

bool isDepthCheck(const Inliner* s, const IrRecord* p) {
  Word d = s->depth;
  if ((p->op == OP_ADD || p->op == OP_SUB) && p->w1 == d && p->w2 == d && p->w3 == T_D1)
    return true;
  return p->op == OP_CMPLE && p->w1 == 0 && p->w2 == d && p->w3 != d && p->w4 == 0;
}

// Whether record p reads or writes the call depth other than as a call's
// count and check (a local array's allocation and release do).
bool usesDepth(const Inliner* s, IrRecord* p, IrRecord* end) {
  Word d = s->depth;
  if (p->op != OP_CTL) {
    if (isDepthCheck(s, p)) return false;
    return p->w1 == d || p->w2 == d || p->w3 == d || p->w4 == d;
  }
  if (!isCallSub(p->w2)) return isCtl(p, SUB_FRET) && p->w3 == d;
  Word n = 0;
  Word* args = callArgs(p, end, &n);
  for (Word i = 0; args && i < n; i++)
    if (args[i] == d) return true;
  return p->w3 == d;
}

Word bodyStart(const Inliner* s, Word k) { return s->region[k].first + 2; }

// The labels each function's body defines.
void noteLabels(Inliner* s) {
  for (int k = 0; k < MAX_FUNCTIONS; k++) {
    if (!s->hasRegion[k]) continue;
    IrRecord* end = s->in + s->region[k].end;
    for (IrRecord* p = s->in + bodyStart(s, k); p < end; p = stepOver(p, end))
      if (isCtl(p, SUB_DEFLB) && p->w3 > 0 && p->w3 < s->mapCount) s->owner[p->w3] = k + 1;
  }
}

bool jumpStaysInside(const Inliner* s, const IrRecord* p, Word k) {
  return p->w3 > 0 && p->w3 < s->mapCount && s->owner[p->w3] == k + 1;
}

bool visit(Inliner* s, Word k);

// One record of function k's body for visit: its size, and whether it
// keeps k from being inlined.
bool visitRecord(Inliner* s, Word k, IrRecord* p, IrRecord* end, int32_t* size) {
  IrRecord* next = stepOver(p, end);
  *size += (int32_t)(next - p);
  if (isCtl(p, SUB_CALL)) {
    Word j = calleeOf(s, p);
    if (j < 0 || !visit(s, j)) return false;
    *size += s->size[j];
    s->needsDepth[k] |= s->needsDepth[j];
    s->countsRounds[k] |= s->countsRounds[j];
    return true;
  }
  if (isJump(p) || isCtl(p, SUB_DEFLB)) return jumpStaysInside(s, p, k);
  if (isCtl(p, SUB_FRET) && p->w4 != k) return false;
  s->needsDepth[k] |= usesDepth(s, p, end);
  s->countsRounds[k] |= p->op != OP_CTL && p->w1 == s->depth && !isDepthCheck(s, p);
  return !(p->op == OP_CTL && (isCtl(p, SUB_FUNC) || isCtl(p, SUB_ENT) || isCtl(p, SUB_RET)));
}

// Whether function k is inlined: its code is still there as the compiler
// laid it out, it is not on a cycle of calls, every function it calls is
// inlined, and its body with theirs is small. A function on the way of
// the walk (FN_VISITING) is on a cycle with the one that reached it again.
bool visit(Inliner* s, Word k) {
  if (s->state[k] != FN_NEW) return s->state[k] == FN_INLINE;
  s->state[k] = FN_VISITING;
  s->needsDepth[k] = s->countsRounds[k] = false;
  const Region& r = s->region[k];
  IrRecord* end = s->in + r.end;
  bool ok = isCtl(s->in + r.first, SUB_DEFLB) && isCtl(s->in + r.first + 1, SUB_FUNC);
  int32_t size = 0;
  for (IrRecord* p = s->in + bodyStart(s, k); ok && p < end; p = stepOver(p, end)) {
    if (isCtl(p, SUB_NOP) || p->op == OP_VOID) continue;
    ok = visitRecord(s, k, p, end, &size) && size <= BODY_LIMIT;
  }
  s->size[k] = size;
  s->state[k] = ok ? FN_INLINE : FN_KEEP;
  return ok;
}

// ---- Copies of a function in itself ----------------------------------------
//
// A function kept because it calls itself (fib, or the loop recur.cpp made
// of it) gets, in its own code, a copy of its body in place of each
// self-call, as an inlined call would, and in that copy a copy again
// (SELF_LEVELS deep); the self-calls of the innermost copies stay calls.
// Each copy's locals are new locals of the function, named after the
// locals of the copy around it ("fib.fib.fib.n" in "fib.fib.n"'s), so
// each call has its own, and a copy of the function inside a copy of it
// renames the locals and labels again and puts the outer renaming back
// after it. Natively fib(32) then makes a third of the calls its loop
// alone made (0.73 of 2.2 million, the base case tested before each call),
// the others being rounds of the copies. The depth count and check of the
// call stay in front of each copy (it counts as that call, as every copy
// in a function's body does), and a copy's own calls and rounds count on
// top of it, so "call depth exceeded" stops the run at the same call as
// before. Two levels: a third would take more registers than the calls it
// saves are worth.

// Whether record p of function k's body lets k be copied into itself, with
// its size added to *size and *self set at a self-call.
bool selfCopyRecord(Inliner* s, Word k, IrRecord* p, IrRecord* end, int32_t* size, bool* self) {
  IrRecord* next = stepOver(p, end);
  *size += (int32_t)(next - p);
  Word n = 0;
  if (isCtl(p, SUB_CALL)) {
    Word j = calleeOf(s, p);
    if (j == k) {
      *self = true;
      return callArgs(p, next, &n) && n == functionFrame(k)->params;
    }
    *size += j >= 0 ? s->size[j] : 0;
    return j >= 0 && s->state[j] == FN_INLINE;
  }
  if (isCall(p)) return !usesDepth(s, p, end);  // a local array's allocation or release
  if (isJump(p) || isCtl(p, SUB_DEFLB)) return jumpStaysInside(s, p, k);
  if (isCtl(p, SUB_FRET)) return p->w4 == k;
  return !(p->op == OP_CTL && (isCtl(p, SUB_FUNC) || isCtl(p, SUB_ENT) || isCtl(p, SUB_RET)));
}

// Whether function k (kept) calls itself, calls no other function that is
// kept, has no local array and at most SELF_LIMIT records.
bool selfCopyable(Inliner* s, Word k) {
  const Region& r = s->region[k];
  IrRecord* end = s->in + r.end;
  if (!isCtl(s->in + r.first, SUB_DEFLB) || !isCtl(s->in + r.first + 1, SUB_FUNC)) return false;
  int32_t size = 0;
  bool self = false;
  for (IrRecord* p = s->in + bodyStart(s, k); p < end; p = stepOver(p, end)) {
    if (isCtl(p, SUB_NOP) || p->op == OP_VOID) continue;
    if (!selfCopyRecord(s, k, p, end, &size, &self) || size > SELF_LIMIT) return false;
  }
  s->size[k] = size;
  return self;
}

// ---- The output -----------------------------------------------------------

Word outCount(const Inliner* s) { return s->out.len / (Word)sizeof(IrRecord); }
IrRecord* outRecords(const Inliner* s) { return (IrRecord*)s->out.data; }

void put(Inliner* s, IrRecord r, int32_t src) {
  GrowBuf_reserve(&s->out, s->out.len + (Word)sizeof(IrRecord));
  GrowBuf_reserve(&s->outSrc, s->outSrc.len + (Word)sizeof(int32_t));
  *(IrRecord*)(s->out.data + s->out.len) = r;
  *(int32_t*)(s->outSrc.data + s->outSrc.len) = src;
  s->out.len += (Word)sizeof(IrRecord);
  s->outSrc.len += (Word)sizeof(int32_t);
}

IrRecord rec(Word op, Word w1, Word w2 = 0, Word w3 = 0) { return IrRecord{op, w1, w2, w3, 0}; }

void truncateOut(Inliner* s, Word count) {
  s->out.len = count * (Word)sizeof(IrRecord);
  s->outSrc.len = count * (Word)sizeof(int32_t);
}

// The token an operand of the input becomes: a copy's cell or label, an
// interned constant for a constant of the first pass, else itself.
Word tok(Inliner* s, Word t) {
  if (t <= 0 || t >= s->mapCount) return t;
  if (s->map[t] != 0) return s->map[t];
  if (t < s->tokens0 || varInfo()[t].desc != DESC_CONST) return t;
  s->map[t] = hexConst(varInfo()[t].value);
  return s->map[t];
}

Word labelOf(const Inliner* s, Word t) {
  return t > 0 && t < s->mapCount && s->labels[t] != 0 ? s->labels[t] : t;
}

// Copies record p and its extension records with their operands renamed.
void copyRecord(Inliner* s, IrRecord* p, IrRecord* next) {
  int32_t src = irSourceOffset(recordIndex(p));
  IrRecord r = *p;
  if (r.op != OP_CTL) {
    r = IrRecord{r.op, tok(s, r.w1), tok(s, r.w2), tok(s, r.w3), tok(s, r.w4)};
  } else if (isJump(p) || isCtl(p, SUB_DEFLB)) {
    r.w3 = labelOf(s, r.w3);
  } else if (isCtl(p, SUB_FRET) || isCall(p)) {
    r.w3 = tok(s, r.w3);
  }
  put(s, r, src);
  Word n = 0;
  Word* args = isCall(p) ? callArgs(p, next, &n) : nullptr;
  Word* words = (Word*)(p + 1);
  for (IrRecord* e = p + 1; e < next; e++) {
    IrRecord x = *e;
    Word* w = (Word*)&x;
    for (int i = 0; i < 5; i++) {
      Word at = (Word)(e - p - 1) * 5 + i;  // the word's place among the extension words
      if (args && at >= 1 && at <= n) w[i] = tok(s, words[at]);
    }
    put(s, x, src);
  }
}

// ---- Copies ----------------------------------------------------------------

// In the main code, the call's depth count and check that end the output
// ("call depth += 1", compare, Jcc, the error call, the label) go; true
// when they did.
bool dropDepthCheck(Inliner* s) {
  Word n = outCount(s);
  if (n < 6) return false;
  IrRecord* o = outRecords(s) + n - 6;
  bool check = o[0].op == OP_ADD && isDepthCheck(s, &o[0]) && o[1].op == OP_CMPLE &&
               isDepthCheck(s, &o[1]) && isCtl(&o[2], SUB_JCC) && isCtl(&o[3], SUB_SYSFN) &&
               o[3].w1 == 1 && o[3].w3 == 0 && o[4].op == 0 && isCtl(&o[5], SUB_DEFLB) &&
               o[5].w3 == o[2].w3;
  if (check) truncateOut(s, n - 6);
  return check;
}

// After a call whose count went: the record that takes it back, if there.
IrRecord* skipDepthSub(Inliner* s, IrRecord* p, IrRecord* end) {
  IrRecord* q = p;
  while (q < end && isCtl(q, SUB_NOP)) q = stepOver(q, end);
  if (q < end && q->op == OP_SUB && isDepthCheck(s, q)) return q + 1;
  return p;
}

// The cell that stands for local t of an inlined function in the caller.
Word cellFor(Word caller, Word t) {
  if (caller != MAIN_CODE) return functionCellFor(caller, t);
  char text[256];
  int n = snprintf(text, sizeof text, ".%s", tokenText[t]);
  if (n <= 0 || n >= (int)sizeof text) return -1;
  return internToken(text, n);
}

void copyRange(Inliner* s, Word from, Word to, const Context& cx);

// Whether function k's body, with the bodies inlined into it, writes or
// ends token t.
bool bodyWrites(const Inliner* s, Word k, Word t) {
  IrRecord* end = s->in + s->region[k].end;
  for (IrRecord* p = s->in + bodyStart(s, k); p < end; p = stepOver(p, end)) {
    if (p->op != OP_CTL) {
      if ((writesDest(p->op) || p->op == OP_VOID) && p->w1 == t) return true;
    } else if (isCall(p) && p->w3 == t) {
      return true;
    } else if (isCtl(p, SUB_CALL)) {
      Word j = calleeOf(s, p);
      if (j < 0 || (j != k && bodyWrites(s, j, t))) return true;  // k itself: its own records say
    }
  }
  return false;
}

// What stands for function k's locals and labels in one copy in caller's
// code: a parameter that the body never writes, given a token that it
// never writes either, is that token itself (its value cannot change
// while the copy runs); every other local is a cell of the caller, every
// label a new one.
void renameFor(Inliner* s, Word k, Word caller, const Word* argTokens) {
  const FunctionFrame* f = functionFrame(k);
  for (int i = 0; i < s->origLocals[k]; i++) {
    Word t = f->locals[i];
    bool through = i < f->params && argTokens[i] > 0 && !bodyWrites(s, k, t) &&
                   !bodyWrites(s, k, argTokens[i]);
    Word to = through ? argTokens[i] : cellFor(caller, tok(s, t));
    if (to <= 0 || t <= 0 || t >= s->mapCount)
      aFatal("renameFor: internal error #1: function %d", (int)k);
    s->map[t] = to;
  }
  IrRecord* end = s->in + s->region[k].end;
  for (IrRecord* p = s->in + bodyStart(s, k); p < end; p = stepOver(p, end))
    if (isCtl(p, SUB_DEFLB) && p->w3 > 0 && p->w3 < s->mapCount) s->labels[p->w3] = newLabel();
}

// Saves (save) or puts back the renaming of k's locals and labels in force
// around a copy of k: none, or a copy's of k in itself when this copy is
// nested in it.
void keepRenaming(Inliner* s, Word k, GrowBuf* kept, bool save) {
  const FunctionFrame* f = functionFrame(k);
  Word at = 0;
  auto keep = [&](Word* w) {
    if (save) {
      GrowBuf_reserve(kept, kept->len + (Word)sizeof(Word));
      *(Word*)(kept->data + kept->len) = *w;
      kept->len += (Word)sizeof(Word);
    } else {
      *w = ((Word*)kept->data)[at++];
    }
  };
  for (int i = 0; i < s->origLocals[k]; i++) keep(&s->map[f->locals[i]]);
  IrRecord* end = s->in + s->region[k].end;
  for (IrRecord* p = s->in + bodyStart(s, k); p < end; p = stepOver(p, end))
    if (isCtl(p, SUB_DEFLB) && p->w3 > 0 && p->w3 < s->mapCount) keep(&s->labels[p->w3]);
}

// Replaces Call p (function k) with a copy of k's body in cx's code; true
// when the call's depth count went with it.
bool expand(Inliner* s, IrRecord* p, IrRecord* next, Word k, const Context& cx) {
  const FunctionFrame* f = functionFrame(k);
  Word n = 0;
  Word* args = callArgs(p, next, &n);
  int32_t src = irSourceOffset(recordIndex(p));
  Word argTokens[MAX_PARAMS];
  for (Word i = 0; i < n; i++) argTokens[i] = tok(s, args[i]);
  bool dropped = cx.caller == MAIN_CODE && !cx.rounds && !s->needsDepth[k] && dropDepthCheck(s);
  Context inner = {cx.caller,
                   cx.region,
                   tok(s, p->w3),
                   newLabel(),
                   cx.rounds || s->countsRounds[k],
                   cx.selfDepth + (k == cx.caller)};
  GrowBuf kept;
  GrowBuf_init(&kept, 64 * (Word)sizeof(Word));
  keepRenaming(s, k, &kept, true);
  renameFor(s, k, cx.caller, argTokens);
  for (int i = 0; i < f->params; i++) {
    Word to = tok(s, f->locals[i]);
    if (to != argTokens[i]) put(s, rec(OP_CPY, to, argTokens[i]), src);
  }
  for (int i = f->params; i < f->params + f->declared; i++)
    put(s, rec(OP_CPY, tok(s, f->locals[i]), T_D0), src);
  copyRange(s, bodyStart(s, k), s->region[k].end, inner);
  put(s, rec(OP_CTL, 0, SUB_DEFLB, inner.endLabel), src);
  for (int i = 0; i < s->origLocals[k]; i++) {
    Word to = tok(s, f->locals[i]);
    if (i >= f->params || to != argTokens[i]) put(s, rec(OP_VOID, to), src);
  }
  keepRenaming(s, k, &kept, false);
  GrowBuf_free(&kept);
  s->expanded++;
  return dropped;
}

// Whether Call p of function k is inlined here. A copy inside a copy
// always is (its size counts in the outer body's); an outermost one while
// the code may still grow by it and the token table has room for its names.
bool inlinesHere(const Inliner* s, IrRecord* p, IrRecord* next, Word k, const Context& cx) {
  Word n = 0;
  if (k < 0 || s->state[k] != FN_INLINE || !callArgs(p, next, &n)) return false;
  if (n != functionFrame(k)->params) return false;
  if (cx.endLabel != 0) return true;
  Word grows = s->size[k] + 3 * s->origLocals[k] + 4;
  return outCount(s) + grows <= s->outLimit && !tokenTableIntoReserve();
}

// Whether Call p of function k is a self-call in k's own code or in fewer
// than SELF_LEVELS copies of k there that becomes a copy, with room for it.
bool copiesSelfHere(const Inliner* s, Word k, const Context& cx) {
  if (k < 0 || !s->selfCopy[k] || cx.caller != k || cx.selfDepth >= SELF_LEVELS) return false;
  Word grows = s->size[k] + 3 * s->origLocals[k] + 4;
  return outCount(s) + grows <= s->outLimit && !tokenTableIntoReserve();
}

void noteCall(Inliner* s, Word region, Word k) {
  if (k >= 0) s->calls[region][k / 64] |= uint64_t{1} << (k % 64);
}

// Copies [from, to) of the input, inlining what inlinesHere allows; in a
// copy, a return is the copy into its result and the jump to its end.
void copyRange(Inliner* s, Word from, Word to, const Context& cx) {
  IrRecord* end = s->in + to;
  for (IrRecord* p = s->in + from; p < end;) {
    IrRecord* next = stepOver(p, end);
    Word k = isCtl(p, SUB_CALL) ? calleeOf(s, p) : -1;
    if (isCtl(p, SUB_NOP)) {
      // nothing: the first pass's leftovers
    } else if (inlinesHere(s, p, next, k, cx) || copiesSelfHere(s, k, cx)) {
      if (expand(s, p, next, k, cx)) next = skipDepthSub(s, next, end);
    } else if (cx.endLabel != 0 && isCtl(p, SUB_FRET)) {
      int32_t src = irSourceOffset(recordIndex(p));
      if (cx.result > 0) put(s, rec(OP_CPY, cx.result, tok(s, p->w3)), src);
      put(s, rec(OP_CTL, 0, SUB_JMP, cx.endLabel), src);
    } else {
      noteCall(s, cx.region, k);
      copyRecord(s, p, next);
    }
    p = next;
  }
}

// ---- The whole code ---------------------------------------------------------

bool isCalled(const Inliner* s, Word region, Word k) {
  return s->calls[region][k / 64] >> (k % 64) & 1;
}

// Copies the code of every function that the code copied so far calls.
void copyCalledFunctions(Inliner* s) {
  for (bool again = true; again;) {
    again = false;
    for (Word k = 0; k < MAX_FUNCTIONS; k++) {
      if (!s->hasRegion[k] || s->emitted[k]) continue;
      bool called = isCalled(s, MAIN_CODE, k);
      for (Word j = 0; j < MAX_FUNCTIONS && !called; j++)
        called = s->emitted[j] && isCalled(s, j, k);
      if (!called) continue;
      s->emitted[k] = again = true;
      s->outFirst[k] = outCount(s);
      copyRange(s, s->region[k].first, s->region[k].end, Context{k, k, 0, 0, false});
      s->outEnd[k] = outCount(s);
    }
  }
}

void installRange(const Inliner* s, Word from, Word to) {
  int32_t saved = irSourceAt;
  IrRecord* o = outRecords(s);
  const int32_t* src = (const int32_t*)s->outSrc.data;
  for (Word i = from; i < to; i++) {
    irSourceAt = src[i];
    irEmit(o[i].op, o[i].w1, o[i].w2, o[i].w3, o[i].w4);
  }
  irSourceAt = saved;
}

// The new code in place of the old: the main code, the functions still
// called in their old order, the exit.
void install(Inliner* s) {
  irBuf.len = 0;
  installRange(s, s->outFirst[MAIN_CODE], s->outEnd[MAIN_CODE]);
  for (Word at = s->mainEnd; at < s->tailStart;) {
    Word k = 0;
    while (k < MAX_FUNCTIONS && !(s->hasRegion[k] && s->region[k].first == at)) k++;
    if (k == MAX_FUNCTIONS) aFatal("install: internal error #1: %d", (int)at);
    if (s->emitted[k])
      installRange(s, s->outFirst[k], s->outEnd[k]);
    else
      functionDropCode(k);
    at = s->region[k].end;
  }
  installRange(s, s->tailFirst, s->tailEnd);
}

bool prepare(Inliner* s) {
  s->in = irBegin();
  s->inCount = irEnd() - irBegin();
  s->depth = callDepthToken();
  s->tokens0 = tokenCount;
  s->mapCount = varCount();
  Word constants = s->mapCount - s->tokens0;
  if (s->depth <= 0 || varInfoTokenRows != tokenCount || constants < 0 || tokenTableIntoReserve() ||
      (Word)tokenCount + constants > (Word)tokenTableLimit - 2 * (Word)TOKEN_ROWS_RESERVE)
    return false;
  s->map = (Word*)aMalloc(s->mapCount * (Word)sizeof(Word));
  s->labels = (Word*)aMalloc(s->mapCount * (Word)sizeof(Word));
  s->owner = (int32_t*)aMalloc(s->mapCount * (Word)sizeof(int32_t));
  memset(s->map, 0, (size_t)s->mapCount * sizeof(Word));
  memset(s->labels, 0, (size_t)s->mapCount * sizeof(Word));
  memset(s->owner, 0, (size_t)s->mapCount * sizeof(int32_t));
  memset(s->calls, 0, sizeof s->calls);
  for (int k = 0; k < MAX_FUNCTIONS; k++) {
    s->state[k] = FN_NEW;
    s->emitted[k] = false;
    s->origLocals[k] = s->hasRegion[k] ? functionFrame(k)->count : 0;
  }
  s->expanded = 0;
  s->outLimit = s->inCount + GROWTH_BASE + s->inCount / 8;
  GrowBuf_init(&s->out, (s->inCount + 64) * (Word)sizeof(IrRecord));
  GrowBuf_init(&s->outSrc, (s->inCount + 64) * (Word)sizeof(int32_t));
  return true;
}

void release(Inliner* s) {
  aFree(s->map, s->mapCount * (Word)sizeof(Word));
  aFree(s->labels, s->mapCount * (Word)sizeof(Word));
  aFree(s->owner, s->mapCount * (Word)sizeof(int32_t));
  GrowBuf_free(&s->out);
  GrowBuf_free(&s->outSrc);
}

// Inlines what can be into the optimized code; true when a call was.
bool inlineCalls(Inliner* s) {
  if (!prepare(s)) return false;
  noteLabels(s);
  bool any = false;
  for (Word k = 0; k < MAX_FUNCTIONS; k++)
    if (s->hasRegion[k]) any |= visit(s, k);
  for (Word k = 0; k < MAX_FUNCTIONS; k++) {
    s->selfCopy[k] = s->hasRegion[k] && s->state[k] == FN_KEEP && selfCopyable(s, k);
    any |= s->selfCopy[k];
  }
  if (any) {
    s->outFirst[MAIN_CODE] = 0;
    copyRange(s, 0, s->mainEnd, Context{MAIN_CODE, MAIN_CODE, 0, 0, false});
    s->outEnd[MAIN_CODE] = s->tailFirst = outCount(s);
    copyRange(s, s->tailStart, s->inCount, Context{MAIN_CODE, MAIN_CODE, 0, 0, false});
    s->tailEnd = outCount(s);
    copyCalledFunctions(s);
  }
  bool changed = any && s->expanded > 0;
  if (changed) install(s);
  release(s);
  if (changed) fillVarInfo();
  return changed;
}

}  // namespace

Word optimizeWithInlining(int limit) {
  bool functions = findRegions(&st);
  Word changes = optimizeIr(irBegin(), irEnd(), limit);
  if (!functions) return changes;
  Word hidden = tokenCount;
  Word looped = recursionToLoops();
  bool inlined = (looped == 0 || findRegions(&st)) && inlineCalls(&st);
  Word cancelled = cancelDepthPairs(irBegin(), irEnd());
  if (looped == 0 && !inlined && cancelled == 0) return changes;
  changes += looped + cancelled;
  storeBound = StoreBound{true, hidden, sourceNamedTemporaries()};
  changes += optimizeIr(irBegin(), irEnd(), limit);
  storeBound = StoreBound{};
  return changes;
}
