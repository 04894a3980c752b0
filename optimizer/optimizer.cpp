// The optimizer's driver and its control-flow steps.
//
// optimizeIr runs a pre-pass that fuses "compare, SetCc t, compare t with 0"
// into the first compare, then iterates: fold (fold.cpp), thread jumps
// through runs of labels and chains of unconditional jumps, find the labels
// that reachable jumps aim at, drop the others, swallow code after an
// unconditional jump up to the next label, drop jumps to the very next label,
// and finally remove dead stores and merge "t = ...; x = t" into one record.
// It stops after an iteration that counted no change, or at the limit.
//
// Nothing is inserted, moved or removed: a record that goes away becomes a
// Nop, and a Nop may cover a run of following records (its w1), so every walk
// steps over control records with their extension records. Record pointers
// therefore stay valid for a whole iteration, which is what the label table
// and the reachability stack rely on.
//
// The label table has one row per VarInfo row (constants made by folding make
// the table longer than the token count); a label token outside it, or one
// that no DefLb defines, is simply never followed. Jump threading marks each
// label it passes, so a cycle of labels and jumps ends the walk where it first
// comes back to a label, and the jump keeps the last label reached.
#include "irwalk.h"

namespace {

struct LabelInfo {
  IrRecord* def;  // the DefLb that defines the label, or null
  Word count;     // reachable jumps aimed at the label
  Word walk;      // the threading walk that last passed the label
  bool queued;    // the reachability walk has queued the label's code
};

struct LabelTable {
  LabelInfo* rows;
  Word count;
};

// The rows of every iteration of the process: an iteration clears only the
// rows of the labels its code names (a DefLb's or a jump's), the only rows
// it looks at, so its cost follows the code and not the token table.
GrowBuf labelRowsBuf;

void labelTableInit(LabelTable* lt, Word count, IrRecord* first, IrRecord* end) {
  lt->count = count > 0 ? count : 1;
  Word bytes = lt->count * (Word)sizeof(LabelInfo);
  if (!labelRowsBuf.data) GrowBuf_init(&labelRowsBuf, bytes);
  GrowBuf_reserve(&labelRowsBuf, bytes);
  lt->rows = (LabelInfo*)labelRowsBuf.data;
  for (IrRecord* p = first; p < end; p = stepOver(p, end))
    if ((isCtl(p, SUB_DEFLB) || isJump(p)) && p->w3 >= 0 && p->w3 < lt->count)
      lt->rows[p->w3] = LabelInfo{nullptr, 0, 0, false};
}

LabelInfo* labelAt(LabelTable* lt, Word token) {
  if (token < 0 || token >= lt->count) return nullptr;
  return &lt->rows[token];
}

// The definition a jump to `token` leads to, or null.
IrRecord* labelDef(LabelTable* lt, Word token) {
  LabelInfo* li = labelAt(lt, token);
  return li ? li->def : nullptr;
}

void pushRecord(GrowBuf* stack, IrRecord* r) {
  GrowBuf_reserve(stack, stack->len + (Word)sizeof r);
  if (!stack->data || stack->cap < stack->len + (Word)sizeof r)
    aFatal("pushRecord: internal error #1");
  *(IrRecord**)(stack->data + stack->len) = r;
  stack->len += (Word)sizeof r;
}

IrRecord* popRecord(GrowBuf* stack) {
  stack->len -= (Word)sizeof(IrRecord*);
  return *(IrRecord**)(stack->data + stack->len);
}

// ---- Pre-pass ---------------------------------------------------------------

// At SetCc p, folds "cmp; SetCc t; CmpEq/CmpNe t, 0" into cmp (inverted for
// CmpEq) when t dies right after the second compare. CmpRnz has no inverse,
// so it is fused only with CmpNe.
Word fuseSetCc(IrRecord* p, IrRecord* end, IrRecord* cmp) {
  Word t = p->w1;
  IrRecord* q = nextRealRecord(p + 1, end);
  if (!cmp || q >= end || (q->op != OP_CMPEQ && q->op != OP_CMPNE)) return 0;
  if (q->w2 != t || !isConstToken(q->w3, 0) || !storeMayGo(p, t) || !isDeadAfter(q + 1, end, t))
    return 0;
  if (q->op == OP_CMPEQ) {
    Word negated = negatedCompare(cmp->op);
    if (negated == IR_NO_OP) return 0;
    cmp->op = negated;
  }
  makeNop(p);
  makeNop(q);
  return 1;
}

Word prePass(IrRecord* first, IrRecord* end) {
  Word changes = 0;
  IrRecord* cmp = nullptr;
  for (IrRecord* p = first; p < end; p = stepOver(p, end)) {
    if (isCompare(p->op))
      cmp = p;
    else if (p->op == OP_SETCC)
      changes += fuseSetCc(p, end, cmp);
  }
  return changes;
}

// ---- Labels, jumps and unreachable code ------------------------------------

void defineLabels(LabelTable* lt, IrRecord* first, IrRecord* end) {
  for (IrRecord* p = first; p < end; p = stepOver(p, end)) {
    if (!isCtl(p, SUB_DEFLB)) continue;
    if (LabelInfo* li = labelAt(lt, p->w3)) *li = LabelInfo{p, 0, 0, false};
  }
}

// Aims jump p at the last label of the run of labels it reaches, following
// unconditional jumps. `walk` is unique to this call.
void threadJump(LabelTable* lt, IrRecord* p, IrRecord* end, Word walk) {
  IrRecord* r = labelDef(lt, p->w3);
  while (r && r < end) {
    if (isCtl(r, SUB_JMP)) {
      r = labelDef(lt, r->w3);
    } else if (isCtl(r, SUB_DEFLB)) {
      LabelInfo* li = labelAt(lt, r->w3);
      if (!li || li->walk == walk) return;
      li->walk = walk;
      p->w3 = r->w3;
      r = stepOver(r, end);
    } else if (isCtl(r, SUB_NOP) || r->op == OP_NONE1 || r->op == OP_VOID) {
      r = stepOver(r, end);
    } else {
      return;
    }
  }
}

// True when some jump got another target.
bool threadJumps(LabelTable* lt, IrRecord* first, IrRecord* end) {
  Word walk = 0;
  bool moved = false;
  for (IrRecord* p = first; p < end; p = stepOver(p, end)) {
    if (!isJump(p)) continue;
    Word target = p->w3;
    threadJump(lt, p, end, ++walk);
    moved = moved || p->w3 != target;
  }
  return moved;
}

// Queues the code of label li unless it is queued already.
void queueLabel(LabelInfo* li, GrowBuf* stack) {
  if (li->queued || !li->def) return;
  li->queued = true;
  pushRecord(stack, li->def);
}

// Follows the code from r until a Jmp or Ret, counting the jumps it passes
// and queueing the first visit of each target. A call of the script's
// function counts as a jump to its entry label. The walk stops at the next
// label and queues its code instead of going on into it, so that every
// label's code is walked once however many labels fall through to it:
// whether a label is reachable by a jump is all the counts are asked.
void walkReachable(LabelTable* lt, IrRecord* r, IrRecord* end, GrowBuf* stack) {
  for (IrRecord* start = r; r < end; r = stepOver(r, end)) {
    if (isCtl(r, SUB_RET) || isCtl(r, SUB_FRET)) return;
    if (isCtl(r, SUB_DEFLB) && r != start) {
      LabelInfo* li = labelAt(lt, r->w3);
      if (li && li->def == r) return queueLabel(li, stack);
    }
    bool call = isCtl(r, SUB_CALL);
    if (!isJump(r) && !call) continue;
    if (LabelInfo* li = labelAt(lt, call ? r->w4 : r->w3)) {
      queueLabel(li, stack);
      li->count++;
    }
    if (isCtl(r, SUB_JMP)) return;
  }
}

void countReachableJumps(LabelTable* lt, IrRecord* first, IrRecord* end) {
  GrowBuf stack;
  GrowBuf_init(&stack, 256);
  pushRecord(&stack, first);
  while (stack.len > 0) walkReachable(lt, popRecord(&stack), end, &stack);
  GrowBuf_free(&stack);
}

Word dropUnusedLabels(LabelTable* lt, IrRecord* first, IrRecord* end) {
  Word changes = 0;
  for (IrRecord* p = first; p < end; p = stepOver(p, end)) {
    if (!isCtl(p, SUB_DEFLB)) continue;
    LabelInfo* li = labelAt(lt, p->w3);
    if (!li || li->count != 0) continue;
    p->w2 = SUB_NOP;
    p->w3 = 0;
    changes++;
  }
  return changes;
}

// Covers everything between an unconditional jump (or a function's
// return) and the next label with one Nop. Counted every time, even when
// the Nop is already there; *fresh counts the Nops that were not.
Word swallowUnreachable(IrRecord* first, IrRecord* end, Word* fresh) {
  Word changes = 0;
  for (IrRecord* p = first; p < end; p = stepOver(p, end)) {
    if (!isCtl(p, SUB_JMP) && !isCtl(p, SUB_FRET)) continue;
    IrRecord* after = stepOver(p, end);
    IrRecord* q = after;
    while (q < end && !isCtl(q, SUB_DEFLB)) q = stepOver(q, end);
    if (q == after) continue;
    if (!isCtl(after, SUB_NOP) || after->w1 != (Word)(q - after) - 1) ++*fresh;
    after->op = OP_CTL;
    after->w1 = (Word)(q - after) - 1;
    after->w2 = SUB_NOP;
    changes++;
  }
  return changes;
}

// Removes a jump whose target label comes next, with the compare a
// conditional one reads.
Word dropJumpsToNext(IrRecord* first, IrRecord* end) {
  Word changes = 0;
  IrRecord* cmp = nullptr;
  for (IrRecord* p = first; p < end; p = stepOver(p, end)) {
    if (isCompare(p->op)) cmp = p;
    if (!isJump(p)) continue;
    IrRecord* q = nextRealRecord(p + 1, end);
    if (q >= end || !isCtl(q, SUB_DEFLB) || q->w3 != p->w3) continue;
    if (isCtl(p, SUB_JCC) && cmp) makeNop(cmp);
    makeNop(p);
    changes++;
  }
  return changes;
}

// ---- Dead stores and copy coalescing --------------------------------------

bool isStore(const IrRecord* p) {
  if (writesDest(p->op)) return p->w1 > 0;
  return isCall(p) && p->w3 > 0;
}

// nextRealRecord for the dead-store step, which asks it once per store while
// clearing records behind it: long runs of cleared records would make the
// plain walk quadratic. skip[i] = j means that no real record lies in
// [i, j), which stays true as records are only ever cleared; a walk follows
// these links, records what it learns, and then points every index it
// passed straight at the record it found.
struct RealCache {
  IrRecord* first;
  IrRecord* end;
  Word* skip;
  Word n;
};

void realCacheInit(RealCache* c, IrRecord* first, IrRecord* end) {
  c->first = first;
  c->end = end;
  c->n = end - first;
  c->skip = (Word*)aMalloc((c->n + 1) * (Word)sizeof(Word));
  for (Word i = 0; i <= c->n; i++) c->skip[i] = i;
}

void realCacheFree(RealCache* c) { aFree(c->skip, (c->n + 1) * (Word)sizeof(Word)); }

IrRecord* cachedNextReal(RealCache* c, IrRecord* from) {
  Word start = from - c->first, j = start;
  while (j < c->n) {
    if (c->skip[j] != j) {
      j = c->skip[j];
      continue;
    }
    IrRecord* r = c->first + j;
    if (isCtl(r, SUB_NOP))
      c->skip[j] = stepOver(r, c->end) - c->first;
    else if (r->op == OP_VOID)
      c->skip[j] = j + 1;
    else
      break;
    j = c->skip[j];
  }
  for (Word k = start; k < j;) {
    Word next = c->skip[k];
    c->skip[k] = j;
    k = next;
  }
  return c->first + j;
}

// True when a Void in [from, to) ends `token`. Only Nops and Voids lie
// between a store and the next real record.
bool voidedBetween(IrRecord* from, IrRecord* to, Word token) {
  for (IrRecord* q = from; q < to; q = stepOver(q, to))
    if (q->op == OP_VOID && q->w1 == token) return true;
  return false;
}

// Merges p with a following "Cpy x, dest" that is the destination's only
// use, then removes p when its destination is dead: a computation always, a
// call only when it is pure. The merge would move the write of x up to p, so
// it is left out when a Void of x lies in between: that Void ends an earlier
// value of the temporary x and would end the moved one too (t1 = t0; Void t0;
// t0 = t1 must not become t0 = t0 followed by Void t0).
Word dropDeadStore(IrRecord* p, IrRecord* end, RealCache* cache, MentionIndex* mi) {
  Word changes = 0;
  bool ctl = p->op == OP_CTL;
  Word* dest = ctl ? &p->w3 : &p->w1;
  IrRecord* m = cachedNextReal(cache, stepOver(p, end));
  // The merge drops the store into p's own destination (storeIntoMayGo).
  if (m < end && m->op == OP_CPY && m->w2 == *dest && !voidedBetween(stepOver(p, end), m, m->w1) &&
      storeIntoMayGo(*dest) && mentionsDeadAfter(mi, m + 1, *dest)) {
    *dest = m->w1;
    makeNop(m);
    mentionsMove(mi, m, p, *dest);
    changes++;
  }
  if (!ctl && storeMayGo(p, p->w1) && mentionsDeadAfter(mi, m, p->w1)) {
    makeNop(p);
    changes++;
  } else if (ctl && isPureCallSub(p->w2) && storeMayGo(p, p->w3) &&
             mentionsDeadAfter(mi, m, p->w3)) {
    p->w2 = SUB_NOP;
    changes++;
  }
  return changes;
}

// Visits the stores from the last to the first, so that a store's removal
// is already known when the store before it is judged.
Word dropDeadStores(IrRecord* first, IrRecord* end) {
  GrowBuf list;
  GrowBuf_init(&list, 256);
  for (IrRecord* p = first; p < end; p = stepOver(p, end))
    if (isStore(p)) pushRecord(&list, p);
  RealCache cache;
  realCacheInit(&cache, first, end);
  MentionIndex mi;
  mentionsBuild(&mi, first, end);
  Word changes = 0;
  while (list.len > 0) changes += dropDeadStore(popRecord(&list), end, &cache, &mi);
  mentionsFree(&mi);
  realCacheFree(&cache);
  GrowBuf_free(&list);
  return changes;
}

// One iteration: fold, then the label and jump steps, then dead stores;
// returns its counted changes. *moved says whether it changed a record:
// every step's count is of changes made, except the Nops swallowUnreachable
// finds in place, and threading changes targets without counting.
Word iterate(IrRecord* first, IrRecord* end, ConstTable* ct, bool* moved) {
  Word changes = foldPass(first, end, ct);
  LabelTable lt;
  labelTableInit(&lt, varCount(), first, end);
  defineLabels(&lt, first, end);
  bool threaded = threadJumps(&lt, first, end);
  countReachableJumps(&lt, first, end);
  changes += dropUnusedLabels(&lt, first, end);
  Word fresh = 0, swallowed = swallowUnreachable(first, end, &fresh);
  Word steps = dropJumpsToNext(first, end);
  steps += dropDeadStores(first, end);
  *moved = threaded || changes > 0 || fresh > 0 || steps > 0;
  return changes + swallowed + steps;
}

}  // namespace

