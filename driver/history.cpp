// The history file of the line editor: $HOME/.runner_history.
//
// Several sessions may share one HOME at the same time, so the file is never
// rewritten from one session's memory: each typed line is appended on its
// own, with one write under an exclusive advisory lock (flock), and the file
// is trimmed to its newest HISTORY_LIMIT lines only when it has grown well
// past that (twice the lines, or HISTORY_TRIM_BYTES), after reading it again
// under the same lock, so that every session's lines survive. A line costs
// one open, lock, write and close, whatever the file holds.
//
// Everything read or kept is bounded: a line longer than HISTORY_LINE_MAX
// bytes is not written (the session still recalls it), loading reads at
// most the file's last HISTORY_TRIM_BYTES bytes, and a trim keeps at most
// half of that. A path that is not a regular file (a FIFO, a device, a
// directory) is never read or written: the session goes on without history.
// Every file is opened without blocking, so a FIFO cannot hold the prompt.
// Failures of any kind are silent, since history must never disturb a
// session.
//
// The format is the one the editing library writes itself, so that files of
// earlier versions load and earlier versions read these: a first line
// "_HiStOrY_V2_", then one line per entry with blanks, backslashes and
// control bytes written as backslash escapes (three octal digits here; the
// library's caret and meta forms are read too).
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "driver.h"

namespace {

enum {
  HISTORY_LINE_MAX = 10000,
  HISTORY_TRIM_BYTES = 1 << 20,
  HISTORY_KEEP_BYTES = HISTORY_TRIM_BYTES / 2,
  HISTORY_PATH_SIZE = 4096,
  ESCAPED_MAX = 4 * HISTORY_LINE_MAX + 2,
};
const char HEADER[] = "_HiStOrY_V2_\n";
const size_t HEADER_BYTES = sizeof HEADER - 1;

char historyPath[HISTORY_PATH_SIZE];  // empty: no history file
int32_t fileLines;                    // entries in the file, as last counted or appended

// $HOME/.runner_history, or nothing without a usable HOME.
void chooseHistoryPath() {
  const char* home = getenv("HOME");
  historyPath[0] = 0;
  if (!home || !home[0]) return;
  int n = snprintf(historyPath, sizeof historyPath, "%s/.runner_history", home);
  if (n < 0 || n >= (int)sizeof historyPath) historyPath[0] = 0;
}

// Opens the history file; -1 when it cannot be opened, and history is off
// for good (historyPath emptied) when the path is there but no regular file.
int openHistory(int flags) {
  int fd = open(historyPath, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
  struct stat st;
  if (fd < 0 && errno != ENOENT && errno != EACCES && errno != EROFS) historyPath[0] = 0;
  if (fd < 0) return -1;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    historyPath[0] = 0;
    return -1;
  }
  return fd;
}

// One entry in the file's form, with its newline; 0 when it is too long.
size_t escapeLine(const char* line, char* out) {
  if (strlen(line) > HISTORY_LINE_MAX) return 0;
  size_t n = 0;
  for (const char* p = line; *p; p++) {
    unsigned char c = (unsigned char)*p;
    if (c > ' ' && c < 0x7f && c != '\\') {
      out[n++] = (char)c;
    } else {
      n += (size_t)snprintf(out + n, 5, "\\%03o", c);
    }
  }
  out[n++] = '\n';
  return n;
}

int octalDigit(char c) { return c >= '0' && c <= '7' ? c - '0' : -1; }

// Undoes one escape at s (just past its backslash) into *c; returns the
// bytes it took.
size_t unescapeOne(const char* s, unsigned char* c) {
  if (octalDigit(s[0]) >= 0) {
    size_t n = 0;
    unsigned v = 0;
    while (n < 3 && octalDigit(s[n]) >= 0) v = v * 8 + (unsigned)octalDigit(s[n++]);
    *c = (unsigned char)v;
    return n;
  }
  unsigned meta = 0;
  size_t n = 0;
  if (s[0] == 'M' && (s[1] == '-' || s[1] == '^')) {
    meta = 0x80;
    n = s[1] == '-' ? 2 : 1;
  }
  if (s[n] == '^' && s[n + 1]) {
    *c = (unsigned char)(meta | (s[n + 1] == '?' ? 0x7f : (s[n + 1] & 0x1f)));
    return n + 2;
  }
  if (!s[n]) return 0;
  *c = (unsigned char)(meta | (unsigned char)(s[n] == 's' && !meta ? ' ' : s[n]));
  return n + 1;
}

// Decodes the entry at line (NUL-terminated) in place.
void unescapeLine(char* line) {
  char* out = line;
  for (const char* p = line; *p;) {
    unsigned char c = (unsigned char)*p++;
    if (c == '\\') {
      size_t used = unescapeOne(p, &c);
      p += used;
    }
    *out++ = (char)c;
  }
  *out = 0;
}

// The file's last HISTORY_TRIM_BYTES bytes from its first whole line, in
// an aMalloc block of *bytes bytes: whole lines, each ending in a newline
// (a NUL byte, which only damage can bring, counts as one), then a NUL.
// Null when the file cannot be measured.
char* readTail(int fd, Word* bytes) {
  struct stat st;
  if (fstat(fd, &st) != 0) return nullptr;
  off_t from = st.st_size > HISTORY_TRIM_BYTES ? st.st_size - HISTORY_TRIM_BYTES : 0;
  size_t want = (size_t)(st.st_size - from);
  *bytes = (Word)want + 2;
  char* buf = (char*)aMalloc(*bytes);
  ssize_t got = pread(fd, buf, want, from);
  size_t len = got > 0 ? (size_t)got : 0;
  for (size_t i = 0; i < len; i++)
    if (buf[i] == 0) buf[i] = '\n';
  size_t skip = 0;
  if (from > 0) {
    char* nl = (char*)memchr(buf, '\n', len);
    skip = nl ? (size_t)(nl + 1 - buf) : len;
  }
  memmove(buf, buf + skip, len - skip);
  len -= skip;
  if (len > 0 && buf[len - 1] != '\n') buf[len++] = '\n';
  buf[len] = 0;
  return buf;
}

// Cuts text into its entries (the header skipped); each is passed to
// take, oldest first, as a NUL-terminated piece of text. Returns the count.
int32_t forEachEntry(char* text, void (*take)(char* entry, void* arg), void* arg) {
  int32_t n = 0;
  for (char* p = text; *p;) {
    char* nl = strchr(p, '\n');
    if (nl) *nl = 0;
    if (*p && strcmp(p, "_HiStOrY_V2_") != 0) {
      take(p, arg);
      n++;
    }
    p = nl ? nl + 1 : p + strlen(p);
  }
  return n;
}

void loadEntry(char* entry, void* add) {
  if (strlen(entry) > (size_t)ESCAPED_MAX) return;
  unescapeLine(entry);
  if (entry[0] && strlen(entry) <= HISTORY_LINE_MAX) ((void (*)(const char*))add)(entry);
}

// The start of the newest HISTORY_LIMIT lines of text (whole lines, len
// bytes) that fit in HISTORY_KEEP_BYTES, without the header.
const char* keptTail(const char* text, size_t len) {
  size_t at = len;
  for (int kept = 0; at > 0 && kept < HISTORY_LIMIT; kept++) {
    size_t start = at - 1;
    while (start > 0 && text[start - 1] != '\n') start--;
    if (len - start > HISTORY_KEEP_BYTES) break;
    at = start;
  }
  if (at == 0 && strncmp(text, HEADER, HEADER_BYTES) == 0) at = HEADER_BYTES;
  return text + at;
}

// Under the exclusive lock: reads the file again and rewrites it with its
// newest entries only, behind a fresh header.
void trimHistory(int fd) {
  Word bytes;
  char* text = readTail(fd, &bytes);
  if (!text) return;
  const char* kept = keptTail(text, strlen(text));
  size_t keptLen = strlen(kept);
  if (ftruncate(fd, 0) == 0 && write(fd, HEADER, HEADER_BYTES) == (ssize_t)HEADER_BYTES) {
    ssize_t written = write(fd, kept, keptLen);
    (void)written;
  }
  fileLines = 0;
  for (size_t i = 0; i < keptLen; i++) fileLines += kept[i] == '\n';
  aFree(text, bytes);
}

}  // namespace

