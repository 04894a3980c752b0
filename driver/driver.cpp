// Driver: the top level of the console program.
//
// promptLoop is the driver proper, in two steps. prepareSession makes the process-wide state that
// every compilation shares (the default code mode, the settings the command line names, the code
// area, the fixed tokens); runSession then either runs the file named on the command line once (a
// batch run) or hands over to the prompt (prompt.cpp). Sources are loaded and compiled through
// source.cpp, which the prompt uses as well, so that calls go one way: driver to prompt to source.
// Every end of the process goes through aExit, which flushes standard output first. Ctrl-C stops a
// run (the runtime's guarded run); at the prompt it abandons the entry being typed.
//
// A batch run's exit status tells whether it worked: 1 when the file could
// not be read, the script could not be compiled or its run failed. The file
// name "-" reads the whole of standard input as the file. A run that
// ended with "return E;" outside every function ends with E's low 8 bits
// (runReturnStatus), as a C program's main does, unless it failed.
#include "driver.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "../compiler/compiler.h"
#include "../runtime/runtime.h"
#include "../x864/x864.h"

namespace {

// The file name that stands for standard input.
const char STDIN_FILE[] = "-";
GrowBuf sourceBuf;

const char COMMAND_LINE_NAME[] = "<command line>";
bool pictureSaved;

// --picture: saves the current window's picture once; false when it could
// not be written (the reason is on standard error). No window: nothing.
bool saveFinalPicture() {
  if (!pictureFile || pictureSaved) return true;
  pictureSaved = true;
  char why[200];
  if (windowSavePicture(pictureFile, why, sizeof why) != PICTURE_FAILED) return true;
  aOutputFlushed();
  eprintShown("%s: cannot write picture %s: %s\n", programName(), pictureFile, why);
  return false;
}

// Any other end of the process (the prompt's, the window closed during a
// run) saves the picture too; a failure there can only end with status 1.
void saveFinalPictureAtExit() {
  if (!saveFinalPicture()) _exit(1);
}

// The end of a batch run whose compilation (and run) `failed` or not.
[[noreturn]] void finishBatch(int failed) {
  aFlushOutput();  // what the script printed shows while its window stays
  if (!saveFinalPicture()) failed = 1;
  if (currentWindow) {
    windowRefresh(nullptr);
    windowWait(waitForWindow ? -1 : 0);
  }
  aExit(failed || runFailed ? 1 : runReturnStatus);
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
  finishBatch(compileLoaded(&sourceBuf));
}

// -e: the texts are the script; no file is read.
[[noreturn]] void runCommandLineScript(const char* text) {
  batchRun = true;
  finishBatch(compileText(text, COMMAND_LINE_NAME));
}

}  // namespace

// The settings get their defaults before the options, which may change
// them; nothing is prepared for --help, --version or a usage error.
const char* prepareSession(int argc, char** argv) {
  codemode = sizeof(Word) == 8 ? 2 : 1;
  const char* file = parseCommandLine(argc, argv);
  codeArea = allocCodeArea(CODE_AREA_SIZE);
  if (!codeArea)
    fprintf(stderr, "cannot map %d bytes for generated code: native code will not run\n",
            (int)CODE_AREA_SIZE);
  tokenize(FIXED_TOKENS, tokenCodes, TOKEN_CODES_SIZE);
  aInterruptsInstall();
  if (pictureFile) atexit(saveFinalPictureAtExit);
  return file;
}

// -e texts win over a file, a file over the prompt.
void runSession(const char* file) {
  if (commandLineScript()) runCommandLineScript(commandLineScript());
  if (file) runBatch(file);
  runPrompt();
}

int mainArgc;
char** mainArgv;

void promptLoop() { runSession(prepareSession(mainArgc, mainArgv)); }
