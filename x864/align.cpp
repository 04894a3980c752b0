// Loop head alignment, for lists with loop padding groups (records.h).
//
// Where a small loop starts within the processor's fetch blocks changes its
// speed by some ten percent, so each innermost loop's header is placed at a
// multiple of X864_LOOP_ALIGN bytes, or, when the tier says where the loop
// ends (x864LoopEnd) and it is no longer than a line of X864_LOOP_LINE
// bytes, with the least padding that keeps the loop within one line (none
// when it fits where it is). The tier leaves a group of empty padding
// records before each such header (x864LoopPadding); here, once the branch lengths are
// settled, each group gets the length that moves its header to the next
// multiple, made of instructions that only write the scratch accumulator
// (mov rax, rax and lea rax, [rax or rsp + displacement], of 3 to 8 bytes,
// 2 to 7 in 32-bit code). The padding runs once, when the loop is entered.
// Padding changes branch distances, so the conditional branches are
// measured again and the padding recomputed, a few rounds at most; the last
// step is always a relaxation, so the lengths the final pass relies on are
// consistent whether or not every header ended up aligned.
#include "codegen.h"

#include <string.h>

namespace {

enum { ALIGN_ROUNDS = 3 };

// One padding instruction: its length and how it is made.
struct Piece {
  int len64, len32;
  int code;   // XOP_LOAD (mov rax, rax) or XOP_LEA
  int base;   // the lea's base
  Word disp;  // the lea's displacement
};
const Piece PIECES[] = {
    {3, 2, XOP_LOAD, RAX, 0},     {4, 3, XOP_LEA, RAX, 0x7f},   {5, 4, XOP_LEA, RSP, 0x7f},
    {7, 6, XOP_LEA, RAX, 0x1000}, {8, 7, XOP_LEA, RSP, 0x1000},
};
const int PIECE_COUNT = (int)(sizeof PIECES / sizeof PIECES[0]);

int pieceLen(const Piece& p, bool x64) { return x64 ? p.len64 : p.len32; }

// Fills out[0..X864_PAD_RECORDS) with pieces (indices, -1 for none) summing
// to len; false when no such choice exists.
bool choosePieces(int len, bool x64, int* out, int slots) {
  if (len == 0) {
    for (int k = 0; k < slots; k++) out[k] = -1;
    return true;
  }
  if (slots == 0) return false;
  for (int p = PIECE_COUNT - 1; p >= 0; p--) {
    int n = pieceLen(PIECES[p], x64);
    if (n <= len && choosePieces(len - n, x64, out + 1, slots - 1)) {
      out[0] = p;
      return true;
    }
  }
  return false;
}

void setPiece(X864Insn* r, int piece, bool x64) {
  memset(r, 0, sizeof *r);
  r->reg = r->base = r->index = X86_NO_REG;
  if (piece < 0) {
    r->code = XOP_NOP;  // empty
    return;
  }
  const Piece& p = PIECES[piece];
  r->code = (uint8_t)p.code;
  r->reg = RAX;
  r->base = (uint8_t)p.base;
  if (p.code == XOP_LOAD) {
    r->mode = X864_MODE_REG;
  } else {
    r->mode = X864_MODE_BASE | X864_MODE_DISP;
    r->disp = p.disp;
  }
  r->minLen = r->maxLen = (uint8_t)pieceLen(p, x64);
}

Word padCount(const X864Context* c) { return c->pads.data ? c->pads.len / (Word)sizeof(Word) : 0; }

// The record after group g's loop, 0 when the tier did not say.
Word loopEnd(const X864Context* c, Word g) {
  Word n = c->padEnds.data ? c->padEnds.len / (Word)sizeof(Word) : 0;
  return g < n ? ((const Word*)c->padEnds.data)[g] : 0;
}

// The padding that a header at `start` needs: what aligns it, and when its
// loop of `size` bytes (0: not known) is no longer than a line but would
// cross one from there, what moves it to the start of the next line.
int wantedPadding(Word start, Word size) {
  int want = (int)((X864_LOOP_ALIGN - start % X864_LOOP_ALIGN) % X864_LOOP_ALIGN);
  Word off = (start + want) % X864_LOOP_LINE;
  if (size > 0 && size <= X864_LOOP_LINE && off + size > X864_LOOP_LINE)
    want += (int)(X864_LOOP_LINE - off);
  return want;
}

// Gives every padding group the length its header needs; true when any
// group changed.
bool pad(X864Context* c) {
  bool x64 = x864Modes[c->modeIndex].x64, changed = false;
  Word bytes;
  Word* at = x864RecordOffsets(c, &bytes);
  X864Insn* list = insnBegin(c);
  for (Word g = 0; g < padCount(c); g++) {
    Word first = ((const Word*)c->pads.data)[g];
    Word old = at[first + X864_PAD_RECORDS] - at[first];
    Word start = at[first];  // where the padding begins
    Word header = first + X864_PAD_RECORDS, end = loopEnd(c, g);
    int want = wantedPadding(start, end > header ? at[end] - at[header] : 0);
    int align = wantedPadding(start, 0);
    int pieces[X864_PAD_RECORDS];
    if (!choosePieces(want, x64, pieces, X864_PAD_RECORDS) &&
        !choosePieces(align, x64, pieces, X864_PAD_RECORDS) &&
        !choosePieces(align + X864_LOOP_ALIGN, x64, pieces, X864_PAD_RECORDS))
      continue;
    for (int k = 0; k < X864_PAD_RECORDS; k++) setPiece(&list[first + k], pieces[k], x64);
    Word now = 0;
    for (int k = 0; k < X864_PAD_RECORDS; k++) now += list[first + k].maxLen;
    if (now != old) changed = true;
  }
  aFree(at, bytes);
  return changed;
}

// Conditional branches are measured again by the next relaxation.
void unsettleBranches(X864Context* c) {
  for (X864Insn* r = insnBegin(c); r < insnEnd(c); r++) {
    if (r->code != XOP_JCC) continue;
    r->minLen = 0;
    r->maxLen = 255;
  }
}

}  // namespace

void x864AlignLoops(X864Context* c) {
  x864Relax(c);
  for (int round = 0; round < ALIGN_ROUNDS && padCount(c) > 0; round++) {
    if (!pad(c)) break;
    unsettleBranches(c);
    x864Relax(c);
  }
}
