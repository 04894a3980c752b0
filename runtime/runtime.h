// Runtime library: the built-in functions that scripts call (console, time,
// math, random, arrays, window, keyboard, drawing), the one table that names
// them for every caller, the window record with its process-wide operations,
// the millisecond clock and the run-time error path shared by both back ends,
// and the tables of entry points of libraries loaded at run time.
#pragma once
#include <signal.h>

#include "../memory/memory.h"

// ---- Built-ins -----------------------------------------------------------
// Every built-in takes six words (script order, surplus ones ignored) and
// returns one word, so that the interpreter, native code in every calling
// convention and the optimizer can call any of them the same way.
typedef Word (*BuiltinFn)(Word, Word, Word, Word, Word, Word);

// X(name, argument count, pure)
// clang-format off
#define BUILTINS(X)                                             \
  X(print, 1, 0) X(prints, 1, 0) X(printTime, 0, 0)              \
  X(aRgb8, 3, 1) X(aXorShift32, 0, 0) X(ff16sin, 1, 1)           \
  X(ff16cos, 1, 1) X(allocArray, 1, 0) X(copyWords, 3, 0)        \
  X(aOpenWin, 3, 0) X(aWait, 1, 0) X(aInkey, 1, 0)               \
  X(aSetPix0, 3, 0) X(aGetPix, 2, 0) X(aFillRect0, 5, 0)         \
  X(aFillOval0, 5, 0) X(aDrawStr0, 5, 0) X(gprintDec, 6, 0)      \
  X(bitblt, 5, 0) X(aSavePic, 1, 0) X(aPrintf, 6, 0)              \
  X(aTicks, 0, 0) X(aSeed, 1, 0)                                 \
  X(aCallDepthError, 0, 0) X(aFrameArray, 2, 0)                  \
  X(aFrameRelease, 1, 0) X(aEndRun, 0, 0)                        \
  X(aRowsArray, 5, 0) X(aFrameRows, 6, 0) X(aRunStatus, 1, 0)
// clang-format on
// aCallDepthError to aEndRun serve the script's functions, and no phrase names them:
// aCallDepthError stops the run with "call depth exceeded"; aFrameArray(n,
// depth) is allocArray for a local array of the call at that depth, and
// aFrameRelease(depth) frees every such array of that depth and deeper;
// aEndRun ends the run as if the main code had finished (a window closed
// while a function waited on it).
// The last three serve arrays of rows and the main code's return, and no
// phrase names them either (rows.cpp): aRowsArray(count, d0, d1, d2, d3)
// makes the array of rows "int a[d0][d1]..." (count sizes, at most four),
// aFrameRows(count, d0, d1, d2, d3, depth) the same as a call's own local
// arrays; aRunStatus(value) keeps the status a batch run ends with after
// "return value;" outside every function.

#define BUILTIN_DECL(name, argc, pure) Word name(Word, Word, Word, Word, Word, Word);
BUILTINS(BUILTIN_DECL)
#undef BUILTIN_DECL

// Built-ins by their place in BUILTINS (and in builtinTable): BI_print and
// so on. Callers that know a built-in by name take its argument count and
// purity from here rather than writing them again.
#define BUILTIN_ID(name, argc, pure) BI_##name,
enum BuiltinId { BUILTINS(BUILTIN_ID) BUILTIN_COUNT };
#undef BUILTIN_ID
#define BUILTIN_ARGC(name, argc, pure) argc,
inline constexpr int BUILTIN_ARGCS[] = {BUILTINS(BUILTIN_ARGC)};
#undef BUILTIN_ARGC
#define BUILTIN_PURE(name, argc, pure) pure != 0,
inline constexpr bool BUILTIN_PURES[] = {BUILTINS(BUILTIN_PURE)};
#undef BUILTIN_PURE
constexpr int builtinArgc(BuiltinId id) { return BUILTIN_ARGCS[id]; }
constexpr bool builtinPure(BuiltinId id) { return BUILTIN_PURES[id]; }

struct Builtin {
  const char* name;
  BuiltinFn entry;  // host convention (System V in runner64, cdecl in runner32)
  Word msEntry;     // Microsoft x64 twin (runner64); equals entry in runner32
  int argc;
  bool pure;  // no side effects, result depends only on the arguments
};

extern const Builtin builtinTable[];  // indexed by BuiltinId
extern const int builtinCount;
// The table row whose entry (host or Microsoft twin) is this address, or null.
const Builtin* builtinByEntry(Word entry);

