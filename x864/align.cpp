// Loop head alignment, for lists with loop padding groups (records.h).
//
// Where a small loop starts within the processor's fetch blocks changes its
// speed by some ten percent, so each innermost loop's header is placed at a
// multiple of X864_LOOP_ALIGN bytes, or, when the tier says where the loop
// ends (x864LoopEnd) and it is no longer than a line of X864_LOOP_LINE
// bytes, at such a multiple that keeps the loop within one line, with the
// least padding that does it.
//
// The padding is never run. The tier puts a group's fill where the code
// before does not go on into it (after a jump or a return, in a spot the
// tier left since the last loop), or else right before the header behind a
// jump to the header, which the loop's entry takes instead of running
// through the fill; the jump is made only when the fill has bytes. Once
// the branch lengths are settled, each group gets the length that moves
// its header where it belongs. Padding changes branch distances, so the
// branches are measured again and the padding recomputed, a few rounds at
// most; the last step is always a relaxation, so the lengths the final pass
// relies on are consistent whether or not every header ended up aligned.
#include "codegen.h"

#include <string.h>

namespace {

enum {
  ALIGN_ROUNDS = 3,
  SHORT_JUMP = 2,  // jmp rel8: the jump over a fill reaches past it
};

Word padCount(const X864Context* c) {
  return c->pads.data ? c->pads.len / (Word)sizeof(X864PadGroup) : 0;
}

X864PadGroup* groups(X864Context* c) { return (X864PadGroup*)c->pads.data; }

// The least gap, 0 or at least `least` bytes, that moves a header from
// `start` to a multiple of X864_LOOP_ALIGN from which a loop of `size`
// bytes (0: not known), when it is no longer than a line, stays within one.
Word gapFor(Word start, Word size, Word least) {
  for (Word gap = (X864_LOOP_ALIGN - start % X864_LOOP_ALIGN) % X864_LOOP_ALIGN;;
       gap += X864_LOOP_ALIGN) {
    Word off = (start + gap) % X864_LOOP_LINE;
    bool fits = size == 0 || size > X864_LOOP_LINE || off + size <= X864_LOOP_LINE;
    if (fits && (gap == 0 || gap >= least)) return gap;
  }
}

// An empty record of the group, keeping its statement for the stop map.
void clear(X864Insn* r) {
  int32_t src = r->src;
  memset(r, 0, sizeof *r);
  r->reg = r->base = r->index = X86_NO_REG;
  r->src = src;
}

void setFill(X864Insn* r, Word len) {
  clear(r);
  r->code = (uint8_t)(len > 0 ? XOP_FILL : XOP_NOP);
  r->minLen = r->maxLen = (uint8_t)len;
}

// The group's jump to its header's label, or an empty record; a new jump
// is measured by the next relaxation.
void setJump(X864Insn* r, bool wanted, Word label) {
  if (wanted == (r->code == XOP_CALLJMP)) return;
  clear(r);
  r->code = XOP_NOP;
  if (!wanted) return;
  r->code = XOP_CALLJMP;
  r->ext = EXT_JMP_NEAREST;
  r->targetKind = KIND_LABEL;
  r->target = label;
  r->maxLen = 255;
}

// Gives every padding group the length its header needs; true when any
// group changed. Each group counts with what the groups before it moved the
// code by in this round.
bool pad(X864Context* c) {
  bool changed = false;
  Word bytes, moved = 0;
  Word* at = x864RecordOffsets(c, &bytes);
  X864Insn* list = insnBegin(c);
  for (Word k = 0; k < padCount(c); k++) {
    const X864PadGroup& g = groups(c)[k];
    Word jump = g.jump >= 0 ? list[g.jump].maxLen : 0, old = jump + list[g.fill].maxLen;
    Word start = at[g.header] + moved - old;  // where the header is without the group
    Word size = g.end > g.header ? at[g.end] - at[g.header] : 0;
    Word gap = gapFor(start, size, g.jump >= 0 ? SHORT_JUMP + 1 : 1);
    if (g.jump >= 0) {
      setJump(&list[g.jump], gap > 0, g.label);
      setFill(&list[g.fill], gap > 0 ? gap - SHORT_JUMP : 0);
    } else {
      setFill(&list[g.fill], gap);
    }
    if (gap != old) changed = true;
    moved += gap - old;
  }
  aFree(at, bytes);
  return changed;
}

bool isNearestJump(const X864Insn* r) {
  return r->code == XOP_CALLJMP && r->ext == EXT_JMP_NEAREST && r->targetKind == KIND_LABEL;
}

// The first record at label `label` that has bytes or may get them, null
// when the label has no marker.
const X864Insn* codeAt(X864Context* c, Word label) {
  if (label < 0 || label >= varCount()) return nullptr;
  Word at = c->vars[label].labelAt;
  if (at < 0 || at >= insnCount(c)) return nullptr;
  const X864Insn* list = insnBegin(c);
  if (list[at].code != XOP_LABEL || list[at].target != label) return nullptr;
  for (Word i = at; i < insnCount(c); i++) {
    int code = list[i].code;
    bool empty = code == XOP_LABEL || code == XOP_NOP || code == XOP_DEAD ||
                 (code == XOP_FILL && list[i].maxLen == 0);
    if (!empty) return &list[i];
  }
  return nullptr;
}

// Branches that take their shortest form are measured again by the next
// relaxation.
void unsettleBranches(X864Context* c) {
  for (X864Insn* r = insnBegin(c); r < insnEnd(c); r++) {
    if (r->code != XOP_JCC && !(r->code == XOP_CALLJMP && r->ext == EXT_JMP_NEAREST)) continue;
    r->minLen = 0;
    r->maxLen = 255;
  }
}

}  // namespace

void x864ThreadJumps(X864Context* c) {
  enum { HOPS = 4 };  // a ring of jumps ends the walk as well
  for (X864Insn* r = insnBegin(c); r < insnEnd(c); r++) {
    if (r->targetKind != KIND_LABEL || !(r->code == XOP_JCC || isNearestJump(r))) continue;
    for (int hop = 0; hop < HOPS; hop++) {
      const X864Insn* q = codeAt(c, r->target);
      if (!q || q == r || !isNearestJump(q) || q->target == r->target) break;
      r->target = q->target;
    }
  }
}

void x864AlignLoops(X864Context* c) {
  x864Relax(c);
  for (int round = 0; round < ALIGN_ROUNDS && padCount(c) > 0; round++) {
    if (!pad(c)) break;
    x864ThreadJumps(c);
    unsettleBranches(c);
    x864Relax(c);
  }
}
