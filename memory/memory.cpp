// Size-class allocator, growable buffers and the process exit path.
//
// Requests are rounded up to one of 104 class sizes (four per doubling above
// 64 bytes), so at most a quarter of a block is slack. Each class keeps a
// singly linked free list threaded through the free blocks themselves; an
// empty list is refilled by carving one system allocation into `count`
// blocks, pushed so that the list runs in address order. Nothing is ever
// returned to the system heap. The size-to-class mapping is closed-form
// (a bit length by smearing and population count) behind a two-entry cache
// that catches the usual pattern of alternating between two request sizes.
//
// aExit is the single place where the process ends on a user or fatal error,
// so that a harness can divert every such end through aExitHook. This layer
// depends on nothing of the program's: what a fatal error must do elsewhere
// before the process ends (the window's wait) comes in through aFatalHook.
#include "memory.h"

#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

Word classSize[A_MALLOC_CLASSES];
AMallocFast0 sizeClasses[A_MALLOC_CLASSES];
void* (*aSystemMalloc)(size_t bytes) = malloc;
void (*aExitHook)(int status) = nullptr;
void (*aFatalHook)() = nullptr;
AMallocIndexPair aMallocCacheA = {0, 0};
AMallocIndexPair aMallocCacheB = {0, 0};

namespace {

const Word MAX_CLASS_SIZE = (Word)1 << 30;

// All bits up to and including the highest set bit of x become ones.
uintptr_t smear(uintptr_t x) {
  x |= x >> 1;
  x |= x >> 2;
  x |= x >> 4;
  x |= x >> 8;
  x |= x >> 16;
#if UINTPTR_MAX > 0xffffffffu
  x |= x >> 32;
#endif
  return x;
}

// Parallel population count over the whole word.
int popcount(uintptr_t x) {
  const uintptr_t m1 = (uintptr_t)0x5555555555555555ull;
  const uintptr_t m2 = (uintptr_t)0x3333333333333333ull;
  const uintptr_t m4 = (uintptr_t)0x0f0f0f0f0f0f0f0full;
  const uintptr_t h01 = (uintptr_t)0x0101010101010101ull;
  x -= (x >> 1) & m1;
  x = (x & m2) + ((x >> 2) & m2);
  x = (x + (x >> 4)) & m4;
  return (int)((x * h01) >> (8 * (sizeof(uintptr_t) - 1)));
}

// Number of significant bits of a non-negative x (0 for 0), without loops.
int bitlen(Word x) { return popcount(smear((uintptr_t)x)); }

}  // namespace

// Classes 0-7 are 8..64; each later group of four adds quarters of the
// entry before the group, reaching 2^30 at entry 103.
void aMallocInit() {
  for (int i = 0; i < 8; i++) classSize[i] = 8 * (i + 1);
  for (int i = 8; i < A_MALLOC_CLASSES; i += 4) {
    Word a = classSize[i - 1];
    for (int k = 0; k < 4; k++) classSize[i + k] = a + (k + 1) * (a / 4);
  }
  for (int i = 0; i < A_MALLOC_CLASSES; i++) AMallocFast0_init(&sizeClasses[i], classSize[i], 0);
}

// The default refill count halves every two doublings of the block size,
// from 256 blocks of up to 24 bytes down to single blocks from 512 KiB up.
void AMallocFast0_init(AMallocFast0* c, Word size, Word count) {
  c->unit = (size + 7) & ~(Word)7;
  if (count > 0) {
    c->count = count;
    return;
  }
  int shift = (bitlen(size / 2) - 3) / 2;
  if (shift < 0) shift = 0;  // sizes below 8 refill like 8
  Word n = shift < 16 ? (Word)256 >> shift : 0;
  c->count = n > 0 ? n : 1;
}

// Carves one system chunk into count blocks, pushed from the last one down
// so that the list hands them out in address order.
static void refill(AMallocFast0* c) {
  if (c->unit <= 0 || c->count <= 0)
    aFatal("AMallocFast0_alloc: internal error #1 (class not initialised)");
  char* chunk = (char*)aSystemMalloc((size_t)c->unit * (size_t)c->count);
  if (!chunk) aFatal("AMallocFast0_alloc: out of memory");
  for (Word i = c->count - 1; i >= 0; i--) {
    void** block = (void**)(chunk + i * c->unit);
    *block = c->head;
    c->head = block;
  }
}

void* AMallocFast0_alloc(AMallocFast0* c) {
  if (!c->head) refill(c);
  void** block = (void**)c->head;
  c->head = *block;
  return block;
}

void AMallocFast0_free(AMallocFast0* c, void* block) {
  *(void**)block = c->head;
  c->head = block;
}