// ---- printf formats (format.cpp) ---------------------------------------------
// The values a printf call passes after its format: the built-in's six words
// less the format.
enum { PRINTF_VALUES_MAX = 5 };
struct FormatField {
  char conv;      // one of "diuxXocs", or '%' for "%%"
  char flags[5];  // each of "-0+ " at most once, NUL-terminated
  int width;      // 0 for none
  int precision;  // -1 for none
};
// Parses the conversion that starts with the "%" at s[0] (n bytes left):
// its length, or 0 with *why saying what is wrong with it.
size_t formatFieldAt(const char* s, size_t n, FormatField* field, const char** why);
// The number of values the n-byte format s converts, or -1 with *why and
// the offset of the conversion at fault in *at.
int formatConversions(const char* s, size_t n, const char** why, size_t* at);

// Harness seam (fuzzers): releases every script array made so far. The
// programs never call it: their arrays live until the process ends.
void arraysRelease();

// Random state (32 bits) and the run's start time.
extern uint32_t randomState;
extern int32_t runStartTicks;
// Milliseconds of elapsed time since process start (CLOCK_MONOTONIC).
int32_t aClockMs();

// ---- Run-time errors and interrupts ---------------------------------------
// Where a variable of a native run lives while the code runs: register `reg`
// (x86 number), or, when reg is -1, the word at register `base` + disp.
// With `to` 0 the home holds for the whole body; otherwise only at the code
// offsets [from, to) (from RunCode::begin), where it takes the place of the
// cell's home for the whole body (a value that lives in a register inside
// a loop and in its slot outside).
struct NativeHome {
  Word* cell;
  int16_t reg, base;
  int32_t disp;
  uint32_t from, to;
};

// A loop counter that native code keeps as a pointer: at the code offsets
// [from, to) its cell's value is limit + ((ptr - end) >> shift), the shift
// arithmetic, read from the places limitAt, endAt and ptrAt (reg and base
// of a NativeHome; their cells and ranges unused); limitAt with neither a
// register nor a base stands for the constant `limit`. Applied after the
// homes.
struct NativeCounter {
  Word* cell;
  Word limit;
  NativeHome limitAt, endAt, ptrAt;
  int shift;
  uint32_t from, to;
};

// What a guarded run executes, so that a stop from a signal can leave it
// soundly. Native code (begin page-aligned) at [begin, end) may be left at
// any instruction; its homes hold the variables' values from bodyBegin up
// to (not including) bodyEnd; the homes with a range come after the
// others, and the last one that holds at a place wins. At the insideCount offsets from begin in
// `inside` (ascending) the code is in the middle of one step of the
// program and a home may hold half a value: Ctrl-C lets the code run on
// from there to the next offset that is not listed. Threaded code is
// stopped at its next record by storing stopOp into its opCount op words,
// opStride words apart.
// A run-time error names the statement it stopped in: locate turns the
// place (an address in native code; a record's address in threaded code)
// into a byte offset of the source text, or -1. Threaded code keeps the
// address of the record that may fail (a call, an array access, a
// division) in *at before it runs it; native code needs nothing at run
// time, the place being the faulting instruction.
struct RunCode {
  bool native;
  uintptr_t begin, end, bodyBegin, bodyEnd;
  const NativeHome* homes;
  int homeCount;
  const NativeCounter* counters;
  int counterCount;
  const uint32_t* inside;
  int insideCount;
  Word* ops;
  Word opStride, opCount, stopOp;
  int32_t (*locate)(uintptr_t where);
  const uintptr_t* at;
};

