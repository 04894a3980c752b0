// The command line: one table of options, from which the parser, the usage
// text and the help are all derived.
//
// A word that starts with '-' is an option wherever it stands, before or
// after the file name; the first other word (or "-" alone, standard input)
// is the file to run, later ones are ignored. A row either runs an action
// (help, version), stores a fixed value into a setting (-asm, -wait), stores
// the number that follows it ("--codemode 0", "--codemode=0"; a one-letter
// option also takes it attached, as in "-O2") within the row's range, or
// hands the word that follows it, taken as it is, to the row's function (-e
// TEXT, --picture FILE). A new integer setting is therefore one row. An
// unknown option, or a missing, malformed or out-of-range number, is a usage
// error: a message and a hint on standard error, exit status 2.
//
// Options only store values; the driver applies nothing of its own before
// the parse has finished, so the settings they name hold from the first
// statement of the script (or the first prompt line) on.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "../compiler/compiler.h"
#include "driver.h"

#ifndef RUNNER_VERSION
#define RUNNER_VERSION "unknown"
#endif

int32_t waitForWindow;

const char* programName() { return sizeof(Word) == 8 ? "runner64" : "runner32"; }

namespace {

enum OptionAction { OPT_HELP, OPT_VERSION, OPT_SET, OPT_NUMBER, OPT_TEXT };

struct OptionRow {
  const char* name;
  const char* alias;  // a second spelling, or null
  OptionAction action;
  int32_t* setting;      // OPT_SET, OPT_NUMBER: what the option stores into
  int32_t value;         // OPT_SET: the value stored
  const char* argument;  // OPT_NUMBER, OPT_TEXT: the argument's name in the help
  const char* help;
  void (*take)(const char* text) = nullptr;   // OPT_TEXT: receives the word that follows
  int32_t low = INT32_MIN, high = INT32_MAX;  // OPT_NUMBER: the numbers it takes
};

GrowBuf commandScript;  // the texts of every -e, one line each

// -e TEXT: the texts join in their order, a newline between two; the
// buffer always ends with a NUL behind its used bytes.
void addCommandText(const char* text) {
  Word n = (Word)strlen(text);
  if (!commandScript.data)
    GrowBuf_init(&commandScript, n + 2);
  else
    commandScript.data[commandScript.len++] = '\n';
  GrowBuf_reserve(&commandScript, commandScript.len + n + 2);
  memcpy(commandScript.data + commandScript.len, text, (size_t)n + 1);
  commandScript.len += n;
}

void setPictureFile(const char* text) { pictureFile = text; }

const OptionRow OPTIONS[] = {
    {"--help", "-h", OPT_HELP, nullptr, 0, nullptr, "print this help and exit"},
    {"--version", nullptr, OPT_VERSION, nullptr, 0, nullptr,
     "print the version, word width and code modes and exit"},
    {"-asm", nullptr, OPT_SET, &codedump, 2, nullptr,
     "compile only: nothing runs, nothing is listed"},
    {"-wait", nullptr, OPT_SET, &waitForWindow, 1, nullptr,
     "after the run, keep the window open until it is closed"},
    {"--codemode", nullptr, OPT_NUMBER, &codemode, 0, "N",
     "start in code mode N (0 interpreter, 1 to 3 native)", nullptr, 0, 3},
    {"-O", nullptr, OPT_SET, &optlevel, 2, nullptr,
     "native code through the optimizing tier (optlevel 2)"},
    {"-e", nullptr, OPT_TEXT, nullptr, 0, "TEXT",
     "run TEXT as the script, not FILE (each -e one line of it)", addCommandText},
    {"--picture", nullptr, OPT_TEXT, nullptr, 0, "FILE",
     "when the run ends, save the window's picture to FILE as PNG", setPictureFile},
};

void printUsageLine(FILE* out) { fprintf(out, "usage: %s [OPTION]... [FILE]\n", programName()); }

// "PROGRAM: WHAT" or "PROGRAM: WHAT : WORD", the usage line and a hint.
[[noreturn]] void usageError(const char* what, const char* word) {
  eprintShown("%s: %s%s%s\n", programName(), what, word ? " : " : "", word ? word : "");
  printUsageLine(stderr);
  fprintf(stderr, "Try '%s --help' for more.\n", programName());
  aExit(2);
}

// "  -h, --help       text" or "  --codemode N     text".
void printOptionHelp(const OptionRow& row) {
  char left[40];
  snprintf(left, sizeof left, "%s%s%s%s%s", row.alias ? row.alias : "", row.alias ? ", " : "",
           row.name, row.argument ? " " : "", row.argument ? row.argument : "");
  printf("  %-16s %s\n", left, row.help);
}

[[noreturn]] void printHelp() {
  printUsageLine(stdout);
  printf(
      "Compiles and runs FILE, a script (FILE - reads the whole of standard input as\n"
      "one script); without FILE, starts the prompt.\n\nOptions:\n");
  for (const OptionRow& row : OPTIONS) printOptionHelp(row);
  printf("\n");
  printPromptHelp();
  aExit(0);
}

[[noreturn]] void printVersion() {
  bool wide = sizeof(Word) == 8;
  printf("%s %s\n", programName(), RUNNER_VERSION);
  printf("words: %d bits\n", (int)sizeof(Word) * 8);
  printf("code modes: %s (default %d); %s generated only\n", wide ? "0, 2, 3 run" : "0, 1 run",
         wide ? 2 : 1, wide ? "1 is" : "2, 3 are");
  aExit(0);
}

// The row a word names, with the text of an attached value in *attached
// ("--codemode=3", "-O2"), or null.
const OptionRow* findOption(const char* word, const char** attached) {
  *attached = nullptr;
  for (const OptionRow& row : OPTIONS) {
    if (strcmp(word, row.name) == 0 || (row.alias && strcmp(word, row.alias) == 0)) return &row;
    if (!row.argument) continue;
    size_t n = strlen(row.name);
    if (strncmp(word, row.name, n) != 0) continue;
    if (word[n] == '=')
      *attached = word + n + 1;
    else if (n == 2 && word[n])
      *attached = word + n;
    if (*attached) return &row;
  }
  return nullptr;
}

// A whole decimal number from low to high.
bool parseNumber(const char* text, int32_t low, int32_t high, int32_t* value) {
  char* end;
  long long v = strtoll(text, &end, 10);
  if (!*text || *end || v < low || v > high) return false;
  *value = (int32_t)v;
  return true;
}

// Hands the attached text, or else the next word, to the row's function;
// returns the index of the last word used.
int takeText(int argc, char** argv, int i, const OptionRow& row, const char* attached) {
  const char* text = attached;
  if (!text && i + 1 < argc) text = argv[++i];
  char what[64];
  snprintf(what, sizeof what, "%s needs %s", row.name, row.argument);
  if (!text) usageError(what, nullptr);
  row.take(text);
  return i;
}

// Applies the option at argv[i]; returns the index of the last word used.
int applyOption(int argc, char** argv, int i) {
  const char* attached;
  const OptionRow* row = findOption(argv[i], &attached);
  if (!row) usageError("unknown option", argv[i]);
  switch (row->action) {
    case OPT_HELP: printHelp();
    case OPT_VERSION: printVersion();
    case OPT_SET: *row->setting = row->value; return i;
    case OPT_NUMBER: break;
    case OPT_TEXT: return takeText(argc, argv, i, *row, attached);
  }
  const char* text = attached;
  if (!text && i + 1 < argc) text = argv[++i];
  char what[64];
  snprintf(what, sizeof what, "%s needs a number from %d to %d", row->name, (int)row->low,
           (int)row->high);
  if (!text || !parseNumber(text, row->low, row->high, row->setting)) usageError(what, text);
  return i;
}

}  // namespace

const char* pictureFile;

const char* commandLineScript() { return commandScript.data; }

const char* parseCommandLine(int argc, char** argv) {
  const char* file = nullptr;
  for (int i = 1; i < argc; i++) {
    if (argv[i][0] == '-' && argv[i][1])
      i = applyOption(argc, argv, i);
    else if (!file)
      file = argv[i];
  }
  return file;
}