// Smallest class whose size is at least `size`. Sizes up to 31 map directly
// and leave the cache alone; larger ones use the closed form
// ((s + (c >> 2)) >> (d - 2)) + 4d - 21, with c the smeared s/2 and d its
// bit length, which picks the quarter step within the doubling of s.
int aMallocIndex(Word size) {
  AMallocIndexPair& a = aMallocCacheA;
  AMallocIndexPair& b = aMallocCacheB;
  if (size == a.size) return a.index;
  if (size == b.size) {
    AMallocIndexPair t = a;
    a = b;
    b = t;
    return a.index;
  }
  if (size < 32) return size <= 0 ? 0 : (int)((size - 1) >> 3);
  if (size > MAX_CLASS_SIZE) aFatal("aMalloc: too large size");
  Word half = size >> 1;
  Word c = (Word)smear((uintptr_t)half);
  int d = bitlen(half);
  int index = (int)((size + (c >> 2)) >> (d - 2)) + 4 * d - 21;
  b.size = size;
  b.index = index;
  return index;
}

void* aMalloc(Word size) { return AMallocFast0_alloc(&sizeClasses[aMallocIndex(size)]); }

void aFree(void* block, Word size) {
  if (!block) return;
  AMallocFast0_free(&sizeClasses[aMallocIndex(size)], block);
}

// A non-positive capacity becomes the smallest class size, so that doubling
// in GrowBuf_reserve can always reach any larger size.
GrowBuf* GrowBuf_init(GrowBuf* g, Word cap) {
  if (!g) g = (GrowBuf*)aMalloc(sizeof(GrowBuf));
  if (cap <= 0) cap = 8;
  g->data = (char*)aMalloc(cap);
  g->len = 0;
  g->cap = cap;
  return g;
}

// Doubles cap until it covers `needed`; the data moves only when the new
// capacity lies in another size class than the old one.
GrowBuf* GrowBuf_reserve(GrowBuf* g, Word needed) {
  if (g->cap >= needed || !g->data) return g;
  if (needed > MAX_CLASS_SIZE) aFatal("aMalloc: too large size");
  Word oldCap = g->cap;
  Word cap = oldCap * 2;
  while (cap < needed) cap *= 2;
  int oldIndex = aMallocIndex(oldCap);
  int newIndex = aMallocIndex(cap);
  if (newIndex != oldIndex) {
    char* data = (char*)AMallocFast0_alloc(&sizeClasses[newIndex]);
    memcpy(data, g->data, (size_t)oldCap);
    AMallocFast0_free(&sizeClasses[oldIndex], g->data);
    g->data = data;
  }
  g->cap = cap;
  return g;
}

GrowBuf* GrowBuf_free(GrowBuf* g) {
  if (g->data) aFree(g->data, g->cap);
  g->cap = 0;
  g->data = nullptr;
  return g;
}

char* GrowBuf_zeroed(GrowBuf* g, Word bytes) {
  if (!g->data) GrowBuf_init(g, bytes);
  GrowBuf_reserve(g, bytes);
  memset(g->data, 0, (size_t)bytes);
  g->len = bytes;
  return g->data;
}

// stdio keeps the error flag of a failed write, whatever later writes do,
// so the flag alone tells that output was lost; its reason is errno of the
// failed flush, or, when an earlier write failed and the flush had nothing
// left to write, errno as found (the callers look right after writing). An
// interrupted write (a Ctrl-C outside a run, where the handler does not
// restart system calls) is the one failure that is not the output's: the
// flag is cleared and the flush tried again.
bool aOutputFlushed() {
  static int reported;
  for (int tries = 0; !reported; tries++) {
    int before = errno;
    errno = 0;
    int flushed = fflush(stdout);
    if (flushed == 0 && !ferror(stdout)) {
      errno = before;
      return true;
    }
    int reason = flushed != 0 ? errno : before;
    if (reason == EINTR && tries < 3) {
      clearerr(stdout);
      continue;
    }
    reported = reason ? reason : EIO;
    fprintf(stderr, "write error : standard output : %s\n", strerror(reported));
  }
  return false;
}

void aFlushOutput() {
  if (!aOutputFlushed()) aExit(1);
}

// Pending standard output is flushed first so that it is not lost when a
// hook leaves by longjmp or the process ends.
void aExit(int status) {
  if (!aOutputFlushed() && status == 0) status = 1;
  if (aExitHook) aExitHook(status);
  exit(status);
}

// Internal errors and exhausted memory. The message comes first, so that it
// is there whatever the hook does (it may keep the process until the user
// has closed a window).
void aFatal(const char* fmt, ...) {
  aOutputFlushed();
  va_list ap;
  va_start(ap, fmt);
  vfprintf(stderr, fmt, ap);
  va_end(ap);
  fputc('\n', stderr);
  if (aFatalHook) aFatalHook();
  aExit(1);
}
