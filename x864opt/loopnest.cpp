// The loop tree numbered, so that the loop passes can ask about a loop
// without walking its blocks: in a deep nest every loop holds the loops
// inside it, and a walk of every loop's blocks costs the square of the depth.
//
// The loops are numbered in preorder of the tree (parents before their
// children), so the loops inside loop l are those numbered pre[l] to
// last[l]. A block lies in l when the number of its innermost loop does. The
// definitions in loops are kept as sorted keys (value, number of the block's
// innermost loop), so "is v written in l" is one binary search. Each
// loop also lists its own blocks (those whose innermost loop it is) and the
// loops directly inside it.
//
// The nest is built into arrays the process keeps (the passes that ask run
// one after the other), so that a small program at the prompt pays for the
// numbering and not for a dozen allocations each time.
#include <algorithm>

#include "lir.h"

namespace {

LoopNest processNest;
Vec<int32_t> scratch;  // counters while filling the lists

// Fills childStart/child from the loops' parents, in loop order.
void listChildren(const Lir* f, LoopNest* n) {
  int count = f->loops.size();
  auto parents = [&](auto emit) {
    for (int l = 0; l < count; l++) emit(f->loops[l].parent + 1, l);  // roots under -1
  };
  lirGroup(count + 1, parents, &n->childStart, &n->child, &scratch);
}

// Preorder numbers by an explicit stack (a nest may be as deep as blocks go).
void numberLoops(const Lir* f, LoopNest* n) {
  int count = f->loops.size();
  n->pre.resize(count, 0);
  n->last.resize(count, 0);
  Vec<int32_t>& stack = scratch;
  stack.clear();
  int32_t next = 0;
  for (int k = n->childStart[0]; k < n->childStart[1]; k++) stack.push(n->child[k]);
  while (stack.size() > 0) {
    int32_t l = stack[stack.size() - 1];
    stack.g.len -= (Word)sizeof(int32_t);
    n->pre[l] = next++;
    for (int k = n->childStart[l + 2] - 1; k >= n->childStart[l + 1]; k--) stack.push(n->child[k]);
  }
  // A loop's subtree ends where the next loop outside it begins: the last
  // number is the largest among its own and its children's.
  Vec<int32_t>& byPre = scratch;
  byPre.resize(count, 0);
  for (int l = 0; l < count; l++) byPre[n->pre[l]] = l;
  for (int k = count - 1; k >= 0; k--) {
    int32_t l = byPre[k];
    n->last[l] = n->pre[l];
    for (int c = n->childStart[l + 2] - 1; c >= n->childStart[l + 1]; c--)
      n->last[l] = std::max(n->last[l], n->last[n->child[c]]);
  }
}

// Calls fn(block) for every block inside some loop, in block order.
template <typename F>
void eachLoopBlock(const Lir* f, F fn) {
  for (int b = 0; b < f->blocks.size(); b++)
    if (f->blocks[b].loop != NO_LOOP) fn(b);
}

void listOwnBlocks(const Lir* f, LoopNest* n) {
  auto blocks = [&](auto emit) { eachLoopBlock(f, [&](int b) { emit(f->blocks[b].loop, b); }); };
  lirGroup(f->loops.size(), blocks, &n->ownStart, &n->own, &scratch);
}

// Calls fn(value, loop number) for every definition inside a loop.
template <typename F>
void eachLoopDef(const Lir* f, const LoopNest* n, F fn) {
  eachLoopBlock(f, [&](int b) {
    int32_t at = n->pre[f->blocks[b].loop];
    for (int32_t i = f->blocks[b].head; i != NO_INSN; i = f->insns[i].next)
      if (isVreg(f->insns[i].d)) fn(f->insns[i].d, at);
  });
}

// A definition's key: the value in the high half, its loop's number in the
// low half, so that one sorted array holds every value's numbers in order.
int64_t defKey(int32_t v, int32_t at) { return (int64_t)v << 32 | (uint32_t)at; }

void listDefs(const Lir* f, LoopNest* n) {
  n->vregs = f->vregs.size();
  n->defs.clear();
  eachLoopDef(f, n, [&](int32_t v, int32_t at) { n->defs.push(defKey(v, at)); });
  std::sort(n->defs.data(), n->defs.data() + n->defs.size());
}

}  // namespace

const LoopNest& lirNestBuild(const Lir* f) {
  LoopNest* n = &processNest;
  listChildren(f, n);
  numberLoops(f, n);
  listOwnBlocks(f, n);
  listDefs(f, n);
  return *n;
}

int32_t lirNestDefs(const LoopNest& n, int32_t l, int32_t v) {
  if (v < 0 || v >= n.vregs) return 0;
  const int64_t* from = n.defs.data();
  const int64_t* to = from + n.defs.size();
  const int64_t* lo = std::lower_bound(from, to, defKey(v, n.pre[l]));
  return (int32_t)(std::upper_bound(lo, to, defKey(v, n.last[l])) - lo);
}

bool lirNestWrites(const LoopNest& n, int32_t l, int32_t v) { return lirNestDefs(n, l, v) > 0; }
