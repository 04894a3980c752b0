// Driver: program entry, the command line, the interactive prompt, batch
// runs and source loading.
#pragma once
#include "../memory/memory.h"

// The command line as main was given it, for promptLoop.
extern int mainArgc;
extern char** mainArgv;

// The driver proper: prepareSession with the command line main kept, then
// runSession; never returns.
[[noreturn]] void promptLoop();
// Prepares what every compilation of the session shares (settings from
// the command line argc/argv, the code area, the fixed tokens); returns
// the file to run, or null for the prompt. Ends the process after --help,
// --version or a usage error.
const char* prepareSession(int argc, char** argv);
// Runs the session that prepareSession set up: the -e texts, the file
// (a batch run) or the prompt; never returns.
[[noreturn]] void runSession(const char* file);

// What one prompt line read brought: a line, the end of input (Ctrl-D on an
// empty line at a terminal), a line longer than the buffer (already reported
// with "line too long"; buf holds its first cap - 1 characters, which do not
// run but show whether the line opens a block), or a line abandoned with
// Ctrl-C.
enum LineResult { LINE_OK, LINE_END, LINE_TOO_LONG, LINE_INTERRUPTED };

// Prints `prompt` (no newline) and reads one line into buf, without its
// newline and NUL-terminated, at most cap - 1 characters, and sets *length
// to the bytes it holds (beyond the first NUL when the line held one). On a
// terminal the line is edited with the line editor and kept in the history.
LineResult readLine(const char* prompt, char* buf, size_t cap, size_t* length);

// ---- Shared by the driver's files ----------------------------------------
// Applies the options of the command line (see options.cpp) to the settings
// and returns the file to run, or null for the prompt. Ends the process
// after --help or --version (status 0) and on a usage error (status 2).
const char* parseCommandLine(int argc, char** argv);
// "runner64" or "runner32", as messages name the program.
const char* programName();
// The script that -e options gave (their texts joined with newlines), or
// null when there was none.
const char* commandLineScript();
// The file that --picture names, or null.
extern const char* pictureFile;
// 1 after "-wait": a batch run keeps its window until the user closes it.
extern int32_t waitForWindow;
// The prompt's commands and what a line does, for "help" and --help.
void printPromptHelp();
// The prompt loop (prompt.cpp); keeps every variable's last store.
[[noreturn]] void runPrompt();
// ---- Sources (source.cpp) -------------------------------------------------------
// The most bytes a source text may have: a larger file is refused, and a
// block typed at the prompt that grows larger is rejected (its bytes beyond
// are not kept). Far above the largest text that compiles.
enum { SOURCE_SIZE_LIMIT = 16 << 20 };
// Loads the file `name` (quotes removed) whole into g (a new GrowBuf when g
// is null) and returns g; on failure g->data is null and "fopen error" or
// "file too large" names the argument as given.
GrowBuf* loadSourceFile(GrowBuf* g, const char* name);
// Loads the whole of standard input into g as loadSourceFile loads a file,
// under the name "<stdin>"; a failure is reported as "fopen error : -".
void loadStandardInput(GrowBuf* g);
// Compiles and runs (or lists) one text under the name its location notes
// give; 1 when it could not be compiled.
int compileText(const char* text, const char* name);
// compileText for the g->len bytes of g under the name `name`; a NUL byte
// among them is a syntax error at its place, as a byte that starts no
// token is. 1 when the text could not be compiled.
int compileBuffer(const GrowBuf* g, const char* name);
// compileBuffer for a text that loadSourceFile loaded, under the file's name.
int compileLoaded(const GrowBuf* g);
// The file name the last loadSourceFile derived (quotes removed).
const char* loadedFileName();
// The note of the last load's failure on stderr: "fopen error : NAME" and
// the system's reason (or "file too large : NAME"), at byte `offset` of text (the prompt line), or
// without a place when text is null.
void noteLoadFailure(const char* name, const char* text, int32_t offset);

// The line editor's history file (history.cpp): at most HISTORY_LIMIT
// lines are recalled, and the file is trimmed back to as many.
enum { HISTORY_LIMIT = 1000 };
// Reads the history file, if there is a regular one, and passes each
// entry to add, oldest first.
void historyLoad(void (*add)(const char* line));
// Appends one typed line to the history file (not one over the length
// bound), under the file's lock.
void historyAppend(const char* line);
