// The one table of built-ins that every caller uses (builtinTable).
//
// The table is generated from the BUILTINS X-macro: name, host entry,
// argument count and purity. In runner64, native code of the Microsoft
// convention calls a twin of each built-in declared with that convention;
// the twin only forwards to the host function, so both entries behave alike
// and builtinByEntry recognises either.
//
// The table lives in a file of its own because it names every built-in's
// entry: kept in the file of some built-ins, it and the files of the others
// (which use that file's helpers, such as the array allocator) would call
// each other.
#include "runtime.h"

#if defined(__x86_64__)
#define MS_TWIN(name, argc, pure)                                                                 \
  static __attribute__((ms_abi)) Word name##_ms(Word a, Word b, Word c, Word d, Word e, Word f) { \
    return name(a, b, c, d, e, f);                                                                \
  }
BUILTINS(MS_TWIN)
#undef MS_TWIN
#define MS_ENTRY(name) (Word) & name##_ms
#else
#define MS_ENTRY(name) (Word) & name
#endif

#define TABLE_ROW(name, argc, pure) {#name, &name, MS_ENTRY(name), argc, pure != 0},
const Builtin builtinTable[] = {BUILTINS(TABLE_ROW)};
#undef TABLE_ROW
#undef MS_ENTRY

#define COUNT_ONE(name, argc, pure) +1
const int builtinCount = 0 BUILTINS(COUNT_ONE);
static_assert(sizeof builtinTable / sizeof builtinTable[0] == 0 BUILTINS(COUNT_ONE) &&
                  0 BUILTINS(COUNT_ONE) == BUILTIN_COUNT,
              "one table row per built-in, in BuiltinId order");
#undef COUNT_ONE

const Builtin* builtinByEntry(Word entry) {
  for (int i = 0; i < builtinCount; i++) {
    const Builtin& b = builtinTable[i];
    if ((Word)b.entry == entry || b.msEntry == entry) return &b;
  }
  return nullptr;
}
