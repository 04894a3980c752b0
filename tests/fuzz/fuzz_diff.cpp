// Fuzz target: well-formed programs decoded from the bytes run by the
// interpreter and by native code in both 64-bit conventions, with the default
// code and with the optimizing tier; every run must print exactly what the
// interpreter printed.
//
// The first byte chooses how the program is fed: as one text, or line by
// line as prompt lines, where each line is a compilation of its own and the
// values have to survive from one line to the next. Each mode starts from the
// start-up state. The programs end by construction, so an exit through the
// seam (a memory fault, a lexer or internal error) is a finding as well.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "../../compiler/compiler.h"
#include "../../pipeline/pipeline.h"
#include "harness.h"
#include "program_gen.h"

namespace {

struct Feed {
  const std::vector<std::string>* lines;
  int mode;
  int level;  // optlevel
};

void runLines(void* arg) {
  Feed* f = (Feed*)arg;
  for (const std::string& line : *f->lines) {
    codemode = f->mode;
    codedump = 0;
    optlevel = f->level;
    AEs_run_compile(line.c_str());
  }
}

// What the program prints in this mode and tier, from the start-up state.
std::string runInMode(const std::vector<std::string>& lines, int mode, int level = 1) {
  harnessReset();
  Feed feed = {&lines, mode, level};
  captureBegin();
  int status = 0;
  HarnessEnd end = harnessGuarded(runLines, &feed, &status);
  std::string out = captureEnd();
  if (end != ENDED_RETURN) {
    fprintf(stderr, "mode %d (optlevel %d) ended the process (status %d) after:\n%s\n", mode, level,
            status, out.c_str());
    abort();
  }
  return out;
}

void report(const std::vector<std::string>& lines, int mode, int level, const std::string& want,
            const std::string& got) {
  fprintf(stderr, "mode %d (optlevel %d) differs from the interpreter\n--- program\n", mode, level);
  for (const std::string& l : lines) fprintf(stderr, "%s\n", l.c_str());
  fprintf(stderr, "--- mode 0\n%s--- mode %d\n%s", want.c_str(), mode, got.c_str());
  abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  harnessInit();
  std::vector<std::string> lines = generateProgram(data + 1, size - 1);
  if (data[0] & 1) {
    std::string whole;
    for (const std::string& l : lines) whole += l + "\n";
    lines.assign(1, whole);
  }
  std::string want = runInMode(lines, 0);
  for (int level : {1, 2}) {
    for (int mode : {2, 3}) {
      std::string got = runInMode(lines, mode, level);
      if (got != want) report(lines, mode, level, want, got);
    }
  }
  return 0;
}
