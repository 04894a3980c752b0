// Reading one prompt line, with line editing and history on a terminal.
//
// When standard input or output is not a terminal (piped or redirected
// input, output to a file) the line is read byte by byte with stdio, as it
// always was: the prompt text is printed and one line is taken. On a
// terminal the line goes through the editline library's readline-compatible
// interface instead: cursor movement, Home/End, Ctrl-A/Ctrl-E/Ctrl-U, Tab
// inserting itself like any character (no completion), and a
// history walked with Up/Down that is kept across sessions in
// $HOME/.runner_history (history.cpp: each line appended under a lock, the
// file trimmed to about HISTORY_LIMIT lines). Without HOME nothing is
// written; a history file that cannot be read or written is skipped
// without a word, since losing history must never disturb a session.
//
// The library is loaded with dlopen the first time a line is read from a
// terminal, the way the window layer loads Xlib: batch and piped runs never
// pay for it, and a program built without its header, or run where the
// library of its own word width is missing (runner32 needs the i386 build),
// reads lines the plain way. Only the header's declarations are used, for
// the types of the table of resolved entry points.
//
// Signals: while it reads a line the library installs handlers of its own
// (interrupt, stop, continue, window size, ...) and puts the previous ones
// back when the read ends; on an interrupt its handler restores the terminal
// and hands the signal on to the handler that was there before. For the time
// of the read that is ours, installed without SA_RESTART: it marks the line
// abandoned, the character source below then reports end of input to the
// library, which returns. The SIGINT disposition found on entry is restored
// before readLine returns, so whatever handles Ctrl-C during runs keeps it.
// SIGTERM and SIGHUP never reach the library (they are taken by a thread of
// their own, runtime/terminate.cpp), so the terminal's mode from before the
// first edited line is put back on that end through aTerminationHook.
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include "driver.h"

#include "../runtime/runtime.h"

#ifdef HAVE_EDITLINE
#include <dlfcn.h>
#include <editline/readline.h>
#endif

namespace {

void reportTooLong(size_t cap) {
  printf("line too long (at most %d characters)\n", (int)(cap - 1));
}

// Prints the prompt and reads one line into buf without its newline. A line
// longer than cap - 1 is read up to and including its newline; buf keeps its
// start. Bytes are counted one by one, so a NUL inside a line neither ends
// the line early nor hides its length: *length is what buf holds, NULs
// included, and the prompt rejects such a line. Ctrl-C
// breaks the read off (the handler is installed without SA_RESTART outside
// runs): the line is abandoned and the next read waits again.
LineResult readPlainLine(const char* prompt, char* buf, size_t cap, size_t* length) {
  fputs(prompt, stdout);
  aFlushOutput();
  size_t n = 0;
  int c;
  while ((c = getchar()) != EOF && c != '\n') {
    if (n < cap - 1) buf[n] = (char)c;
    n++;
  }
  if (c == EOF && ferror(stdin) && aInterrupted) {
    clearerr(stdin);
    aInterrupted = 0;
    return LINE_INTERRUPTED;
  }
  if (c == EOF && n == 0) return LINE_END;
  *length = n < cap - 1 ? n : cap - 1;
  buf[*length] = 0;
  if (n > cap - 1) {
    reportTooLong(cap);
    return LINE_TOO_LONG;
  }
  return LINE_OK;
}

#ifdef HAVE_EDITLINE

// Every library entry point and variable used; the table and its loading
// derive from this list.
#define EDITLINE_SYMBOLS(X) \
  X(readline) X(add_history) X(stifle_history) X(rl_getc_function) X(rl_inhibit_completion)

A_DYNAMIC_TABLE(EditlineTable, EDITLINE_SYMBOLS);

EditlineTable editline;
enum EditorState { EDITOR_UNDECIDED, EDITOR_ON, EDITOR_OFF };
EditorState editorState = EDITOR_UNDECIDED;
volatile sig_atomic_t lineInterrupted;
struct termios terminalMode;  // the terminal's mode before the first edited line

void onLineInterrupt(int) { lineInterrupted = 1; }

// The library's character source: one byte from the terminal, or end of
// input once the line has been abandoned. Other interruptions (a stop and
// continue, a window resize) only repeat the read.
int readTerminalByte(FILE*) {
  for (;;) {
    if (lineInterrupted) return EOF;
    unsigned char c;
    ssize_t n = read(STDIN_FILENO, &c, 1);
    if (n == 1) return c;
    if (n < 0 && errno == EINTR) continue;
    return EOF;
  }
}

void addHistoryEntry(const char* line) { editline.add_history(line); }

// A termination signal ends the process from another thread, maybe while
// the library has the terminal in its own mode.
void restoreTerminal() { tcsetattr(STDIN_FILENO, TCSANOW, &terminalMode); }

// Decides once whether lines come through the editor: both ends must be a
// terminal (escape sequences must not land in a file) and the library must
// load. The character source is set before the first library call, since
// the library takes it over when it initialises itself.
bool editorReady() {
  if (editorState != EDITOR_UNDECIDED) return editorState == EDITOR_ON;
  editorState = EDITOR_OFF;
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO) || !editline.load("libedit.so.2"))
    return false;
  *editline.rl_getc_function = readTerminalByte;
  *editline.rl_inhibit_completion = 1;  // Tab is text (pasted code), never a file-name completion
  editline.stifle_history(HISTORY_LIMIT);
  historyLoad(addHistoryEntry);
  if (tcgetattr(STDIN_FILENO, &terminalMode) == 0) aTerminationHook = restoreTerminal;
  editorState = EDITOR_ON;
  return true;
}

