// The compile-and-run entry of every source text, typed or loaded.
//
// The text is compiled, then optimized in place; a failed compilation
// lists and runs nothing. Code mode 0 then lists the intermediate code or
// hands it to the interpreter; code modes 1 to 3 hand it to the native back
// end, which generates, lists, runs and refreshes by itself. Any other code
// mode compiles only. A run in a native mode this program cannot call is
// refused with a message. The settings are read after the compilation, since
// the text's own settings statements take effect at compile time.
#include "pipeline.h"

#include <stdio.h>

#include "../compiler/compiler.h"
#include "../interp/interp.h"
#include "../optimizer/optimizer.h"
#include "../runtime/runtime.h"
#include "../x864/x864.h"
#include "../x864opt/x864opt.h"

namespace {

// Rounds the optimizer may take over one compilation.
enum { OPTIMIZER_ROUNDS = 10 };

// A run asked for in a native mode whose code this program cannot call: the
// text is refused with the modes it does run, rather than compiled for
// nothing. Listings of every mode go on working.
// The text being compiled and run, for the location note of a run-time
// error; runs happen inside AEs_run_compile, so the text is still there.
const char* runningText;

void noteRunError(int32_t offset, const char* message) {
  noteWith(runningText, offset, "runtime error", message);
}

bool refuseForeignMode() {
  if (codedump != 0 || codemode < 1 || codemode > 3 || x864ModeRuns(codemode)) return false;
  int runs[4] = {0}, n = 1;
  for (int mode = 1; mode <= 3; mode++)
    if (x864ModeRuns(mode)) runs[n++] = mode;
  printf("code mode %d does not run in %s (it runs code modes ", (int)codemode,
         sizeof(Word) == 8 ? "runner64" : "runner32");
  for (int i = 0; i < n; i++) printf("%s%d", i == 0 ? "" : i == n - 1 ? " and " : ", ", runs[i]);
  printf("; codedump 1 lists the code of the others)\n");
  return true;
}

// The cells of the compiler's temporaries _t0.._t9 as a run found them.
// Code mode 0 computes in them and the native tiers each keep their own
// subset of them, so a run's leftovers there would differ between the
// modes; the cells of the temporaries that the text does not name itself
// get their old values back after the run, however it ended, and every
// mode leaves them as the last script that named them set them.
struct TemporaryCells {
  Word value[T_TMP9 - T_TMP0 + 1];
  unsigned named;
};

void saveTemporaries(TemporaryCells* saved) {
  saved->named = sourceNamedTemporaries();
  for (int i = 0; i <= T_TMP9 - T_TMP0; i++) saved->value[i] = tokenValue[T_TMP0 + i];
}

void restoreTemporaries(const TemporaryCells& saved) {
  for (int i = 0; i <= T_TMP9 - T_TMP0; i++)
    if (!(saved.named >> i & 1)) tokenValue[T_TMP0 + i] = saved.value[i];
}

// Runs or lists the compiled text by the settings; 1 when native code
// could not be written.
int runCompiled() {
  if (codemode == 0) {
    if (codedump == 1) dumpIr();
    if (codedump == 0) interpretCurrentCode();
  } else if (codemode >= 1 && codemode <= 3) {
    int failed = 0;
    if (optlevel >= 2 && x864OptCompile((int)codemode, &failed)) return failed;
    return AEs_X864_compile();
  }
  return 0;
}

}  // namespace

int compileOptimized(const char* text) {
  if (compileOnOwnStack(text) < 0) return -1;
  // The optimizing tier's code inlines small functions; every other code
  // is the optimizer's alone.
  Word changes = optlevel >= 2 ? optimizeWithInlining(OPTIMIZER_ROUNDS)
                               : optimizeIr(irBegin(), irEnd(), OPTIMIZER_ROUNDS);
  if (codedump == 1) printf("optimize=%d\n", (int)changes);
  return 0;
}

// A run-time error's note names the statement of this text where it
// stopped (runtime.h).
int AEs_run_compile(const char* text) {
  if (compileOptimized(text) < 0 || refuseForeignMode()) return 1;
  runningText = compiledSourceText();
  aRunNoteHook = noteRunError;
  TemporaryCells saved;
  saveTemporaries(&saved);
  functionsBeforeRun();
  int failed = runCompiled();
  restoreTemporaries(saved);
  return failed;
}
