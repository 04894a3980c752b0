// The compile-and-run entry of every source text, typed or loaded.
//
// The text is compiled, then optimized in place; a failed compilation
// lists and runs nothing. Code mode 0 then lists the intermediate code or
// hands it to the interpreter; code modes 1 to 3 hand it to the native back
// end, which generates, lists, runs and refreshes by itself. Any other code
// mode compiles only. The settings are read after the compilation, since
// the text's own settings statements take effect at compile time.
#include "pipeline.h"

#include <stdio.h>

#include "../compiler/compiler.h"
#include "../interp/interp.h"
#include "../optimizer/optimizer.h"
#include "../x864/x864.h"
#include "../x864opt/x864opt.h"

namespace {

// Rounds the optimizer may take over one compilation.
enum { OPTIMIZER_ROUNDS = 10 };

}  // namespace

int compileOptimized(const char* text) {
  if (compileSource(text) < 0) return -1;
  Word changes = optimizeIr(irBegin(), irEnd(), OPTIMIZER_ROUNDS);
  if (codedump == 1) printf("optimize=%d\n", (int)changes);
  return 0;
}

int AEs_run_compile(const char* text) {
  if (compileOptimized(text) < 0) return 1;
  if (codemode == 0) {
    if (codedump == 1) dumpIr();
    if (codedump == 0) interpretCurrentCode();
  } else if (codemode >= 1 && codemode <= 3) {
    x864OptInstall();
    return AEs_X864_compile();
  }
  return 0;
}
