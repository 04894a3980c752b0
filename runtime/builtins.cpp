// Console, time, math, random and array built-ins (the table of every
// built-in is table.cpp).
//
// Every built-in has the same six-word signature so that the interpreter,
// native code and the optimizer's compile-time evaluation can call any of
// them alike; each reads only the arguments it takes. Several take 32-bit
// parameters and so use only the low 32 bits of a word in runner64.
//
// Arrays carry their element count in the word in front of the elements, so
// that copyWords, which fills an array from its initialiser list, never
// writes past the declared size.
#include <math.h>
#include <stdio.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "runtime.h"

uint32_t randomState;
int32_t runStartTicks;

// ---- Console and time -----------------------------------------------------

namespace {
// A write that failed has lost output: the process ends at once with the
// message (aFlushOutput), rather than a script printing on into nothing.
// Reading the flag costs nothing beside the write itself.
void consoleWritten() {
  if (ferror(stdout)) aFlushOutput();
}
}  // namespace

Word print(Word v, Word, Word, Word, Word, Word) {
  printf("%lld\n", (long long)v);
  consoleWritten();
  return 0;
}

// The length is measured under a read guard before anything is written, so
// a value that is no string is a run-time error, not a fault inside stdio.
Word prints(Word s, Word, Word, Word, Word, Word) {
  size_t n;
  if (!aStringLength((const char*)s, SIZE_MAX, &n)) {
    aRuntimeError("invalid memory access");
    return 0;
  }
  fwrite((const char*)s, 1, n, stdout);
  putchar('\n');
  consoleWritten();
  return 0;
}

// The difference is taken in 32 bits, like the clock readings themselves.
Word printTime(Word, Word, Word, Word, Word, Word) {
  int32_t ms = (int32_t)((uint32_t)aClockMs() - (uint32_t)runStartTicks);
  printf("time: %.3f[sec]\n", ms / 1000.0);
  consoleWritten();
  return 0;
}

Word aTicks(Word, Word, Word, Word, Word, Word) {
  return (Word)(int32_t)((uint32_t)aClockMs() - (uint32_t)runStartTicks);
}

int32_t aClockMs() {
  static bool started;
  static struct timespec start;
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  if (!started) {
    start = now;
    started = true;
  }
  int64_t ms =
      (int64_t)(now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
  return (int32_t)(uint32_t)ms;
}

// ---- Math and random ------------------------------------------------------

// (r << 16) | (g << 8) | b on the low 32 bits, unmasked; widened with sign.
Word aRgb8(Word r, Word g, Word b, Word, Word, Word) {
  uint32_t c = ((uint32_t)r << 16) | ((uint32_t)g << 8) | (uint32_t)b;
  return (Word)(int32_t)c;
}

Word aSeed(Word seed, Word, Word, Word, Word, Word) {
  randomState = (uint32_t)(uintptr_t)seed;
  return 0;
}

// 32-bit xorshift (13, 17, 5). runner64 returns 0..4294967295; runner32 the
// same bits in its signed word.
Word aXorShift32(Word, Word, Word, Word, Word, Word) {
  uint32_t s = randomState;
  s ^= s << 13;
  s ^= s >> 17;
  s ^= s << 5;
  randomState = s;
  return (Word)(uintptr_t)s;
}

namespace {

// 2 pi / 65536: one unit of angle in radians.
const double ANGLE_UNIT = 9.587379924285257e-05;

}  // namespace

// Angles in 1/65536 of a turn, results in 16.16 fixed point, truncated.
Word ff16sin(Word a, Word, Word, Word, Word, Word) {
  return (Word)(sin((double)a * ANGLE_UNIT) * 65536.0);
}

Word ff16cos(Word a, Word, Word, Word, Word, Word) {
  return (Word)(cos((double)a * ANGLE_UNIT) * 65536.0);
}

// ---- Arrays ---------------------------------------------------------------

namespace {
// Every array block ever made by allocArray, newest first, linked through its first word.
// Arrays live until the process ends, also when a re-run declaration has
// replaced the script's pointer; the chain keeps them owned, not lost.
Word* arrayChain;
}  // namespace

namespace {
// count zeroed words behind `header` words (the chain link, what the
// caller keeps there) and a word holding count; null after the run-time
// error for a negative count or a lack of memory.
// The size is the whole word: a count past the address space's reach is
// out of memory, never a smaller array.
Word* newArrayBlock(Word n, int header) {
  if (n < 0) {
    aRuntimeError("allocArray: negative array size %lld", (long long)n);
    return nullptr;
  }
  size_t words = (size_t)n + (size_t)header + 1;
  Word* block = words < SIZE_MAX / sizeof(Word) ? (Word*)calloc(words, sizeof(Word)) : nullptr;
  if (!block) {
    aRuntimeError("allocArray: out of memory for %lld elements", (long long)n);
    return nullptr;
  }
  block[header] = n;
  return block;
}
}  // namespace

// The block is never released. After a run-time error it returns only to
// native code, which stops before it uses the result.
Word allocArray(Word n, Word, Word, Word, Word, Word) {
  Word* block = newArrayBlock(n, 1);
  if (!block) return 0;
  block[0] = (Word)arrayChain;
  arrayChain = block;
  return (Word)(block + 2);
}

namespace {
// Arrays local to a call, newest first, linked through their first word;
// the second word is the depth of the call that made it.
Word* frameChain;
}  // namespace

// A local array's block carries its call's depth in front of the count, so
// that the call's return (or any shallower one after an abandoned run)
// frees it.
Word aFrameArray(Word n, Word depth, Word, Word, Word, Word) {
  Word* block = newArrayBlock(n, 2);
  if (!block) return 0;
  block[0] = (Word)frameChain;
  block[1] = depth;
  frameChain = block;
  return (Word)(block + 3);
}

Word aFrameRelease(Word depth, Word, Word, Word, Word, Word) {
  while (frameChain && frameChain[1] >= depth) {
    Word* next = (Word*)frameChain[0];
    free(frameChain);
    frameChain = next;
  }
  return 0;
}

Word aCallDepthError(Word, Word, Word, Word, Word, Word) {
  aRuntimeError("call depth exceeded");
  return 0;
}

Word aEndRun(Word, Word, Word, Word, Word, Word) {
  aRunEnd();
  return 0;
}

void arraysRelease() {
  aFrameRelease(INTPTR_MIN, 0, 0, 0, 0, 0);
  while (arrayChain) {
    Word* next = (Word*)arrayChain[0];
    free(arrayChain);
    arrayChain = next;
  }
}

// Copies count words from src to the array dst, at most as many as it holds.
// A pointer that is no array faults like any bad access of a run.
Word copyWords(Word dst, Word src, Word count, Word, Word, Word) {
  if (count <= 0) return 0;
  Word size = ((Word*)dst)[-1];
  if (count > size) count = size;
  memmove((void*)dst, (const void*)src, (size_t)count * sizeof(Word));
  return 0;
}
