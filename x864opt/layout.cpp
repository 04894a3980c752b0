// Block chains: the layout that the allocator numbers and the emitter
// follows, with fewer jumps.
//
// The emitter makes a jump wherever a block's code goes on to a block that
// is not the next one. Blocks that nothing falls into (reached only by
// branches and jumps, as the loop that a recursion became is, behind its
// entry's jump) can sit anywhere, so each one goes right after the block
// that jumps to it, and the blocks that fall on from there follow it: the
// jump goes away, and no other block loses the block it falls into. A
// block is followed by the block it falls into only when no other block
// falls there too, so the blocks that fall on keep their order. The main
// code, each function's code and the main code's end stay where
// lirPlaceFunctions put them; each code's first block stays first.
#include "lir.h"

namespace {

// The block that b's code goes on to when no branch is taken, NO_BLOCK for
// none; *jumps says whether it gets there by a jump.
int32_t onward(const Lir* f, int32_t b, bool* jumps) {
  const LBlock& blk = f->blocks[b];
  *jumps = false;
  if (blk.tail == NO_INSN) return blk.fall;
  const LInsn& t = f->insns[blk.tail];
  int shape = lirRow(t).shape;
  if (shape == SH_JMP) {
    *jumps = true;
    return t.target;
  }
  return hasFlag(t, L_TERM) && shape != SH_BRANCH ? NO_BLOCK : blk.fall;
}

bool endsProgram(const Lir* f, int32_t b) {
  int32_t t = f->blocks[b].tail;
  return t != NO_INSN && f->insns[t].op == L_RET;
}

// Which part of the layout b belongs to: the main code (-1), function fn,
// or the main code's end (-3).
int part(const Lir* f, int32_t b) {
  if (endsProgram(f, b)) return -3;
  return hasFunctions(f) ? f->blockFn[b] : -1;
}

// How many reachable blocks fall into each block.
void countFallsIn(const Lir* f, Vec<int32_t>* in) {
  in->resize(f->blocks.size(), 0);
  for (int32_t b = 0; b < f->blocks.size(); b++) {
    bool jumps;
    int32_t n = blockReachable(f, b) ? onward(f, b, &jumps) : NO_BLOCK;
    if (n != NO_BLOCK && !jumps) (*in)[n]++;
  }
}

// The block to place after b in its chain, NO_BLOCK to end the chain.
int32_t follower(const Lir* f, int32_t b, const Vec<int32_t>& fallsIn, const Vec<uint8_t>& placed) {
  bool jumps;
  int32_t n = onward(f, b, &jumps);
  if (n == NO_BLOCK || placed[n] || !blockReachable(f, n) || lirIsEntry(f, n)) return NO_BLOCK;
  if (part(f, n) != part(f, b) || fallsIn[n] != (jumps ? 0 : 1)) return NO_BLOCK;
  return n;
}

}  // namespace

void lirChainLayout(Lir* f) {
  Vec<int32_t> fallsIn, order;
  countFallsIn(f, &fallsIn);
  Vec<uint8_t> placed;
  placed.resize(f->blocks.size(), 0);
  for (int k = 0; k < f->layout.size(); k++) {
    int32_t b = f->layout[k];
    if (!blockReachable(f, b)) {
      if (!placed[b]) order.push(b);
      placed[b] = 1;
      continue;
    }
    for (; b != NO_BLOCK && !placed[b]; b = follower(f, b, fallsIn, placed)) {
      placed[b] = 1;
      order.push(b);
    }
  }
  for (int k = 0; k < order.size(); k++) f->layout[k] = order[k];
}