// Runs fn(arg) so that a run-time error inside it (a built-in's complaint, a
// division fault, a memory fault) or Ctrl-C abandons the run, the variables
// keeping what the run had stored: returns 0 when fn returned, 1 after an
// error or an interrupt was reported. code describes what fn executes
// (null: plain C++ code, which is left only by its own errors). runFailed is
// set on error; a batch run ends with status 1 when it is set.
int aRunGuarded(void (*fn)(void*), void* arg, const RunCode* code = nullptr);
// True while a guarded run is in progress on the calling thread.
bool aRunActive();
// Runs fn(arg), which reads memory through a script's value (a string, an
// array) and changes nothing that a fault in the middle could leave half
// done; false when a read fault ended it. Built-ins report that with
// aRuntimeError("invalid memory access").
bool aReadGuarded(void (*fn)(void*), void* arg);
// The length of the string at s, at most max; false when it cannot be read.
bool aStringLength(const char* s, size_t max, size_t* length);
// Writes the location note of a run-time error on stderr: the byte offset
// of its statement in the text being run (-1: not known) and the message.
// Set by the layer that knows the text; null writes no notes.
extern void (*aRunNoteHook)(int32_t offset, const char* message);
// A run-time error whose stdout message is `shown` exactly as it stands
// (a line of its own) and whose note says `message`: leaves the run as
// aRuntimeError does. Outside a guarded run it only prints the message and
// marks the failure (a harness calling a built-in directly).
void aRunFailure(const char* shown, const char* message);
// Prints "runtime error : " and the message and a newline on stdout, then
// leaves the guarded run. In a run of native code it returns instead, and
// the caller (a built-in) must return at once: the generated code stops
// before its next instruction. Outside a guarded run: the message, aExit(1).
void aRuntimeError(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
extern int runFailed;
// The exit status that "return E;" outside every function asked for (E's
// low 8 bits, as a C program's main gives the shell), 0 until then. A batch
// run ends with it unless it failed.
extern int runReturnStatus;
// Set by the driver for a batch run: from a run-time error on, every end of
// the process has status 1; an interrupt ends it at once with status 130.
extern bool batchRun;
// The status the process ends with when the last window of a batch run (or
// of a fatal exit) is closed (window.cpp); a batch run's run-time error and
// a fatal exit set it to 1.
extern int32_t exitCode;
enum { INTERRUPT_EXIT_STATUS = 130 };

// Installs the process's Ctrl-C handler (the programs do so at start-up).
// Every Ctrl-C sets aInterrupted; during a guarded run it also stops the
// run ("interrupted"). Outside runs a blocking read is broken off with
// EINTR. The prompt clears the flag before it reads a line; a run that
// starts with the flag set stops at once.
void aInterruptsInstall();
extern volatile sig_atomic_t aInterrupted;
// Ends the guarded run quietly, as if it had reached its end (its window was
// closed at the prompt): no message, no failure. In a run of native code it
// returns, and the caller (a built-in) must return at once; outside a run it
// does nothing.
void aRunEnd();
// Leaves the guarded run as interrupted (the interpreter's stop op); outside
// a run it ends the process with INTERRUPT_EXIT_STATUS.
[[noreturn]] void aRunInterrupted();
// The interpreter's division check failed: leaves the run with the same
// message as a division fault of native code (outside a run: aExit(1)).
[[noreturn]] void aRunDivisionFault();

// ---- Termination signals (terminate.cpp) ---------------------------------
// Makes SIGTERM and SIGHUP (each unless it was ignored at start-up) flush
// standard output and end the process with 128 + the signal's number, from
// a thread of their own; the main thread never sees them. Must run before
// any other thread starts (the programs call it first thing).
void aTerminationInstall();
// What has to be undone before such an end (the line editor's terminal
// mode); null for nothing. It runs on the signals' thread while the main
// thread goes on, so it may only make async-signal-safe calls.
extern void (*aTerminationHook)();

// ---- Libraries loaded at run time -----------------------------------------
// A_DYNAMIC_TABLE(Type, LIST) declares struct Type with one pointer per symbol
// of the X-macro LIST, each typed from the symbol's own declaration (so only
// the library's header is needed to build, never the library), and
// Type::load(soname), which opens the library with dlopen and fills every
// pointer; false when the library or any symbol is missing. The library stays
// loaded. The file that expands it includes <dlfcn.h>.
#define A_DYNAMIC_FIELD(name) decltype(&::name) name;
#define A_DYNAMIC_RESOLVE(name) &&(name = (decltype(name))dlsym(lib, #name))
#define A_DYNAMIC_COUNT(name) +1
#define A_DYNAMIC_TABLE(Type, LIST)                                        \
  struct Type {                                                            \
    LIST(A_DYNAMIC_FIELD)                                                  \
    bool load(const char* soname) {                                        \
      void* lib = dlopen(soname, RTLD_NOW | RTLD_LOCAL);                   \
      return lib LIST(A_DYNAMIC_RESOLVE);                                  \
    }                                                                      \
  };                                                                       \
  static_assert(sizeof(Type) == (0 LIST(A_DYNAMIC_COUNT)) * sizeof(void*), \
                "one pointer per "                                         \
                "symbol")

// ---- Window --------------------------------------------------------------
struct AWindow;
extern AWindow* currentWindow;
extern signed char windowEverOpened;
// Waits ms milliseconds (negative: without limit), polling in 64 ms slices;
// ends the process with exitCode once every window has been closed.
void windowWait(Word ms);
// Checks for closed windows, then repaints w, or every window when w is null.
void windowRefresh(AWindow* w);
// Saving the current window's picture as a PNG file (picture.cpp). On
// anything but PICTURE_SAVED, why holds the reason (at most cap bytes,
// NUL-terminated); a regular file that could not be written completely is
// removed.
enum PictureResult { PICTURE_SAVED, PICTURE_NO_WINDOW, PICTURE_FAILED };
PictureResult windowSavePicture(const char* path, char* why, size_t cap);
// Registers the window's part of a fatal exit (aFatalHook): exitCode becomes
// 1, and a window ever opened stays until the user has closed it. The
// programs call it at start-up.
void windowInstallFatalHook();
