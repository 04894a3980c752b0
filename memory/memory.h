// Memory: the size-class allocator, growable byte buffers and the fatal-error
// exit. Everything the compiler side allocates comes from here: requests are
// rounded up to one of 104 fixed sizes, each size keeps a free list, and a list
// that runs dry is refilled from one malloc chunk carved into many blocks.
// Blocks never go back to the system heap.
#pragma once
#include <stddef.h>
#include <stdint.h>

// The script's integer and every internal word: as wide as a pointer.
typedef intptr_t Word;
// The same width unsigned, for arithmetic that wraps without undefined
// behaviour.
typedef uintptr_t UWord;

enum { A_MALLOC_CLASSES = 104 };

struct AMallocFast0 {
  void* head;  // first free block; a free block's first word links the next
  Word unit;   // block size in bytes, a multiple of 8
  Word count;  // blocks carved from one malloc chunk on refill
};

extern Word classSize[A_MALLOC_CLASSES];
extern AMallocFast0 sizeClasses[A_MALLOC_CLASSES];

// Builds classSize and initialises every class with its default count. Must
// run before the first allocation (main does it first; unit tests call it in
// their set-up). Calling it again is harmless: free lists are kept.
void aMallocInit();
// The system allocation that refills a class; a test seam, malloc by default.
extern void* (*aSystemMalloc)(size_t bytes);
void AMallocFast0_init(AMallocFast0* c, Word size, Word count);
void* AMallocFast0_alloc(AMallocFast0* c);
void AMallocFast0_free(AMallocFast0* c, void* block);
int aMallocIndex(Word size);
// aMallocIndex's cache: a hit on A returns at once, a hit on B swaps the
// pairs, a computed index (sizes from 32 up) replaces B. Visible for tests.
struct AMallocIndexPair {
  Word size;
  int index;
};
extern AMallocIndexPair aMallocCacheA, aMallocCacheB;
void* aMalloc(Word size);
void aFree(void* block, Word size);

struct GrowBuf {
  Word len;    // bytes in use
  Word cap;    // capacity in bytes; positive while data is set
  char* data;  // aMalloc block of cap bytes, or null when released
};

GrowBuf* GrowBuf_init(GrowBuf* g, Word cap);
GrowBuf* GrowBuf_reserve(GrowBuf* g, Word needed);
GrowBuf* GrowBuf_free(GrowBuf* g);
// Makes g hold `bytes` zero bytes (setting it up first when it holds no
// block) and returns its data: a table sized by a count known only at run
// time, such as one entry per token.
char* GrowBuf_zeroed(GrowBuf* g, Word bytes);

// Prints the message and a newline on stderr, runs aFatalHook and ends the
// process with status 1.
[[noreturn]] void aFatal(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// What has to happen before a fatal exit, registered by a layer above this
// one (the window layer keeps an opened window on the screen until the user
// has closed it); null: the process ends at once. The hook may itself end
// the process through aExit.
extern void (*aFatalHook)();

// Flushes standard output. A failed write (a full disk, an I/O error, a
// closed pipe when SIGPIPE is ignored) has lost output: the first time one
// is seen, "write error : standard output : REASON" goes to standard error.
// False when the output is broken; every later call stays false.
bool aOutputFlushed();
// aOutputFlushed, ending the process with status 1 (aExit) when it failed:
// every flush of the programs' own goes through here, so that lost output
// never passes for success.
void aFlushOutput();

// The one way the process ends on a user error or a fatal error. A harness
// (the fuzzer) may set aExitHook to a function that leaves by longjmp instead;
// without a hook, aExit calls exit. Standard output is flushed first; when
// that fails, a status of 0 becomes 1.
[[noreturn]] void aExit(int status);
extern void (*aExitHook)(int status);
