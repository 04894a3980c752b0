// Driver: the top level of the console program.
//
// promptLoop prepares the process-wide state that every compilation shares
// (the default code mode, the settings the command line names, the code
// area, the fixed tokens), then either runs the file named on the command
// line once (a batch run) or hands over to the prompt (prompt.cpp). Every
// source text, typed or loaded, goes through AEs_run_compile, under the name
// its location notes give. Every end of the process goes through aExit,
// which flushes standard output first. Ctrl-C stops a run (the runtime's
// guarded run); at the prompt it abandons the entry being typed.
//
// A batch run's exit status tells whether it worked: 1 when the file could
// not be read, the script could not be compiled or its run failed. The file
// name "-" reads the whole of standard input as the file.
#include "driver.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "../compiler/compiler.h"
#include "../pipeline/pipeline.h"
#include "../runtime/runtime.h"
#include "../x864/x864.h"

int mainArgc;
char** mainArgv;

namespace {

enum { NAME_BUFFER_SIZE = 1000, FILE_CHUNK = 0x10000 };
// The file name that stands for standard input, and the name its notes give.
const char STDIN_FILE[] = "-";
const char STDIN_NAME[] = "<stdin>";

char nameBuffer[NAME_BUFFER_SIZE];
GrowBuf sourceBuf;
int loadErrno;  // why the last load failed

// Copies the file name out of `name`: one leading double quote is skipped
// and the name ends at the next NUL or double quote. False when it does not
// fit the name buffer.
bool deriveFileName(const char* name) {
  const char* p = name[0] == '"' ? name + 1 : name;
  size_t n = 0;
  while (p[n] && p[n] != '"') {
    if (n + 1 >= NAME_BUFFER_SIZE) return false;
    nameBuffer[n] = p[n];
    n++;
  }
  nameBuffer[n] = 0;
  return true;
}

// Reads the whole file behind the used bytes, doubling the buffer whenever
// it is full, then adds a NUL. Reading stops at the first end of input or
// error, so that Ctrl-D at a terminal ends it once. False (buffer released) on a read error.
bool readWholeFile(GrowBuf* g, FILE* f) {
  GrowBuf_init(g, FILE_CHUNK);
  for (;;) {
    size_t got = fread(g->data + g->len, 1, (size_t)(g->cap - g->len), f);
    if (got == 0) break;
    g->len += (Word)got;
    if (g->len >= g->cap) GrowBuf_reserve(g, g->cap + 1);
    if (feof(f) || ferror(f)) break;  // a terminal's end of input is not repeated
  }
  if (ferror(f)) {
    GrowBuf_free(g);
    return false;
  }
  GrowBuf_reserve(g, g->len + 1);
  g->data[g->len] = 0;
  return true;
}

// The whole of standard input as one text (a program piped in, with its
// labels and blocks spread over lines as in a file); "fopen error : -" when
// it cannot be read. Ctrl-C while it is read (from a terminal, say) ends
// the run as an interrupt does.
void loadStandardInput(GrowBuf* g) {
  errno = 0;
  if (!readWholeFile(g, stdin)) {
    if (aInterrupted) aExit(INTERRUPT_EXIT_STATUS);
    loadErrno = errno;
    g->data = nullptr;
    printf("fopen error : -\n");
  }
  snprintf(nameBuffer, sizeof nameBuffer, "%s", STDIN_NAME);
}

// A file that starts with "#!" is a script made executable: its first line
// names the program that runs it and is no script text. The line becomes
// blanks, so that it still counts as line 1 and every column stays.
void blankInterpreterLine(GrowBuf* g) {
  if (g->len < 2 || g->data[0] != '#' || g->data[1] != '!') return;
  for (Word i = 0; i < g->len && g->data[i] != '\n'; i++) g->data[i] = ' ';
}

const char COMMAND_LINE_NAME[] = "<command line>";
bool pictureSaved;

// --picture: saves the current window's picture once; false when it could
// not be written (the reason is on standard error). No window: nothing.
bool saveFinalPicture() {
  if (!pictureFile || pictureSaved) return true;
  pictureSaved = true;
  char why[200];
  if (windowSavePicture(pictureFile, why, sizeof why) != PICTURE_FAILED) return true;
  fflush(stdout);
  fprintf(stderr, "%s: cannot write picture %s: %s\n", programName(), pictureFile, why);
  return false;
}

// Any other end of the process (the prompt's, the window closed during a
// run) saves the picture too; a failure there can only end with status 1.
void saveFinalPictureAtExit() {
  if (!saveFinalPicture()) _exit(1);
}

[[noreturn]] void runBatchText(const char* text, const char* name) {
  int failed = compileText(text, name);
  fflush(stdout);  // what the script printed shows while its window stays
  if (!saveFinalPicture()) failed = 1;
  if (currentWindow) {
    windowRefresh(nullptr);
    windowWait(waitForWindow ? -1 : 0);
  }
  aExit(failed || runFailed ? 1 : 0);
}

[[noreturn]] void runBatch(const char* file) {
  batchRun = true;
  if (strcmp(file, STDIN_FILE) == 0)
    loadStandardInput(&sourceBuf);
  else
    loadSourceFile(&sourceBuf, file);
  if (!sourceBuf.data) {
    sourceName = programName();
    noteLoadFailure(file, nullptr, -1);
    aExit(1);
  }
  runBatchText(sourceBuf.data, loadedFileName());
}

// -e: the texts are the script; no file is read.
[[noreturn]] void runCommandLineScript(const char* text) {
  batchRun = true;
  runBatchText(text, COMMAND_LINE_NAME);
}

}  // namespace

const char* loadedFileName() { return nameBuffer; }

void noteLoadFailure(const char* name, const char* text, int32_t offset) {
  char message[NAME_BUFFER_SIZE + 128];
  snprintf(message, sizeof message, "fopen error : %s: %s", name,
           strerror(loadErrno ? loadErrno : EIO));
  noteWith(text, offset, "runtime error", message);
}

int compileText(const char* text, const char* name) {
  sourceName = name;
  return AEs_run_compile(text);
}

// On failure data is null and "fopen error" names the argument as given.
GrowBuf* loadSourceFile(GrowBuf* g, const char* name) {
  if (!g) g = (GrowBuf*)aMalloc(sizeof(GrowBuf));
  g->data = nullptr;
  g->len = 0;
  g->cap = 0;
  bool named = deriveFileName(name);
  FILE* f = named ? fopen(nameBuffer, "rb") : nullptr;
  loadErrno = f ? 0 : named ? errno : ENAMETOOLONG;
  if (f) {
    if (readWholeFile(g, f))
      blankInterpreterLine(g);
    else
      loadErrno = errno;
    fclose(f);
  }
  if (!g->data) printf("fopen error : %s\n", name);
  return g;
}

// The settings get their defaults before the options, which may change
// them; nothing is prepared for --help, --version or a usage error.
void promptLoop() {
  codemode = sizeof(Word) == 8 ? 2 : 1;
  const char* file = parseCommandLine(mainArgc, mainArgv);
  codeArea = allocCodeArea(CODE_AREA_SIZE);
  if (!codeArea)
    fprintf(stderr, "cannot map %d bytes for generated code: native code will not run\n",
            (int)CODE_AREA_SIZE);
  tokenize(FIXED_TOKENS, tokenCodes, TOKEN_CODES_SIZE);
  aInterruptsInstall();
  if (pictureFile) atexit(saveFinalPictureAtExit);
  if (commandLineScript()) runCommandLineScript(commandLineScript());
  if (file) runBatch(file);
  runPrompt();
}
