// Error messages and location notes.
//
// A compile or lexer error keeps its message on standard output, exactly as
// it always reads. Beside it, the compiler asks for one location note on
// standard error in the form compilers and editors share (a run-time error
// gets the same note, with "runtime error" for "error"):
//
//   NAME:LINE:COLUMN: error: MESSAGE
//   the source line
//          ^
//
// The note's text is the message, or, for the common mistakes, an
// explanation of what is wrong or expected (diagExplain) in its place.
// LINE and COLUMN count from 1; the column counts bytes. The caret line
// copies the tabs of the source line in front of the caret and counts a
// UTF-8 character as one column, so the caret stands under its byte on a
// terminal. Control characters in the echoed texts are shown as '?', so
// that bytes such as an arrow key's escape sequence cannot act on the
// terminal a second time; the messages on standard output show them the
// same way (printShown), so that a script's bytes never reach the terminal
// raw. Standard output is flushed first, so the message comes before its
// note when both reach the same terminal.
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "frontend.h"

const char* sourceName;

namespace {

enum { MESSAGE_MAX = 256 };
char firstMessage[MESSAGE_MAX];
bool haveMessage;
char explanation[MESSAGE_MAX];
bool haveExplanation;

bool isControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

// Writes n bytes of s to f, control characters except tabs (and line
// feeds, when lineFeeds) as '?'.
void putShown(const char* s, size_t n, FILE* f = stderr, bool lineFeeds = false) {
  for (size_t i = 0; i < n; i++) {
    unsigned char c = (unsigned char)s[i];
    bool kept = c == '\t' || (lineFeeds && c == '\n');
    fputc(!kept && isControl(c) ? '?' : c, f);
  }
}

// printShown with a va_list: the text is formatted whole first (into a
// block of its own size when the local one is too small). A line feed does
// nothing to a terminal but start a line, so it is kept: a lexer message
// that reaches the end of its line still reads as it always did.
void vprintShown(FILE* f, const char* fmt, va_list ap) {
  char local[MESSAGE_MAX];
  va_list copy;
  va_copy(copy, ap);
  int n = vsnprintf(local, sizeof local, fmt, ap);
  if (n < 0) n = 0;
  char* text = local;
  if ((size_t)n >= sizeof local) {
    text = (char*)aMalloc(n + 1);
    vsnprintf(text, (size_t)n + 1, fmt, copy);
  }
  va_end(copy);
  putShown(text, (size_t)n, f, true);
  if (text != local) aFree(text, n + 1);
}

// Blanks up to the caret: a tab where the line has one, one blank for
// every other character (UTF-8 continuation bytes take no column).
void putCaret(const char* line, size_t column) {
  for (size_t i = 0; i < column; i++) {
    unsigned char c = (unsigned char)line[i];
    if (c == '\t')
      fputc('\t', stderr);
    else if ((c & 0xc0) != 0x80)
      fputc(' ', stderr);
  }
  fputs("^\n", stderr);
}

}  // namespace

void diagReset() { haveMessage = haveExplanation = false; }

void diagExplain(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(explanation, sizeof explanation, fmt, ap);
  va_end(ap);
  haveExplanation = true;
}

bool diagHasMessage() { return haveMessage; }

void printShown(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  vprintShown(stdout, fmt, ap);
  va_end(ap);
}

void eprintShown(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  vprintShown(stderr, fmt, ap);
  va_end(ap);
}

void reportError(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  va_list copy;
  va_copy(copy, ap);
  vprintShown(stdout, fmt, ap);
  if (!haveMessage) {
    vsnprintf(firstMessage, sizeof firstMessage, fmt, copy);
    firstMessage[strcspn(firstMessage, "\n")] = 0;
    haveMessage = true;
  }
  va_end(copy);
  va_end(ap);
}

void noteAt(const char* text, int32_t offset) {
  noteWith(text, offset, "error", haveExplanation ? explanation : haveMessage ? firstMessage : "");
}

// The line holding `offset` ends at a line feed or the NUL; a carriage
// return before the line feed is not shown. Without a text or a place the
// note is its first line alone.
void noteWith(const char* text, int32_t offset, const char* kind, const char* message) {
  if (!sourceName) return;
  if (!text || offset < 0) {
    aFlushOutput();
    fprintf(stderr, "%s: %s: ", sourceName, kind);
    putShown(message, strlen(message));
    fputc('\n', stderr);
    return;
  }
  size_t len = strlen(text);
  size_t at = offset < 0 ? 0 : (size_t)offset > len ? len : (size_t)offset;
  size_t start = at, line = 1;
  while (start > 0 && text[start - 1] != '\n') start--;
  for (size_t i = 0; i < start; i++) line += text[i] == '\n';
  size_t end = at + strcspn(text + at, "\n");
  if (end > start && text[end - 1] == '\r') end--;
  aFlushOutput();
  fprintf(stderr, "%s:%zu:%zu: %s: ", sourceName, line, at - start + 1, kind);
  putShown(message, strlen(message));
  fputc('\n', stderr);
  putShown(text + start, end - start);
  fputc('\n', stderr);
  putCaret(text + start, at - start);
}
