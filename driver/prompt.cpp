// The interactive prompt.
//
// Each entry is one line, or, when the line opens more blocks, parentheses
// or brackets than it closes or ends inside a "/*" comment, that line and the
// lines after it (read under the continuation prompt "..") until each of
// them balances and the comment is closed; the entry then compiles and runs
// as one script, so that a call or condition broken over lines is one. An
// entry that is one expression and assigns nothing prints its value
// (promptShowsValues); files run from here do not. Groups are counted by the lexer's own token
// rules, so those in strings, character constants and comments do not count;
// nor do the parentheses and brackets of a directive line ("#define LP ("):
// the directive ends with its line, so reading on would not continue it. An
// entry whose first line is a prompt
// command ("run FILE", "help", "exit", "quit", each also with one ";"
// after it) is that command; inside a block every line is script text.
// Nothing a line can hold ends the
// session: errors reject the entry, and the next prompt follows with every
// variable, setting and window as they were.
//
// The process goes on after every run here, so the optimizer is told to
// keep each variable's last store: the next line reads the value.
//
// Lines come from readLine (lineedit.cpp), with the prompt text ">" or "..".
// Ctrl-C while a line is typed abandons the entry (a whole block too) and
// prompts again.
#include <stdio.h>
#include <string.h>

#include "../compiler/compiler.h"
#include "driver.h"

namespace {

enum { LINE_BUFFER_SIZE = 10000, ENTRY_INIT_BYTES = 0x1000 };
const char PROMPT_MAIN[] = ">";
const char PROMPT_MORE[] = "..";
const char PROMPT_NAME[] = "<prompt>";

char lineBuffer[LINE_BUFFER_SIZE];
size_t lineLength;  // the bytes lineBuffer holds, NULs included
GrowBuf fileBuf;

// One line into lineBuffer under the given prompt text (readLine: plain or
// edited, Ctrl-C abandons it).
LineResult readPromptLine(const char* prompt) {
  return readLine(prompt, lineBuffer, LINE_BUFFER_SIZE, &lineLength);
}

// A NUL byte in the line: no command, and an error wherever it stands.
bool lineHasNul() { return strlen(lineBuffer) < lineLength; }

// Appends n bytes and keeps a NUL behind them.
void appendBytes(GrowBuf* g, const char* text, size_t n) {
  GrowBuf_reserve(g, g->len + (Word)n + 1);
  memcpy(g->data + g->len, text, n);
  g->len += (Word)n;
  g->data[g->len] = 0;
}

// Where an entry stands after a line: the braces, parentheses and brackets
// still open (each counted on its own; more closed than opened is not open)
// and whether a comment is.
struct Openness {
  GroupBalance groups;
  bool inComment;
  bool open() const {
    return groups.braces > 0 || groups.parens > 0 || groups.brackets > 0 || inComment;
  }
};

const Openness NOTHING_OPEN = {{0, 0, 0}, false};

// A line whose first token is "#": a directive, which ends with its line.
bool isDirectiveLine(const char* line) {
  while (*line == ' ' || *line == '\t') line++;
  return *line == '#';
}

// The openness after the line in lineBuffer, when it leaves something open
// and can be lexed; nothing open when the entry is complete (or its error
// is due now: a byte that starts no token, a NUL byte). The parentheses
// and brackets of a line cut short (`cutShort`) are not counted: the part
// that was dropped most likely closes them. Its braces are, so that the
// block it starts is read to its end.
Openness afterLine(Openness o, bool cutShort) {
  bool lexError, directive = !o.inComment && isDirectiveLine(lineBuffer);
  GroupBalance line = groupBalanceFrom(lineBuffer, &o.inComment, &lexError);
  if (lexError || lineHasNul()) return NOTHING_OPEN;
  o.groups.braces += line.braces;
  if (cutShort || directive) return o;
  o.groups.parens += line.parens;
  o.groups.brackets += line.brackets;
  return o;
}

// A typed entry (its bytes, NULs included): its value is shown when it is
// one expression.
void compileTyped(const GrowBuf* entry) {
  promptShowsValues = true;
  compileBuffer(entry, PROMPT_NAME);
  promptShowsValues = false;
}

// Appends the next line of a block behind a newline, unless that makes the
// entry longer than a source text may be: then the line is dropped and
// *tooLong set, so that an endless block holds no more than that.
void appendBlockLine(GrowBuf* entry, bool* tooLong) {
  if ((size_t)entry->len + 1 + lineLength > SOURCE_SIZE_LIMIT) *tooLong = true;
  if (*tooLong) return;
  appendBytes(entry, "\n", 1);
  appendBytes(entry, lineBuffer, lineLength);
}

// The first line left groups or a comment open: reads on under the continuation
// prompt until they are closed or the input ends, then compiles the whole
// text. A line too long for the buffer (this one when `rejected`), or a
// block longer than a source text may be, rejects the whole entry, which
// would otherwise run without it; the rest of its
// block is still read (the long line's braces counted from its start), so
// that none of it runs on its own. Ctrl-C abandons the entry at once.
void runBlock(Openness open, bool rejected) {
  GrowBuf entry;
  GrowBuf_init(&entry, ENTRY_INIT_BYTES);
  appendBytes(&entry, lineBuffer, lineLength);
  bool tooLong = false;
  while (open.open()) {
    LineResult r = readPromptLine(PROMPT_MORE);
    if (r == LINE_END) break;
    if (r == LINE_INTERRUPTED) {
      rejected = true;
      break;
    }
    rejected |= r == LINE_TOO_LONG;
    appendBlockLine(&entry, &tooLong);
    open = afterLine(open, r == LINE_TOO_LONG);
  }
  if (tooLong) printf("block too long (at most %d bytes)\n", (int)SOURCE_SIZE_LIMIT);
  if (!rejected && !tooLong) compileTyped(&entry);
  GrowBuf_free(&entry);
}

// A file that cannot be read gets its note at its name in the prompt line.
void runFile(const char* name) {
  loadSourceFile(&fileBuf, name);
  if (!fileBuf.data) {
    bool inLine = name >= lineBuffer && name < lineBuffer + LINE_BUFFER_SIZE;
    sourceName = PROMPT_NAME;
    noteLoadFailure(name, lineBuffer, inLine ? (int32_t)(name - lineBuffer) : 0);
  }
  if (fileBuf.data) compileLoaded(&fileBuf);
  GrowBuf_free(&fileBuf);
}

bool isLineBlank(char c) { return c == ' ' || c == '\t'; }

// Length of the line as a command: without the blanks at its end and one
// ";" in front of them (and the blanks before that), so that "exit;" and
// "run hello.c;" are commands as C habits write them.
size_t commandLength(const char* line) {
  size_t n = strlen(line);
  while (n > 0 && isLineBlank(line[n - 1])) n--;
  if (n > 0 && line[n - 1] == ';') n--;
  while (n > 0 && isLineBlank(line[n - 1])) n--;
  return n;
}

// "run" without a file name shows how to use it.
bool runCommandText(const char* line) {
  if (strncmp(line, "run ", 4) == 0) {
    runFile(line + 4);
  } else if (strcmp(line, "run") == 0) {
    printf("usage: run FILE (the name may be in double quotes)\n");
  } else if (strcmp(line, "exit") == 0 || strcmp(line, "quit") == 0) {
    aExit(0);
  } else if (strcmp(line, "help") == 0) {
    printPromptHelp();
  } else {
    return false;
  }
  return true;
}

// Runs the line when it is a prompt command; false for script text. The
// command is read in place (cut at its length for the while), so that a
// file name keeps its place in the line for the notes.
bool runCommand(char* line) {
  size_t n = commandLength(line);
  char end = line[n];
  line[n] = 0;
  bool done = runCommandText(line);
  line[n] = end;
  return done;
}

}  // namespace

