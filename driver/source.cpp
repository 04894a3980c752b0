// Source texts: loading a file or standard input whole, and compiling a
// text under the name its location notes give. Every source text, typed at
// the prompt, loaded by "run" or named on the command line, goes through
// compileText and so through AEs_run_compile. The prompt (prompt.cpp) and
// the batch run (driver.cpp) both call in here; nothing here calls them.
//
// Only text the compiler could take is worth reading: a file larger than
// SOURCE_SIZE_LIMIT (far above the largest text that compiles) is refused
// before it is read, and a device, a FIFO or standard input is read no
// further than that, so that no input, however large or endless, can take
// the session's memory.
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include "../compiler/compiler.h"
#include "../frontend/frontend.h"
#include "../pipeline/pipeline.h"
#include "../runtime/runtime.h"
#include "driver.h"

namespace {

enum { NAME_BUFFER_SIZE = 1000, FILE_CHUNK = 0x10000 };
// The name that the notes of standard input's text give.
const char STDIN_NAME[] = "<stdin>";

char nameBuffer[NAME_BUFFER_SIZE];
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

enum ReadResult { READ_OK, READ_FAILED, READ_TOO_LARGE };

// A regular file's size is known before reading: one above the limit is
// refused at once.
bool sizeKnownTooLarge(FILE* f) {
  struct stat st;
  return fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > SOURCE_SIZE_LIMIT;
}

// Reads the whole file behind the used bytes, doubling the buffer whenever
// it is full, then adds a NUL; at most SOURCE_SIZE_LIMIT bytes, and one
// more byte read tells that there was more. Reading stops at the first end
// of input or error, so that Ctrl-D at a terminal ends it once. The buffer
// is released on any failure.
ReadResult readWholeFile(GrowBuf* g, FILE* f) {
  if (sizeKnownTooLarge(f)) return READ_TOO_LARGE;
  GrowBuf_init(g, FILE_CHUNK);
  ReadResult result = READ_OK;
  for (;;) {
    size_t room = (size_t)(g->cap - g->len), left = (size_t)(SOURCE_SIZE_LIMIT - g->len);
    size_t got = fread(g->data + g->len, 1, room < left ? room : left, f);
    g->len += (Word)got;
    if (g->len == SOURCE_SIZE_LIMIT && getc(f) != EOF) result = READ_TOO_LARGE;
    if (got == 0 || g->len == SOURCE_SIZE_LIMIT) break;
    if (g->len >= g->cap) GrowBuf_reserve(g, g->cap + 1);
    if (feof(f) || ferror(f)) break;  // a terminal's end of input is not repeated
  }
  if (ferror(f)) result = READ_FAILED;
  if (result != READ_OK) {
    GrowBuf_free(g);
    return result;
  }
  GrowBuf_reserve(g, g->len + 1);
  g->data[g->len] = 0;
  return READ_OK;
}

// The lexer's message for a character that starts no token, with the text
// from the NUL byte on (a NUL shows as '?' like every control byte); the
// note shows the whole line, through a copy whose NULs are '?'.
void reportNulByte(const GrowBuf* g, Word at) {
  enum { SHOWN = 10 };
  char shown[SHOWN + 1];
  int n = 0;
  for (; n < SHOWN && at + n < g->len; n++) shown[n] = g->data[at + n] ? g->data[at + n] : '?';
  shown[n] = 0;
  diagReset();
  reportError("syntax error : %s\n", shown);
  char* text = (char*)aMalloc(g->len + 1);
  for (Word i = 0; i < g->len; i++) text[i] = g->data[i] ? g->data[i] : '?';
  text[g->len] = 0;
  noteAt(text, (int32_t)at);
  aFree(text, g->len + 1);
}

// A file that starts with "#!" is a script made executable: its first line
// names the program that runs it and is no script text. The line becomes
// blanks, so that it still counts as line 1 and every column stays.
void blankInterpreterLine(GrowBuf* g) {
  if (g->len < 2 || g->data[0] != '#' || g->data[1] != '!') return;
  for (Word i = 0; i < g->len && g->data[i] != '\n'; i++) g->data[i] = ' ';
}

}  // namespace

// The whole of standard input as one text (a program piped in, with its
// labels and blocks spread over lines as in a file, its "#!" line too, so
// that `runner64 - < FILE` runs what `runner64 FILE` runs); "fopen error :
// -" when it cannot be read. Ctrl-C while it is read (from a terminal,
// say) ends the run as an interrupt does.
void loadStandardInput(GrowBuf* g) {
  errno = 0;
  ReadResult r = readWholeFile(g, stdin);
  if (r == READ_OK) blankInterpreterLine(g);
  if (r != READ_OK) {
    if (aInterrupted) aExit(INTERRUPT_EXIT_STATUS);
    loadErrno = r == READ_TOO_LARGE ? EFBIG : errno;
    g->data = nullptr;
    printf(r == READ_TOO_LARGE ? "file too large : -\n" : "fopen error : -\n");
  }
  snprintf(nameBuffer, sizeof nameBuffer, "%s", STDIN_NAME);
}

const char* loadedFileName() { return nameBuffer; }

void noteLoadFailure(const char* name, const char* text, int32_t offset) {
  char message[NAME_BUFFER_SIZE + 128];
  if (loadErrno == EFBIG)
    snprintf(message, sizeof message, "file too large : %s", name);
  else
    snprintf(message, sizeof message, "fopen error : %s: %s", name,
             strerror(loadErrno ? loadErrno : EIO));
  noteWith(text, offset, "runtime error", message);
}

// The text ends at its first NUL for the lexer, which would silently drop
// everything behind it; so a NUL inside the text (a file, a prompt entry) is
// the lexer's error at its place, like any byte that starts no token. A
// byte before it that starts no token is the first error, and the compiler
// reports that one.
int compileBuffer(const GrowBuf* g, const char* name) {
  Word at = (Word)strlen(g->data);
  bool lexError = false;
  if (at < g->len) braceBalance(g->data, &lexError);
  if (at == g->len || lexError) return compileText(g->data, name);
  sourceName = name;
  reportNulByte(g, at);
  return 1;
}

int compileLoaded(const GrowBuf* g) { return compileBuffer(g, loadedFileName()); }

int compileText(const char* text, const char* name) {
  sourceName = name;
  return AEs_run_compile(text);
}

// On failure data is null and "fopen error" or "file too large" names the
// argument as given. Ctrl-C while a batch run's file is opened or read (a
// FIFO that no one writes, say) ends the run as an interrupt does, like
// Ctrl-C while standard input is read; at the prompt it is that file's
// "fopen error", and the session goes on.
GrowBuf* loadSourceFile(GrowBuf* g, const char* name) {
  if (!g) g = (GrowBuf*)aMalloc(sizeof(GrowBuf));
  g->data = nullptr;
  g->len = 0;
  g->cap = 0;
  bool named = deriveFileName(name);
  FILE* f = named ? fopen(nameBuffer, "rb") : nullptr;
  loadErrno = f ? 0 : named ? errno : ENAMETOOLONG;
  ReadResult r = READ_FAILED;
  if (f) {
    r = readWholeFile(g, f);
    if (r == READ_OK)
      blankInterpreterLine(g);
    else
      loadErrno = r == READ_TOO_LARGE ? EFBIG : errno;
    fclose(f);
  }
  if (r != READ_OK && batchRun && aInterrupted) aExit(INTERRUPT_EXIT_STATUS);
  if (r != READ_OK)
    printShown(r == READ_TOO_LARGE ? "file too large : %s\n" : "fopen error : %s\n", name);
  return g;
}
