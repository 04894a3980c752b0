// What the fuzz targets share: the program's start-up done once, the return
// to that state before every input, the seam through which every end of the
// process (a lexer error, a full token table, an internal error, a memory
// fault) comes back to the target instead of ending the fuzzing process, and
// the capture of what a run prints.
#pragma once
#include <string>

// Allocator, code area and fixed tokens, as the program's start does them;
// stdout goes to /dev/null unless a capture is active. Idempotent.
void harnessInit();
// Start-up state: token table, phrase cache, settings, arrays, error flags,
// random seed.
void harnessReset();

// How a guarded call ended.
enum HarnessEnd { ENDED_RETURN = 0, ENDED_EXIT = 1, ENDED_FATAL = 2 };
// Runs fn(arg). The process would have ended when it returns ENDED_EXIT (a
// user error; *status holds the status) or ENDED_FATAL (an internal error or
// exhausted memory, which no input may cause).
HarnessEnd harnessGuarded(void (*fn)(void*), void* arg, int* status);

// Everything printed on stdout between the two calls.
void captureBegin();
std::string captureEnd();