// Adds a typed line to the history and appends it to the history file.
void rememberLine(const char* line) {
  if (!line[0]) return;
  editline.add_history(line);
  historyAppend(line);
}

// Turns the library's result into readLine's: an abandoned line, the end of
// input (Ctrl-D on an empty line), or a line copied into buf. Either end
// moves the terminal to a fresh line. Too long a line is still remembered,
// so that it can be recalled and shortened.
LineResult takeEditedLine(char* line, char* buf, size_t cap) {
  LineResult result = LINE_OK;
  if (lineInterrupted) {
    fputs("^C\n", stdout);
    result = LINE_INTERRUPTED;
  } else if (!line) {
    putchar('\n');
    result = LINE_END;
  } else {
    size_t n = strlen(line);
    rememberLine(line);
    if (n < cap) {
      memcpy(buf, line, n + 1);
    } else {
      memcpy(buf, line, cap - 1);
      buf[cap - 1] = 0;
      reportTooLong(cap);
      result = LINE_TOO_LONG;
    }
  }
  free(line);
  return result;
}

// One line through the editor, with SIGINT ours for the time of the read.
LineResult readEditedLine(const char* prompt, char* buf, size_t cap) {
  aFlushOutput();
  struct sigaction abandon = {}, saved;
  abandon.sa_handler = onLineInterrupt;
  sigemptyset(&abandon.sa_mask);
  lineInterrupted = 0;
  sigaction(SIGINT, &abandon, &saved);
  char* line = editline.readline(prompt);
  sigaction(SIGINT, &saved, nullptr);
  return takeEditedLine(line, buf, cap);
}

#else

bool editorReady() { return false; }
LineResult readEditedLine(const char*, char*, size_t) { return LINE_END; }

#endif

}  // namespace

// A Ctrl-C from before the prompt is forgotten: it belonged to the run. The
// editor's lines hold no NUL (the key is one of its commands).
LineResult readLine(const char* prompt, char* buf, size_t cap, size_t* length) {
  aInterrupted = 0;
  *length = 0;
  if (!editorReady()) return readPlainLine(prompt, buf, cap, length);
  LineResult r = readEditedLine(prompt, buf, cap);
  if (r == LINE_OK || r == LINE_TOO_LONG) *length = strlen(buf);
  return r;
}