StoreBound storeBound;

bool storeIntoMayGo(Word token) {
  if (!storeBound.active) return true;
  if (token >= T_TMP0 && token <= T_TMP9) return !(storeBound.namedTemps >> (token - T_TMP0) & 1);
  return token >= storeBound.hiddenFrom || isFunctionLocal(token) || token == callDepthToken();
}

bool storeMayGo(const IrRecord* p, Word token) {
  if (!storeBound.active) return true;
  bool faults = p->op == OP_CTL ? !isPureCallSub(p->w2) : mayFault(p->op) || p->op == OP_ARYGET;
  return !faults && storeIntoMayGo(token);
}

// An iteration that changes no record is at a fixed point, and so is every
// iteration after it: each would do the same and count the same changes (a
// Nop that swallowUnreachable finds in place is counted again). Their counts
// are added without running them, which keeps the total as the full run of
// iterations counts it.
Word optimizeIr(IrRecord* first, IrRecord* end, int limit) {
  ConstTable ct;
  constTableBuild(&ct);
  Word total = prePass(first, end);
  for (int i = 0; i < limit; i++) {
    bool moved = false;
    Word changes = iterate(first, end, &ct, &moved);
    total += changes;
    if (changes == 0) break;
    if (!moved) {
      total += changes * (limit - 1 - i);
      break;
    }
  }
  constTableFree(&ct);
  return total;
}
