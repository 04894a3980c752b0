// Fuzz target: arbitrary bytes through the whole compile path, nothing runs.
//
// The input is one source text, cut at its first NUL as a loaded file would
// be. For each code mode from the start-up state it is tokenized, compiled
// and optimized, then listed by the back end of that mode with listings on:
// the intermediate-code listing and the translation into threaded code for
// mode 0, native generation with the slot list and the bytes for modes 1 to
// 3. Settings statements in the text may change the listing options but
// never make anything run. Lexer errors fail the compilation, and a token
// table that the compiler's own names find full leaves through the exit
// seam; both are fine, while an internal error or a sanitizer report is a
// finding. A text of several lines is then also compiled line by line as at
// the prompt.
#include <stdint.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "../../interp/interp.h"
#include "../../pipeline/pipeline.h"
#include "../../x864/x864.h"
#include "harness.h"

namespace {

struct Job {
  const char* text;
  int mode;
  int selected;  // the code mode in force after the text's own settings
};

void listThreaded() {
  dumpIr();
  GrowBuf tc;
  buildThreadedCode(&tc, irBegin(), irEnd(), varInfo());
  GrowBuf_free(&tc);
}

void compileAndList(void* arg) {
  Job* job = (Job*)arg;
  codemode = job->mode;
  codedump = 1;
  int failed = compileOptimized(job->text) < 0;
  job->selected = codemode >= 0 && codemode <= 3 ? codemode : 0;
  if (failed) return;
  codemode = job->mode;
  codedump = 1;
  if (job->mode == 0)
    listThreaded();
  else
    AEs_X864_compile();
}

// The text as prompt lines: each line is a compilation of its own in the
// code mode the lines before it selected, and the token table, the phrases
// and the settings carry over from line to line, as they do at the prompt.
// The lines are cut before the guarded call: a leap out of it skips the
// destructors of whatever this function would own.
void compileLines(void* arg) {
  int mode = sizeof(Word) == 8 ? 2 : 1;
  for (const std::string& line : *(const std::vector<std::string>*)arg) {
    Job job = {line.c_str(), mode, mode};
    compileAndList(&job);
    mode = job.selected;
  }
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t from = 0; from < text.size();) {
    size_t to = text.find('\n', from);
    if (to == std::string::npos) to = text.size();
    lines.push_back(text.substr(from, to - from));
    from = to + 1;
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  harnessInit();
  std::string text((const char*)data, size);
  for (int mode = 0; mode <= 3; mode++) {
    harnessReset();
    Job job = {text.c_str(), mode, mode};
    int status = 0;
    if (harnessGuarded(compileAndList, &job, &status) == ENDED_FATAL) abort();
  }
  if (text.find('\n') != std::string::npos) {
    std::vector<std::string> lines = linesOf(text);
    harnessReset();
    int status = 0;
    if (harnessGuarded(compileLines, &lines, &status) == ENDED_FATAL) abort();
  }
  return 0;
}
