// The code area: one anonymous mapping of CODE_AREA_SIZE bytes into which
// the final pass writes the generated code and from which it runs.
//
// The mapping is never writable and executable at once: it starts
// read+write, the back end makes it read+write before it writes code and
// read+execute before it calls the code. The driver obtains it once at
// start-up; a system that refuses the mapping leaves codeArea null, and
// native compilations then report that nothing is generated.
#include <sys/mman.h>

#include "x864.h"

uint8_t* codeArea;

namespace {

Word codeAreaSize;

bool protectCodeArea(int prot) {
  return codeArea && mprotect(codeArea, (size_t)codeAreaSize, prot) == 0;
}

}  // namespace

// Anonymous read+write pages; they become executable only through
// codeAreaExecutable. Null when the system refuses the mapping.
uint8_t* allocCodeArea(Word size) {
  void* p = mmap(nullptr, (size_t)size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  codeAreaSize = size;
  return (uint8_t*)p;
}

bool codeAreaWritable() { return protectCodeArea(PROT_READ | PROT_WRITE); }
bool codeAreaExecutable() { return protectCodeArea(PROT_READ | PROT_EXEC); }
