// Temporary stand-in until the size-class allocator lands: plain malloc.
#include "memory.h"
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
// Passes allocation straight to the C heap, builds the growable byte buffers on it, and ends the
// process through an optional hook; the size-class functions do nothing.
Word classSize[A_MALLOC_CLASSES];
AMallocFast0 sizeClasses[A_MALLOC_CLASSES];
void (*aExitHook)(int) = nullptr;
void aMallocInit() {}
void AMallocFast0_init(AMallocFast0*, Word, Word) {}
void* AMallocFast0_alloc(AMallocFast0*) { return nullptr; }
void AMallocFast0_free(AMallocFast0*, void*) {}
int aMallocIndex(Word) { return 0; }
void* aMalloc(Word size) { return malloc(size < 8 ? 8 : size); }
void aFree(void* p, Word) { free(p); }
GrowBuf* GrowBuf_init(GrowBuf* g, Word cap) {
  if (!g) g = (GrowBuf*)aMalloc(sizeof(GrowBuf));
  if (cap < 8) cap = 8;
  g->data = (char*)aMalloc(cap); g->len = 0; g->cap = cap; return g;
}
GrowBuf* GrowBuf_reserve(GrowBuf* g, Word n) {
  // A buffer without data comes back unchanged, so callers such as appendPair check data and cap
  // afterwards.
  if (g->cap >= n || !g->data) return g;
  // Doubling needs a nonzero cap, which the minimum of 8 in GrowBuf_init gives: cap 256 and n 600
  // go through 512 to 1024.
  Word c = g->cap * 2; while (c < n) c *= 2;
  g->data = (char*)realloc(g->data, c); g->cap = c; return g;
}
GrowBuf* GrowBuf_free(GrowBuf* g) { if (g->data) free(g->data); g->data = nullptr; g->cap = 0; return g; }
void aExit(int status) { if (aExitHook) aExitHook(status); exit(status); }
void aFatal(const char* fmt, ...) {
  va_list ap; va_start(ap, fmt); vfprintf(stderr, fmt, ap); va_end(ap);
  // Leaving through aExit lets the hook run on fatal errors too, with status 1.
  fputc('\n', stderr); aExit(1);
}
