// Phrase matcher.
//
// A phrase is a pattern text in the script language's own tokens, lexed once
// on first use into a per-id cache of token codes and from then on matched as
// an integer sequence against tokenCodes. Wildcards are a marker token
// followed by a digit token naming a slot: "!!*" takes exactly one token,
// "!!**" a non-empty span and "!!***" a possibly empty span. A span ends
// before ";" (always), before "," at bracket depth 0, or before a closing
// bracket that would take the depth below 0; "(" and "[" count together, so
// the pattern's next literal token finds the bracket that closes the span.
// A phrase whose spans are whole expressions (a condition, an expression
// statement, a group) is matched with `commas`: its spans run over "," at
// depth 0 too, where the comma operator joins two expressions; argument
// lists keep the comma as their separator.
// Token codes never change once interned, so the cache is cleared only
// with the whole table (tokenTableReset, the harnesses' seam).
#include <stdlib.h>
#include <string.h>

#include "frontend.h"

int32_t wildStart[WILD_SLOTS];
int32_t wildEnd[WILD_SLOTS];
int32_t matchEnd;

namespace {

enum { PATTERN_MAX = 31, CACHE_COUNT_ENTRY = 31 };

// Entries 0-30: the pattern's token codes; entry 31: their count (0 = not
// lexed yet).
int32_t phraseCache[PHRASE_IDS][PATTERN_MAX + 1];

bool isWildcard(int32_t t) { return t == T_WILD1 || t == T_WILD2 || t == T_WILD3; }
bool isSlotDigit(int32_t t) { return t >= T_D0 && t <= T_D8; }

// Lexes a pattern into its cache entry; a pattern the matcher cannot use is
// a fault in the compiler's own texts, not in the user's source.
const int32_t* cachedPattern(int id, const char* pattern) {
  if (id < 0 || id >= PHRASE_IDS) aFatal("matchPhrase: internal error #1 (phrase id %d)", id);
  int32_t* entry = phraseCache[id];
  if (entry[CACHE_COUNT_ENTRY] > 0) return entry;
  int n = tokenize(pattern, entry, PATTERN_MAX);
  if (n < 0) aFatal("matchPhrase: internal error #2 (pattern %d longer than 31 tokens)", id);
  for (int i = 0; i < n; i++) {
    if (!isWildcard(entry[i])) continue;
    if (i + 1 >= n || !isSlotDigit(entry[i + 1]))
      aFatal("matchPhrase: internal error #3 (wildcard without slot in pattern %d)", id);
    i++;
  }
  entry[CACHE_COUNT_ENTRY] = n;
  return entry;
}

// Scans a span from j; returns its end and leaves the final bracket depth in
// *depth (positive when ";" came with brackets still open, -1 when an
// unmatched closing bracket ended it). The array's end also ends a span,
// and so does a "," at depth 0 unless `commas`.
int spanEnd(int j, int* depth, bool commas) {
  int d = 0;
  for (; j < TOKEN_CODES_SIZE; j++) {
    int32_t t = tokenCodes[j];
    if (t == T_SEMI || (t == T_COMMA && d == 0 && !commas)) break;
    if (t == T_LPAREN || t == T_LBRACK) d++;
    if (t == T_RPAREN || t == T_RBRACK) {
      if (--d < 0) break;
    }
  }
  *depth = d;
  return j;
}

}  // namespace

int matchPhrase(int id, const char* pattern, int pc, bool commas) {
  const int32_t* pat = cachedPattern(id, pattern);
  int n = pat[CACHE_COUNT_ENTRY];
  int p = pc;
  if (p < 0) return 0;
  for (int i = 0; i < n; i++) {
    int32_t t = pat[i];
    if (!isWildcard(t)) {
      if (p >= TOKEN_CODES_SIZE || tokenCodes[p] != t) return 0;
      p++;
      continue;
    }
    int s = pat[++i] - T_D0;
    wildStart[s] = p;
    if (t == T_WILD1) {
      p++;
      continue;
    }
    int depth;
    int e = spanEnd(p, &depth, commas);
    wildEnd[s] = e;
    if ((t == T_WILD2 && e == p) || depth > 0) return 0;
    p = e;
  }
  matchEnd = p;
  return 1;
}

int matchKnownPhrase(int id, const char* pattern, int pc, bool commas) {
  if (id >= 0 && id < PHRASE_IDS && phraseCache[id][CACHE_COUNT_ENTRY] == 0 &&
      !tokensKnown(pattern))
    return 0;
  return matchPhrase(id, pattern, pc, commas);
}

// Here rather than in the lexer, since it resets all three parts of the
// front end: the rows (tokentable.cpp), the fixed tokens lexed again, and
// the phrases. String values are the table's own malloc copies; they go
// with their rows.
void tokenTableReset() {
  for (int i = 0; i < tokenCount; i++)
    if (tokenText[i][0] == '"') free((void*)tokenValue[i]);
  tokenRowsReset();
  int32_t codes[FIXED_TOKEN_COUNT];
  tokenize(FIXED_TOKENS, codes, FIXED_TOKEN_COUNT);
  memset(phraseCache, 0, sizeof phraseCache);
}
