// Optimizer: rewrites the finished intermediate code of one compilation in
// place (folding, propagation, branch folding, jump threading, dead code,
// dead stores, copy coalescing). Records are never inserted, moved or
// removed; the only thing that grows is the VarInfo table (new constants).
// The exception is inlining under optlevel 2 (inline.cpp), which builds the
// records anew once, between two runs of the optimizer.
#pragma once
#include "../compiler/compiler.h"

// Returns the number of counted changes over the pre-pass and at most `limit`
// iterations.
Word optimizeIr(IrRecord* first, IrRecord* end, int limit);

// What the dead-store steps may remove. Inactive (the default) they remove
// every dead store. Active, while the code that inlining changed is
// optimized again (inline.cpp), only a store that cannot fault (no
// division, element read or call other than a pure one) into a token that
// no one sees after the run: a function's local, the call depth, a token
// from hiddenFrom on (the inlined copies' cells) or a compiler temporary
// that the text does not name (bit i of namedTemps for _ti).
struct StoreBound {
  bool active;
  Word hiddenFrom;
  unsigned namedTemps;
};
extern StoreBound storeBound;
// Whether record p's store into `token` may be removed once it is dead;
// storeIntoMayGo asks the token alone (the merge of a store with the copy
// after it drops the store into its own destination, not the record).
bool storeMayGo(const IrRecord* p, Word token);
bool storeIntoMayGo(Word token);

// Optimizes the code of the latest compilation as optimizeIr does and,
// when the text defines functions, inlines the calls of the small ones and
// optimizes the result again (inline.cpp); the counted changes of both.
Word optimizeWithInlining(int limit);

// Turns each function's self-calls in returns of the form "return E +
// f(args);", "return f(args) + E;" and "return f(args);" into a loop with
// an accumulator (recur.cpp), on the code the first optimizer pass left;
// the number of functions changed.
Word recursionToLoops();

// Makes Nops of the depth count "-= 1" after a call and the next call's
// count and check when nothing between them can see the depth
// (depthpairs.cpp); the number of pairs.
Word cancelDepthPairs(IrRecord* first, IrRecord* end);

// Every constant the optimizer knows: one per VarInfo row with the constant
// descriptor. The rows below `base` (varInfoTokenRows: the literals of the
// token table, the same rows in every compilation) are answered by a table
// the session keeps and extends by the tokens interned since the last
// compilation, so that building costs nothing for rows seen before; pairs
// hold the (TokenCode, value) of the constant rows from base on, in
// ascending TokenCode order, and grow when folding needs a new constant.
struct ConstTable {
  GrowBuf pairs;  // (token, value), ascending tokens
  GrowBuf index;  // open-addressed slots: 1 + the first pair of a value, 0 free
  Word base;
};

// Fills the table from the current VarInfo rows.
void constTableBuild(ConstTable* ct);
void constTableFree(ConstTable* ct);
// The value of constant `token` (a row with the constant descriptor).
bool constTableLookup(const ConstTable* ct, Word token, Word* value);
// The TokenCode of the first constant with this value. A value not yet in
// the table gets a new VarInfo row (the table's previous length is its
// TokenCode), which may move varBuf.data: callers re-derive VarInfo
// pointers after calling this.
TokenCode constIndex(ConstTable* ct, Word value);

// One forward pass of constant folding and propagation over [first, end);
// returns the number of counted changes.
Word foldPass(IrRecord* first, IrRecord* end, ConstTable* ct);

// True when the value `token` holds at `from` can never be read (mentions.cpp): scanning
// forward, it is overwritten (or its temporary ends) or the program returns
// before any read, jump or the end of the code. With keepFinalStores, a
// value is read after the return (by the next run); the compiler's own
// temporaries have ended before it (Void).
bool isDeadAfter(IrRecord* from, IrRecord* end, Word token);
