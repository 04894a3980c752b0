// The fuzz targets' side of the exit seam: aExitHook leaves by longjmp to the
// innermost harnessGuarded, so a path that ends the process in the programs
// is followed exactly as far as the programs follow it. The window layer's
// fatal hook, registered as in the programs, marks exitCode before aFatal
// leaves, which tells an internal error from a user error.
//
// The reset calls the areas' own reset functions (token table and phrases,
// script arrays) and sets the process-wide settings back to their defaults.
#include "harness.h"

#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "../../compiler/compiler.h"
#include "../../runtime/runtime.h"
#include "../../x864/x864.h"

namespace {

jmp_buf* exitPoint;
int exitStatus;
FILE* sink;     // /dev/null: where stdout goes between captures
FILE* capture;  // the memory stream of the active capture
char* captureData;
size_t captureSize;

[[noreturn]] void leaveToHarness(int status) {
  exitStatus = status;
  if (!exitPoint) abort();  // an exit outside any guarded call
  longjmp(*exitPoint, 1);
}

}  // namespace

void harnessInit() {
  static bool done;
  if (done) return;
  done = true;
  aMallocInit();
  aClockMs();
  windowInstallFatalHook();
  sink = fopen("/dev/null", "w");
  if (sink) stdout = sink;
  codeArea = allocCodeArea(CODE_AREA_SIZE);
  aExitHook = leaveToHarness;
  tokenTableReset();
}

void harnessReset() {
  tokenTableReset();
  arraysRelease();
  listBlocksRelease();
  functionStoreReset();
  codemode = sizeof(Word) == 8 ? 2 : 1;
  codedump = 0;
  optmode = 0;
  optlevel = 1;
  memset(regVarSlots, 0, sizeof regVarSlots);
  runFailed = 0;
  exitCode = 0;
  randomState = 0x92D68CA2u;
}

HarnessEnd harnessGuarded(void (*fn)(void*), void* arg, int* status) {
  jmp_buf here;
  jmp_buf* outer = exitPoint;
  exitPoint = &here;
  HarnessEnd end = ENDED_RETURN;
  if (setjmp(here) == 0) {
    fn(arg);
  } else {
    end = exitCode != 0 ? ENDED_FATAL : ENDED_EXIT;
    if (status) *status = exitStatus;
  }
  exitPoint = outer;
  return end;
}

void captureBegin() {
  fflush(stdout);
  capture = open_memstream(&captureData, &captureSize);
  if (!capture) abort();
  stdout = capture;
}

std::string captureEnd() {
  fclose(capture);
  std::string text(captureData, captureSize);
  free(captureData);
  capture = nullptr;
  stdout = sink ? sink : stderr;
  return text;
}
