// The answers of isDeadAfter for the dead-store step, without a forward
// scan per store.
//
// isDeadAfter(from, t) is decided by the first record at or after `from`
// that either names t (a read, a write, a call's argument or result) or
// stops every scan (a jump, the return, a call whose arguments cannot be
// read); nothing else matters. So the index holds, made in one walk, the
// positions of the records that name each token, in order, and for every
// position the next record that stops every scan. A question is then one
// binary search in the token's list and one look-up, and the record found
// is judged exactly as the scan judges it.
//
// The dead-store step rewrites records while it asks: records become Nops
// (they then name nothing) and a store takes over the destination of the
// copy after it (mentionsMove). A Nop's entries stay in the lists; an entry
// found stale jumps to a later one, and the jumps are shortened as they are
// followed, so that runs of stale entries are passed once, not once per
// question. Only Nops and Voids of other tokens lie between the store and
// the copy, so the entries between their positions are stale, and the
// moved entry takes the place of the first of them. Jumps, the returns, the
// functions' calls and entries and unreadable calls are never rewritten,
// so the next-stop table stays true.
//
// The forward scan itself (isDeadAfter) lives here too: the index decides
// every question by handing the record it found to the scan, and the
// optimizer asks the scan directly where it has no index.
#include "irwalk.h"

namespace {

// Calls fn(token) for every token record p names as the scan reads it.
template <typename F>
void eachMention(IrRecord* p, IrRecord* end, F fn) {
  if (p->op != OP_CTL) {
    fn(p->w1);
    fn(p->w2);
    fn(p->w3);
    fn(p->w4);
    return;
  }
  if (p->w2 == SUB_FRET) fn(p->w3);  // a function's return reads its value
  if (!isCallSub(p->w2)) return;
  Word n = 0;
  Word* args = callArgs(p, end, &n);
  if (!args) return;
  for (Word i = 0; i < n; i++) fn(args[i]);
  fn(p->w3);
}

// True when record p stops every scan: a jump, the return, a call whose
// arguments cannot be read; and the records of the script's functions,
// whose answer depends on the token (a global or a function's local):
// isDeadAfter decides there.
bool stopsScan(IrRecord* p, IrRecord* end) {
  if (p->op != OP_CTL) return false;
  if (isJump(p) || p->w2 == SUB_RET) return true;
  if (p->w2 == SUB_FRET || p->w2 == SUB_FUNC || isScriptCallSub(p->w2)) return true;
  Word n = 0;
  return isCallSub(p->w2) && !callArgs(p, end, &n);
}

bool indexed(const MentionIndex* mi, Word t) { return t > 0 && t < mi->tokens; }

}  // namespace

void mentionsBuild(MentionIndex* mi, IrRecord* first, IrRecord* end) {
  *mi = MentionIndex{};
  mi->first = first;
  mi->end = end;
  mi->n = end - first;
  mi->tokens = varCount();
  Word startBytes = (mi->tokens + 1) * (Word)sizeof(Word);
  mi->start = (Word*)aMalloc(startBytes);
  for (Word t = 0; t <= mi->tokens; t++) mi->start[t] = 0;
  for (IrRecord* p = first; p < end; p = stepOver(p, end))
    eachMention(p, end, [&](Word t) {
      if (indexed(mi, t)) mi->start[t + 1]++;
    });
  for (Word t = 0; t < mi->tokens; t++) mi->start[t + 1] += mi->start[t];
  mi->count = mi->start[mi->tokens];
  mi->pos = (Word*)aMalloc((mi->count + 1) * (Word)sizeof(Word));
  mi->jump = (Word*)aMalloc((mi->count + 1) * (Word)sizeof(Word));
  for (Word e = 0; e <= mi->count; e++) mi->jump[e] = e;
  Word* fill = (Word*)aMalloc(startBytes);
  for (Word t = 0; t <= mi->tokens; t++) fill[t] = mi->start[t];
  mi->stop = (Word*)aMalloc((mi->n + 1) * (Word)sizeof(Word));
  for (IrRecord* p = first; p < end; p = stepOver(p, end)) {
    Word at = p - first;
    eachMention(p, end, [&](Word t) {
      if (!indexed(mi, t)) return;
      if (fill[t] > mi->start[t] && mi->pos[fill[t] - 1] == at) return;  // named twice
      mi->pos[fill[t]++] = at;
    });
  }
  mi->fillEnd = fill;
  // Only records that a walk reaches count: not extension records, not the
  // records a Nop covers.
  for (Word i = 0; i <= mi->n; i++) mi->stop[i] = -1;
  for (IrRecord* p = first; p < end; p = stepOver(p, end))
    if (stopsScan(p, end)) mi->stop[p - first] = p - first;
  Word next = mi->n;
  for (Word i = mi->n; i >= 0; i--) {
    if (mi->stop[i] >= 0) next = i;
    mi->stop[i] = next;
  }
}

