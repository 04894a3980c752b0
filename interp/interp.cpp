// One run of code mode 0: the current intermediate code is translated into
// threaded code, specialized (register-operand variants, variants.cpp), given
// handler addresses in the op words (run.cpp) and run under the guarded run, so that a run-time
// error abandons the run and the caller goes on.
#include "../runtime/runtime.h"
#include "variants.h"

namespace {

void runSpecializedGuarded(void* first) { runSpecialized((TcRecord*)first); }

}  // namespace

// The threaded code is released after the run; the current window is
// refreshed afterwards, also when the run ended with a run-time error.
void interpretCurrentCode() {
  GrowBuf tc;
  buildThreadedCode(&tc, irBegin(), irEnd(), varInfo());
  specializeThreaded((TcRecord*)tc.data, tc.len);
  useDirectHandlers((TcRecord*)tc.data, tc.len);
  runStartTicks = aClockMs();
  aRunGuarded(runSpecializedGuarded, tc.data, interpreterRunCode((TcRecord*)tc.data, tc.len));
  GrowBuf_free(&tc);
  if (currentWindow) windowRefresh(currentWindow);
}
