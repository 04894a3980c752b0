// Literal tokens: character literals and numbers.
//
// A character literal is one character or one escape between single quotes;
// its value is the character's byte (0 to 255). The lexer asks for the
// literal's length before it interns anything, so a malformed literal
// (several characters, an unknown escape, a missing closing quote) is a
// lexer error at its opening quote and never reaches the token table: every
// row whose text starts with a single quote is a well-formed literal.
//
// Numbers are read as strtol with automatic base reads them: "0x" hex, a
// leading "0" octal, else decimal, up to the first character that is no
// digit of the base (so "12ab" is 12, as it always was). The digits are
// accumulated in the full word; a decimal number must fit the word as a
// signed value, a hex or octal one fits when its bits do (0xffffffff is -1
// in runner32). A number that does not fit is reported by the lexer before
// it is interned.
#include <stdint.h>

#include "frontend.h"

static_assert(sizeof(UWord) == sizeof(Word), "a pointer is as wide as a word");

namespace {

// The escapes of one character after the backslash, with their values.
struct Escape {
  char written, value;
};
constexpr Escape SIMPLE_ESCAPES[] = {{'n', '\n'},  {'t', '\t'},  {'r', '\r'}, {'0', '\0'},
                                     {'\\', '\\'}, {'\'', '\''}, {'"', '"'}};

int hexDigit(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The escape after a backslash at p: its length (without the backslash) and
// value, or 0 for an escape the language does not know.
int escapeAt(const char* p, int* value) {
  for (const Escape& e : SIMPLE_ESCAPES) {
    if (p[0] != e.written) continue;
    *value = (unsigned char)e.value;
    return 1;
  }
  if (p[0] == 'x' && hexDigit((unsigned char)p[1]) >= 0 && hexDigit((unsigned char)p[2]) >= 0) {
    *value = hexDigit((unsigned char)p[1]) * 16 + hexDigit((unsigned char)p[2]);
    return 3;
  }
  return 0;
}

// The body of the character literal at p (just after its opening quote):
// its length and value, or 0 when it is no single character or escape. A
// control character is no character of a literal (a line end among them).
int charBodyAt(const char* p, int* value) {
  unsigned char c = (unsigned char)p[0];
  if (c == '\\') {
    int n = escapeAt(p + 1, value);
    return n > 0 ? n + 1 : 0;
  }
  if (c < 0x20 || c == 0x7f || c == '\'') return 0;
  *value = c;
  return 1;
}

}  // namespace

int charLiteralLength(const char* p) {
  int value = 0;
  int n = charBodyAt(p + 1, &value);
  if (n == 0 || p[1 + n] != '\'') return 0;
  return n + 2;
}

Word charLiteralValue(const char* text) {
  int value = 0;
  charBodyAt(text + 1, &value);
  return value;
}

namespace {

int digitIn(int c, int base) {
  int d = hexDigit(c);
  return d >= 0 && d < base ? d : -1;
}

// The digits of a number text as strtol with automatic base reads them,
// from the first digit to the first character that is no digit of the
// base: the magnitude wrapped to the word in *value, and whether it fits
// the word (a decimal number as a signed value, hex and octal by their
// bits). A text that starts with no digit reads as 0.
bool readNumber(const char* text, UWord* value) {
  const UWord all = ~(UWord)0;
  int base = 10;
  const char* p = text;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && hexDigit((unsigned char)p[2]) >= 0) {
    base = 16;
    p += 2;
  } else if (p[0] == '0') {
    base = 8;
  }
  UWord limit = base == 10 ? all >> 1 : all;
  UWord v = 0;
  bool fits = true;
  for (int d; (d = digitIn((unsigned char)*p, base)) >= 0; p++) {
    fits = fits && v <= (limit - (UWord)d) / (UWord)base;
    v = v * (UWord)base + (UWord)d;
  }
  *value = v;
  return fits;
}

}  // namespace

bool numberFits(const char* text) {
  UWord v;
  return readNumber(text, &v);
}

Word numberValue(const char* text) {
  bool negative = text[0] == '-';
  UWord v = 0;
  readNumber(text + (negative || text[0] == '+'), &v);
  return (Word)(negative ? 0 - v : v);
}