void mentionsFree(MentionIndex* mi) {
  aFree(mi->start, (mi->tokens + 1) * (Word)sizeof(Word));
  aFree(mi->fillEnd, (mi->tokens + 1) * (Word)sizeof(Word));
  aFree(mi->pos, (mi->count + 1) * (Word)sizeof(Word));
  aFree(mi->jump, (mi->count + 1) * (Word)sizeof(Word));
  aFree(mi->stop, (mi->n + 1) * (Word)sizeof(Word));
  *mi = MentionIndex{};
}

namespace {

// The first entry of token's list at or after position `at`.
Word* firstFrom(const MentionIndex* mi, Word token, Word at) {
  Word* lo = mi->pos + mi->start[token];
  Word* hi = mi->pos + mi->fillEnd[token];
  while (lo < hi) {
    Word* mid = lo + (hi - lo) / 2;
    if (*mid < at)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

}  // namespace

namespace {

bool names(const MentionIndex* mi, Word e, Word token) {
  bool named = false;
  eachMention(mi->first + mi->pos[e], mi->end, [&](Word t) { named = named || t == token; });
  return named;
}

// The first entry from e on whose record still names token (its list's end
// if none); the stale entries passed jump straight there afterwards.
Word liveFrom(MentionIndex* mi, Word token, Word e) {
  Word end = mi->fillEnd[token], r = e;
  while (r < end) {
    if (mi->jump[r] != r) {
      r = mi->jump[r];
    } else if (!names(mi, r, token)) {
      mi->jump[r] = r + 1;
      r++;
    } else {
      break;
    }
  }
  for (Word x = e; x < r;) {
    Word next = mi->jump[x];
    mi->jump[x] = r;
    x = next;
  }
  return r;
}

}  // namespace

bool isDeadAfter(IrRecord* from, IrRecord* end, Word token) {
  for (IrRecord* p = from; p < end; p = stepOver(p, end)) {
    if (p->op != OP_CTL) {
      if (p->w2 == token || p->w3 == token || p->w4 == token) return false;
      if (p->w1 == token) return true;
      continue;
    }
    if (isJump(p)) return false;
    if (p->w2 == SUB_RET) return !keepFinalStores;
    // A function's return ends its locals; the caller may read any global.
    // A call of one may read any global, and none of the caller's locals.
    if (p->w2 == SUB_FRET) return p->w3 != token && isFunctionLocal(token);
    if (isScriptCallSub(p->w2) && !isFunctionLocal(token)) return false;
    if (p->w2 == SUB_FUNC) return false;
    if (!isCallSub(p->w2)) continue;
    Word n = 0;
    Word* args = callArgs(p, end, &n);
    if (!args) return false;
    for (Word i = 0; i < n; i++)
      if (args[i] == token) return false;
    if (p->w3 == token) return true;
  }
  return false;
}

bool mentionsDeadAfter(MentionIndex* mi, IrRecord* from, Word token) {
  if (!indexed(mi, token)) return isDeadAfter(from, mi->end, token);
  Word at = from - mi->first;
  Word e = liveFrom(mi, token, firstFrom(mi, token, at) - mi->pos);
  Word stop = at < mi->n ? mi->stop[at] : mi->n;
  if (e < mi->fillEnd[token] && mi->pos[e] < stop)
    return isDeadAfter(mi->first + mi->pos[e], mi->end, token);  // decided by that record
  if (stop >= mi->n) return false;
  return isDeadAfter(mi->first + stop, mi->end, token);  // decided by the stop
}

void mentionsMove(MentionIndex* mi, IrRecord* from, IrRecord* to, Word token) {
  if (!indexed(mi, token)) return;
  Word a = from - mi->first, b = to - mi->first;
  Word old = firstFrom(mi, token, a) - mi->pos;
  if (old == mi->fillEnd[token] || mi->pos[old] != a) return;
  Word e = firstFrom(mi, token, b + 1) - mi->pos;  // the first entry after b: old or stale
  mi->pos[e] = b;
  mi->jump[e] = e;
  if (e != old) mi->jump[old] = old + 1;  // the copy is a Nop now
  // A stale entry before e may jump past it: it jumps to e now.
  for (Word x = e; x > mi->start[token] && mi->jump[x - 1] != x - 1; x--) mi->jump[x - 1] = e;
}
