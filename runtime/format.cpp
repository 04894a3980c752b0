// printf formats: the one parser of a format text, used by the compiler to
// check a literal format and by the aPrintf built-in to print, so that a
// format the compiler accepts is exactly one the built-in can print.
//
// A conversion is "%", flags from "-0+ ", a width and a "." precision of at
// most three digits each, and one of "diuxXocs"; "%%" stands alone. Numbers
// are the whole word: d and i signed, u x X o unsigned at the word's width.
// So the length modifiers C programs write in front of d i u x X o (l, ll,
// z, j, t) are read and change nothing: every one names a type of at most
// a word here. h and hh stay errors, as they would truncate the value.
// c prints the low byte. s reads its string through the same guarded read
// as prints, at most precision bytes when one is given, so a value that is
// no string is a run-time error rather than a fault; the flags other than
// "-" mean nothing to c and s. Numbers go through the C library's own
// formatting with the field rebuilt from its parts, so every flag, width and
// precision means what it means in C. The format understands the escapes
// \n \t \r and \\ (string literals keep their backslashes as written, so
// the format is where a line break is asked for).
#include <stdio.h>
#include <string.h>

#include "runtime.h"

namespace {

const char FLAGS[] = "-0+ ";
const char CONVERSIONS[] = "diuxXocs";
const char NUMBER_CONVERSIONS[] = "diuxXo";
// The length modifiers that are read and mean nothing, longest first.
const char* const LENGTHS[] = {"ll", "l", "z", "j", "t"};
enum { FIELD_DIGITS_MAX = 3 };

// Digits at s[*i], at most FIELD_DIGITS_MAX; -1 when there are more.
int fieldNumber(const char* s, size_t n, size_t* i) {
  int v = 0, digits = 0;
  for (; *i < n && s[*i] >= '0' && s[*i] <= '9'; (*i)++, digits++)
    if (digits < FIELD_DIGITS_MAX) v = v * 10 + (s[*i] - '0');  // more digits: -1, v unused
  return digits > FIELD_DIGITS_MAX ? -1 : v;
}

// The length of the modifier at s[i] (0 for none); *why set when it is one
// this parser refuses or it stands before a conversion that takes none.
size_t lengthModifier(const char* s, size_t n, size_t i, const char** why) {
  if (i < n && s[i] == 'h') {
    *why =
        "the length modifiers h and hh are not supported: a value is a whole word (leave them out)";
    return 0;
  }
  for (const char* m : LENGTHS) {
    size_t len = strlen(m);
    if (i + len > n || strncmp(s + i, m, len) != 0) continue;
    if (i + len < n && !strchr(NUMBER_CONVERSIONS, s[i + len]))
      *why = "a length modifier goes only before d i u x X o";
    return len;
  }
  return 0;
}

}  // namespace

size_t formatFieldAt(const char* s, size_t n, FormatField* field, const char** why) {
  size_t i = 1;
  memset(field, 0, sizeof *field);
  field->precision = -1;
  if (i < n && s[i] == '%') {
    field->conv = '%';
    return 2;
  }
  int f = 0;
  for (; i < n && strchr(FLAGS, s[i]) && s[i]; i++)
    if (f < (int)sizeof field->flags - 1 && !strchr(field->flags, s[i])) field->flags[f++] = s[i];
  field->width = fieldNumber(s, n, &i);
  bool tooLong = field->width < 0;
  if (i < n && s[i] == '.') {
    i++;
    field->precision = fieldNumber(s, n, &i);
    tooLong |= field->precision < 0;
  }
  if (tooLong) {
    *why = "a width or precision of more than 3 digits";
    return 0;
  }
  const char* badLength = nullptr;
  i += lengthModifier(s, n, i, &badLength);
  if (badLength) {
    *why = badLength;
    return 0;
  }
  if (i >= n) {
    *why = "a conversion cut off at the end of the format";
    return 0;
  }
  if (!strchr(CONVERSIONS, s[i]) || s[i] == 0) {
    *why = "an unknown conversion (use one of %d %i %u %x %X %o %c %s %%)";
    return 0;
  }
  field->conv = s[i];
  return i + 1;
}

