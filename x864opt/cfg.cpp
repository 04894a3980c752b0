// The block graph: which blocks the entries reach (block 0 and each
// function's entry, whose dominator trees are apart), reverse postorder,
// dominators, and the natural loops with their nesting depth.
//
// Dominators are found by the iterative two-finger method over reverse
// postorder. An edge that goes back in that order to a block that dominates
// its source is a loop's back edge, and the loop is every block that reaches
// the edge's source without passing its header. A reachable block that
// falls off the end is left to the default tier.
#include <algorithm>

#include "lir.h"

namespace {

// Depth-first search from root block r; appends to postorder.
void searchFrom(Lir* f, int32_t r, Vec<int32_t>* post, Vec<int32_t>* next) {
  Vec<int32_t> stack;
  f->blocks[r].rpo = 0;  // seen; renumbered below
  stack.push(r);
  while (stack.size() > 0) {
    int32_t b = stack[stack.size() - 1];
    int32_t succ[2];
    int k = lirSuccessors(f, b, succ);
    if ((*next)[b] < k) {
      int32_t s = succ[(*next)[b]++];
      if (f->blocks[s].rpo < 0) {
        f->blocks[s].rpo = 0;
        stack.push(s);
      }
      continue;
    }
    post->push(b);
    stack.pop();
  }
}

// Depth-first search from the entries; fills postorder and the rpo numbers.
// The functions' entries come first and block 0 last, so that block 0 is
// first in reverse postorder and each function's entry comes before the
// blocks it reaches (no jump leads from one function's code to another's).
void numberBlocks(Lir* f, Vec<int32_t>* post) {
  int n = f->blocks.size();
  Vec<int32_t> next;
  next.resize(n, 0);
  for (int b = 0; b < n; b++) f->blocks[b].rpo = -1;
  for (int k = f->fnEntry.size() - 1; k >= 0; k--)
    if (f->fnEntry[k] != NO_BLOCK && f->blocks[f->fnEntry[k]].rpo < 0)
      searchFrom(f, f->fnEntry[k], post, &next);
  searchFrom(f, 0, post, &next);
  int count = post->size();
  for (int i = 0; i < count; i++) f->blocks[(*post)[i]].rpo = count - 1 - i;
}

int32_t intersect(Lir* f, int32_t a, int32_t b) {
  while (a != b) {
    while (f->blocks[a].rpo > f->blocks[b].rpo) a = f->blocks[a].idom;
    while (f->blocks[b].rpo > f->blocks[a].rpo) b = f->blocks[b].idom;
  }
  return a;
}

// Predecessors of every reachable block, from reachable blocks only, each
// list by falling reverse postorder: the dominator walk then meets a
// block's predecessors from the latest on, which keeps its finger walks
// short where many blocks of a long chain jump to one label.
void predecessors(Lir* f, const Vec<int32_t>& post, Vec<int32_t>* start, Vec<int32_t>* list) {
  Vec<int32_t> fill;
  auto edges = [&](auto emit) {
    for (int i = 0; i < post.size(); i++) {
      int32_t b = post[i], succ[2];
      for (int k = lirSuccessors(f, b, succ) - 1; k >= 0; k--) emit(succ[k], b);
    }
  };
  lirGroup(f->blocks.size(), edges, start, list, &fill);
}

void dominators(Lir* f, const Vec<int32_t>& post, const Vec<int32_t>& pstart,
                const Vec<int32_t>& plist) {
  for (int i = 0; i < post.size(); i++)
    f->blocks[post[i]].idom = lirIsEntry(f, post[i]) ? post[i] : -1;
  for (bool changed = true; changed;) {
    changed = false;
    for (int i = post.size() - 2; i >= 0; i--) {  // reverse postorder, block 0 left out
      int32_t b = post[i], idom = -1;
      if (f->blocks[b].idom == b) continue;  // a function's entry
      for (int k = pstart[b]; k < pstart[b + 1]; k++) {
        int32_t p = plist[k];
        if (f->blocks[p].idom < 0) continue;
        idom = idom < 0 ? p : intersect(f, p, idom);
      }
      if (idom != f->blocks[b].idom) {
        f->blocks[b].idom = idom;
        changed = true;
      }
    }
  }
}

// The loop of header h, made on first use; headerLoop maps headers to loops.
int32_t loopOf(Lir* f, int32_t h, Vec<int32_t>* headerLoop) {
  if ((*headerLoop)[h] != NO_LOOP) return (*headerLoop)[h];
  LLoop l = {};
  l.header = h;
  l.parent = NO_LOOP;
  int32_t id = f->loops.push(std::move(l));
  f->loops[id].blocks.push(h);
  (*headerLoop)[h] = id;
  return id;
}

// Adds to loop l every block that reaches `from` without passing the
// header. mark[b] == l says b is in l already; marks of other loops are
// simply overwritten.
void collectBody(Lir* f, int32_t l, int32_t from, const Vec<int32_t>& pstart,
                 const Vec<int32_t>& plist, Vec<int32_t>* mark) {
  LLoop& loop = f->loops[l];
  for (int i = 0; i < loop.blocks.size(); i++) (*mark)[loop.blocks[i]] = l;
  Vec<int32_t> work;
  if ((*mark)[from] != l) {
    (*mark)[from] = l;
    f->loops[l].blocks.push(from);
    work.push(from);
  }
  while (work.size() > 0) {
    int32_t b = work.pop();
    for (int k = pstart[b]; k < pstart[b + 1]; k++) {
      int32_t p = plist[k];
      if ((*mark)[p] == l) continue;
      (*mark)[p] = l;
      f->loops[l].blocks.push(p);
      work.push(p);
    }
  }
}

// Finds the natural loops. An edge back in reverse postorder to a block
// that does not dominate its source (irreducible flow, which goto and the
// peeled first round of an unrolled loop with continue can make) forms no
// loop: its blocks only miss the loop optimizations and the loop weight.
void findLoops(Lir* f, const Vec<int32_t>& pstart, const Vec<int32_t>& plist) {
  int n = f->blocks.size();
  Vec<int32_t> mark, headerLoop;
  mark.resize(n, NO_LOOP);
  headerLoop.resize(n, NO_LOOP);
  for (int b = 0; b < n; b++) {
    if (!blockReachable(f, b)) continue;
    int32_t succ[2];
    for (int k = lirSuccessors(f, b, succ) - 1; k >= 0; k--) {
      int32_t h = succ[k];
      if (f->blocks[h].rpo > f->blocks[b].rpo || !lirDominates(f, h, b)) continue;
      collectBody(f, loopOf(f, h, &headerLoop), b, pstart, plist, &mark);
    }
  }
}

// Natural loops of a reducible graph nest or are disjoint, and an inner loop
// is smaller than every loop around it: taken from the largest down, each
// loop's parent is the innermost loop seen so far at its header.
void nestLoops(Lir* f) {
  int count = f->loops.size();
  Vec<int32_t> order;
  order.resize(count, 0);
  for (int l = 0; l < count; l++) order[l] = l;
  std::sort(order.data(), order.data() + count, [f](int32_t x, int32_t y) {
    int a = f->loops[x].blocks.size(), b = f->loops[y].blocks.size();
    return a != b ? a > b : x < y;
  });
  for (int b = 0; b < f->blocks.size(); b++) {
    f->blocks[b].loop = NO_LOOP;
    f->blocks[b].depth = 0;
  }
  for (int k = 0; k < count; k++) {
    LLoop& loop = f->loops[order[k]];
    loop.parent = f->blocks[loop.header].loop;
    loop.depth = loop.parent == NO_LOOP ? 1 : f->loops[loop.parent].depth + 1;
    for (int i = 0; i < loop.blocks.size(); i++) {
      f->blocks[loop.blocks[i]].loop = order[k];
      f->blocks[loop.blocks[i]].depth = loop.depth;
    }
  }
}

}  // namespace

bool lirDominates(const Lir* f, int32_t a, int32_t b) {
  while (b != a && f->blocks[b].idom != b) b = f->blocks[b].idom;
  return b == a;
}

bool lirAnalyzeCfg(Lir* f) {
  Vec<int32_t> post;
  Vec<int32_t>& pstart = f->predStart;
  Vec<int32_t>& plist = f->preds;
  numberBlocks(f, &post);
  bool ok = true;
  for (int b = 0; b < f->blocks.size() && ok; b++)
    if (blockReachable(f, b) && lirFallsOff(f, b)) ok = false;
  if (ok) {
    predecessors(f, post, &pstart, &plist);
    dominators(f, post, pstart, plist);
    f->loops.clear();
    findLoops(f, pstart, plist);
    nestLoops(f);
  }
  return ok;
}