void printPromptHelp() {
  printf(
      "At the prompt:\n"
      "  run FILE         run a file (the name may be in double quotes)\n"
      "  help             show this help\n"
      "  exit, quit       end the program (so does the end of input)\n"
      "Any other line is a script, compiled and run at once. A line with more\n"
      "'{' than '}', '(' than ')' or '[' than ']' goes on over the next lines\n"
      "(prompt \"..\") until they balance, and so does a '/*' comment until its\n"
      "'*/'. A line that is one expression, such as 1 + 2 or x, prints its value.\n"
      "Variables, settings and the window stay from one line to the next.\n"
      "The guide to the language: docs/guide.md in the source tree.\n");
}

void runPrompt() {
  keepFinalStores = true;
  for (;;) {
    putchar('\n');
    LineResult r = readPromptLine(PROMPT_MAIN);
    if (r == LINE_END) aExit(0);
    if (r == LINE_INTERRUPTED || (r == LINE_OK && !lineHasNul() && runCommand(lineBuffer)))
      continue;
    Openness open = afterLine(NOTHING_OPEN, r == LINE_TOO_LONG);
    GrowBuf line = {(Word)lineLength, LINE_BUFFER_SIZE, lineBuffer};
    if (open.open())
      runBlock(open, r == LINE_TOO_LONG);
    else if (r == LINE_OK)
      compileTyped(&line);
    aFlushOutput();
  }
}