int formatConversions(const char* s, size_t n, const char** why, size_t* at) {
  int count = 0;
  for (size_t i = 0; i < n; i++) {
    if (s[i] != '%') continue;
    FormatField field;
    size_t len = formatFieldAt(s + i, n - i, &field, why);
    *at = i;
    if (len == 0) return -1;
    count += field.conv != '%';
    i += len - 1;
  }
  return count;
}

namespace {

// The bytes of a c or s conversion, padded with blanks to the width.
void putPadded(const char* text, size_t n, const FormatField& field) {
  size_t pad = (size_t)field.width > n ? (size_t)field.width - n : 0;
  bool left = strchr(field.flags, '-') != nullptr;
  for (size_t k = 0; !left && k < pad; k++) putchar(' ');
  fwrite(text, 1, n, stdout);
  for (size_t k = 0; left && k < pad; k++) putchar(' ');
}

// One number through the C library, with the field rebuilt for a 64-bit
// argument (every word fits one).
void putNumber(Word v, const FormatField& field) {
  char host[24], out[2 * 1000 + 32];
  if (field.precision >= 0)
    snprintf(host, sizeof host, "%%%s%d.%dll%c", field.flags, field.width, field.precision,
             field.conv);
  else
    snprintf(host, sizeof host, "%%%s%dll%c", field.flags, field.width, field.conv);
  if (field.conv == 'd' || field.conv == 'i')
    snprintf(out, sizeof out, host, (long long)v);
  else
    snprintf(out, sizeof out, host, (unsigned long long)(uintptr_t)v);
  fputs(out, stdout);
}

// One conversion of value v; false after a run-time error.
bool putConversion(Word v, const FormatField& field) {
  if (field.conv == 'c') {
    char c = (char)(unsigned char)(uintptr_t)v;
    putPadded(&c, 1, field);
  } else if (field.conv == 's') {
    size_t n;
    size_t max = field.precision >= 0 ? (size_t)field.precision : SIZE_MAX;
    if (!aStringLength((const char*)v, max, &n)) {
      aRuntimeError("invalid memory access");
      return false;
    }
    putPadded((const char*)v, n, field);
  } else {
    putNumber(v, field);
  }
  return true;
}

// The character that a backslash and c stand for in a format, 0 for none.
char escaped(char c) {
  switch (c) {
    case 'n': return '\n';
    case 't': return '\t';
    case 'r': return '\r';
    case '\\': return '\\';
    default: return 0;
  }
}

}  // namespace

// A format that is not a literal is checked here, before anything is
// printed: the compiler checked the literal ones already.
Word aPrintf(Word format, Word a, Word b, Word c, Word d, Word e) {
  const Word values[] = {a, b, c, d, e};
  const char* s = (const char*)format;
  size_t n;
  const char* why = nullptr;
  size_t at = 0;
  if (!aStringLength(s, SIZE_MAX, &n)) {
    aRuntimeError("invalid memory access");
    return 0;
  }
  int count = formatConversions(s, n, &why, &at);
  if (count < 0) {
    aRuntimeError("printf format error : %s", why);
    return 0;
  }
  if (count > PRINTF_VALUES_MAX) {
    aRuntimeError("printf format error : more than %d values", (int)PRINTF_VALUES_MAX);
    return 0;
  }
  for (size_t i = 0, k = 0; i < n; i++) {
    if (s[i] == '\\' && i + 1 < n && escaped(s[i + 1])) {
      putchar(escaped(s[++i]));
      continue;
    }
    if (s[i] != '%') {
      putchar(s[i]);
      continue;
    }
    FormatField field;
    i += formatFieldAt(s + i, n - i, &field, &why) - 1;
    if (field.conv == '%')
      putchar('%');
    else if (!putConversion(values[k++], field))
      return 0;
  }
  return 0;
}
