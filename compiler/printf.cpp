// printf as a statement: "printf(format, values...);" with up to the
// built-in call's limit of six words, so a format and at most five values.
//
// The argument list is split with two phrases, "!!**0 ," for every argument
// but the last and "!!**0 ) ;" for the last, so that each argument is a span
// exactly as the matcher cuts spans everywhere else (commas inside brackets
// belong to the argument). The values not given are the constant 0. A
// format written as a string literal is checked here with the runtime's own
// parser: an unknown conversion, or fewer or more values than it converts,
// is a compile error whose note points at the format. Any other format is
// checked by the built-in when it runs.
#include <string.h>

#include "compiler_internal.h"

namespace {

enum { PRINTF_ARGS_MAX = 1 + PRINTF_VALUES_MAX };
static_assert(PRINTF_ARGS_MAX == 6 && (int)PRINTF_ARGS_MAX <= (int)WILD_SLOTS,
              "the format and its values fill the built-in's six words");

// Splits the arguments from pos into start/end; their count, or -1 when the
// list is not one (its ")" and ";" missing, an empty argument), or
// PRINTF_ARGS_MAX + 1 when there are more than the built-in takes.
int splitArguments(int pos, int32_t* start, int32_t* end) {
  for (int k = 0;; k++) {
    bool more = matchAt(PH_ARG_MORE, pos);
    if (!more && !matchAt(PH_ARG_LAST, pos)) return -1;
    if (k == PRINTF_ARGS_MAX) return PRINTF_ARGS_MAX + 1;
    start[k] = wildStart[0];
    end[k] = wildEnd[0];
    pos = matchEnd;
    if (!more) return k + 1;
  }
}

// 0 when the format at position pos is no literal or fits `values` values;
// -1 after the message.
int checkLiteralFormat(int pos, int values) {
  TokenCode t = tokenCodes[pos];
  if (tokenText[t][0] != '"') return 0;
  const char* s = (const char*)tokenValue[t];
  const char* why = nullptr;
  size_t at = 0, n = strlen(s);
  int wanted = formatConversions(s, n, &why, &at);
  if (wanted < 0) {
    size_t shown = 2 + strspn(s + at + 1, "-0+ 123456789.lhzjt");
    if (shown > n - at) shown = n - at;
    reportError("printf format error : %.*s : %s\n", (int)shown, s + at, why);
  } else if (wanted != values) {
    reportError("printf format error : the format converts %d value%s, %d given\n", wanted,
                wanted == 1 ? "" : "s", values);
  } else {
    return 0;
  }
  failNear(pos);
  return -1;
}

}  // namespace

int stmtPrintf(const StmtRow& row, int, Word* err) {
  int32_t start[PRINTF_ARGS_MAX], end[PRINTF_ARGS_MAX];
  int n = splitArguments(matchEnd, start, end);
  int next = matchEnd;
  if (n < 0) {
    *err = -1;
    return 1;
  }
  if (n > PRINTF_ARGS_MAX) {
    reportError("printf format error : more than %d values\n", (int)PRINTF_VALUES_MAX);
    failNear(start[0]);
    return -1;
  }
  if (end[0] == start[0] + 1 && checkLiteralFormat(start[0], n - 1) < 0) return -1;
  for (int k = 0; k < PRINTF_ARGS_MAX; k++) {
    wildStart[k] = k < n ? start[k] : next;
    wildEnd[k] = k < n ? end[k] : next;
  }
  compileCall(nullptr, (BuiltinId)row.builtin, err);
  matchEnd = next;
  return 1;
}
