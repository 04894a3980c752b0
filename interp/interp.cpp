// The compile-and-run entry that every source text goes through.
//
// The text is compiled (and optimized) first; a failed compilation runs and
// lists nothing. Code mode 0 then lists the intermediate code or translates
// it into threaded code, specializes that (register-operand variants, handler
// addresses in the op words) and runs it under the guarded run, so that a
// run-time error abandons the run and the caller goes on; code modes 1 to 3
// belong to the native back end, which generates, lists, runs and refreshes
// by itself. Any other code mode compiles only.
#include "../runtime/runtime.h"
#include "../x864/x864.h"
#include "variants.h"

namespace {

void runSpecializedGuarded(void* first) { runSpecialized((TcRecord*)first); }

// Translates the current intermediate code, runs it once and releases the
// threaded code; the current window is refreshed afterwards, also when the
// run ended with a run-time error.
void interpretCurrentCode() {
  GrowBuf tc;
  buildThreadedCode(&tc, irBegin(), irEnd(), varInfo());
  specializeThreaded((TcRecord*)tc.data, tc.len);
  runStartTicks = aClockMs();
  aRunGuarded(runSpecializedGuarded, tc.data, interpreterRunCode((TcRecord*)tc.data, tc.len));
  GrowBuf_free(&tc);
  if (currentWindow) windowRefresh(currentWindow);
}

}  // namespace

int AEs_run_compile(const char* text) {
  if (compileSource(text) < 0) return 1;
  if (codemode == 0) {
    if (codedump == 1) dumpIr();
    if (codedump == 0) interpretCurrentCode();
  } else if (codemode >= 1 && codemode <= 3) {
    return AEs_X864_compile();
  }
  return 0;
}
