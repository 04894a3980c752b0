// Compile-and-run: the entry that every source text goes through, and the
// one place that calls the compiler, the optimizer and the two back ends,
// in that order. Everything below it knows nothing of what comes after it.
#pragma once

// Compiles one NUL-terminated text and optimizes the intermediate code (the
// optimizer's change count listed when codedump is 1): 0, or -1 after the
// compiler's error message. Nothing is listed otherwise and nothing runs.
int compileOptimized(const char* text);
// compileSource on a stack of the compiler's own, whose size does not depend
// on the process's stack limit: the same result and messages.
int compileOnOwnStack(const char* text);
// Compiles one NUL-terminated text and runs or lists it by the settings.
// 1 when compilation failed or native code could not be written, else 0.
int AEs_run_compile(const char* text);
