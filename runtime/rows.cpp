// Arrays of rows ("int a[R][C];") and the status of the main code's return.
//
// An array of rows is an array of R words, each the address of a row of C
// words; with more sizes each row is such an array again, so that a[i][j]
// is an index of an index as C reads it. Every array in it is made by the
// allocator of plain arrays (allocArray, or aFrameArray for a call's own),
// so its count word, its zeroed words, its size checks, its messages and
// its lifetime (the process's, or the call's) are theirs: a call's return
// frees every row with the rest of the call's arrays. The total is checked
// first, so that a product of sizes that no memory can hold stops the run
// at once ("out of memory") rather than after a long walk of allocations.
#include <stdint.h>

#include "runtime.h"

int runReturnStatus;

namespace {

enum { MAX_SIZES = 4 };

// The allocator of one array of n words (the call's depth for a local one).
typedef Word (*ArrayMaker)(Word n, Word depth);

Word globalArray(Word n, Word) { return allocArray(n, 0, 0, 0, 0, 0); }
Word frameArray(Word n, Word depth) { return aFrameArray(n, depth, 0, 0, 0, 0); }

// The words the whole array takes, each array's three header words
// included; -1 when that passes what any memory could hold (no size is
// negative here).
Word totalWords(const Word* sizes, int count) {
  const Word limit = (Word)(SIZE_MAX / sizeof(Word) / 2);
  Word arrays = 1, total = 0;
  for (int i = 0; i < count; i++) {
    if (arrays > (limit - total) / (sizes[i] + 3)) return -1;
    total += arrays * (sizes[i] + 3);
    arrays *= sizes[i];
  }
  return total;
}

// The array of level `level` and, below it, its rows; 0 after a run-time
// error (the allocator's), which native code sees at once.
Word makeLevel(ArrayMaker make, const Word* sizes, int count, int level, Word depth) {
  Word array = make(sizes[level], depth);
  if (array == 0 || level + 1 == count) return array;
  Word* words = (Word*)array;
  for (Word i = 0; i < sizes[level]; i++) {
    words[i] = makeLevel(make, sizes, count, level + 1, depth);
    if (words[i] == 0) return 0;
  }
  return array;
}

// The product of the sizes, INTPTR_MAX when it does not fit a word; at
// least a count that no array of words can have, so that the allocator
// refuses it.
Word elements(const Word* sizes, int count) {
  const Word unreachable = (Word)(SIZE_MAX / sizeof(Word));
  Word product = 1;
  for (int i = 0; i < count; i++) {
    if (sizes[i] != 0 && product > INTPTR_MAX / sizes[i]) return INTPTR_MAX;
    product *= sizes[i];
  }
  return product > unreachable ? product : unreachable;
}

// A negative size is the allocator's error, and so is a total beyond reach
// (its "out of memory" for that many elements); else the array of rows.
Word makeRows(ArrayMaker make, Word count, const Word* sizes, Word depth) {
  if (count < 1 || count > MAX_SIZES) return 0;  // the compiler passes 2 to 4
  for (int i = 0; i < count; i++)
    if (sizes[i] < 0) return make(sizes[i], depth);
  if (totalWords(sizes, (int)count) < 0) return make(elements(sizes, (int)count), depth);
  return makeLevel(make, sizes, (int)count, 0, depth);
}

}  // namespace

Word aRowsArray(Word count, Word d0, Word d1, Word d2, Word d3, Word) {
  const Word sizes[MAX_SIZES] = {d0, d1, d2, d3};
  return makeRows(globalArray, count, sizes, 0);
}

Word aFrameRows(Word count, Word d0, Word d1, Word d2, Word d3, Word depth) {
  const Word sizes[MAX_SIZES] = {d0, d1, d2, d3};
  return makeRows(frameArray, count, sizes, depth);
}

Word aRunStatus(Word value, Word, Word, Word, Word, Word) {
  runReturnStatus = (int)(value & 255);
  return 0;
}
