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
//
// A compiled text may hold parts written elsewhere (definitions kept from
// earlier texts, appended behind the text being run): diagSetOrigins names
// them, and a note on such a part gives the place where it was written,
// its file and line, and its first line as it stood there.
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

// The parts of originText written elsewhere; their names and leads are
// offsets into originStrings, which owns copies of them.
struct Origin {
  int32_t from, to, line;
  Word nameAt, leadAt;
};
const char* originText;
GrowBuf originBuf, originStrings;

Word keepString(const char* s) {
  Word n = (Word)strlen(s) + 1, at = originStrings.len;
  GrowBuf_reserve(&originStrings, at + n);
  memcpy(originStrings.data + at, s, (size_t)n);
  originStrings.len += n;
  return at;
}

const Origin* originAt(const char* text, size_t at) {
  if (text != originText) return nullptr;
  const Origin* o = (const Origin*)originBuf.data;
  for (Word i = 0; i < originBuf.len / (Word)sizeof(Origin); i++)
    if ((size_t)o[i].from <= at && at <= (size_t)o[i].to) return &o[i];
  return nullptr;
}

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

// Blanks under the n bytes of s: a tab where s has one, one blank for
// every other character (UTF-8 continuation bytes take no column).
void putBlanks(const char* s, size_t n) {
  for (size_t i = 0; i < n; i++) {
    unsigned char c = (unsigned char)s[i];
    if (c == '\t')
      fputc('\t', stderr);
    else if ((c & 0xc0) != 0x80)
      fputc(' ', stderr);
  }
}

}  // namespace

void diagReset() { haveMessage = haveExplanation = false; }

void diagSetOrigins(const char* text, const TextOrigin* origins, int count) {
  originBuf.len = originStrings.len = 0;
  originText = count > 0 ? text : nullptr;
  if (count == 0) return;  // a text without such parts allocates nothing
  if (!originBuf.data) GrowBuf_init(&originBuf, 16 * (Word)sizeof(Origin));
  if (!originStrings.data) GrowBuf_init(&originStrings, 256);
  GrowBuf_reserve(&originBuf, (Word)count * (Word)sizeof(Origin));
  for (int i = 0; i < count; i++) {
    const TextOrigin& t = origins[i];
    Origin o = {t.from, t.to, t.line, keepString(t.name), keepString(t.lead)};
    memcpy(originBuf.data + originBuf.len, &o, sizeof o);
    originBuf.len += (Word)sizeof o;
  }
}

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
// note is its first line alone. On a part written elsewhere the place is
// where it was written, and its first line shows what stood before it.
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
  size_t at = (size_t)offset > len ? len : (size_t)offset;
  const Origin* o = originAt(text, at);
  size_t first = o ? (size_t)o->from : 0, start = at, line = o ? (size_t)o->line : 1;
  while (start > first && text[start - 1] != '\n') start--;
  for (size_t i = first; i < start; i++) line += text[i] == '\n';
  size_t end = at + strcspn(text + at, "\n");
  if (end > start && text[end - 1] == '\r') end--;
  const char* lead = o && start == first ? originStrings.data + o->leadAt : "";
  size_t leadLen = strlen(lead);
  aFlushOutput();
  fprintf(stderr, "%s:%zu:%zu: %s: ", o ? originStrings.data + o->nameAt : sourceName, line,
          leadLen + at - start + 1, kind);
  putShown(message, strlen(message));
  fputc('\n', stderr);
  putShown(lead, leadLen);
  putShown(text + start, end - start);
  fputc('\n', stderr);
  putBlanks(lead, leadLen);
  putBlanks(text + start, at - start);
  fputs("^\n", stderr);
}