void historyLoad(void (*add)(const char* line)) {
  chooseHistoryPath();
  if (!historyPath[0]) return;
  int fd = openHistory(O_RDONLY);
  if (fd < 0) return;
  flock(fd, LOCK_SH);
  Word bytes;
  char* text = readTail(fd, &bytes);
  close(fd);
  if (!text) return;
  fileLines = forEachEntry(text, loadEntry, (void*)add);
  aFree(text, bytes);
}

void historyAppend(const char* line) {
  static char escaped[HEADER_BYTES + ESCAPED_MAX];
  if (!historyPath[0]) return;
  size_t n = escapeLine(line, escaped + HEADER_BYTES);
  if (n == 0) return;
  int fd = openHistory(O_RDWR | O_APPEND | O_CREAT);
  if (fd < 0) return;
  flock(fd, LOCK_EX);
  struct stat st;
  const char* from = escaped + HEADER_BYTES;
  if (fstat(fd, &st) == 0 && st.st_size == 0) {
    memcpy(escaped, HEADER, HEADER_BYTES);
    from = escaped;
    n += HEADER_BYTES;
  }
  if (write(fd, from, n) == (ssize_t)n) fileLines++;
  if (fileLines > 2 * HISTORY_LIMIT || st.st_size + (off_t)n > HISTORY_TRIM_BYTES) trimHistory(fd);
  close(fd);
}
