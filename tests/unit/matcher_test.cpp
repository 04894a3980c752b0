// Phrase matcher: the three wildcards, the span rule and the pattern cache.
// Phrase ids are process-wide and each is bound to one pattern text, so
// every pattern here has an id of its own from the range the compiler
// leaves free.
#include <gtest/gtest.h>

#include <vector>

#include "../../frontend/frontend.h"

namespace {

// Tokenizes source into tokenCodes with the compiler's framing behind it:
// one ";" and four ".".
void loadSource(const char* source) {
  aMallocInit();
  if (tokenCount == 0) tokenize(FIXED_TOKENS, tokenCodes, TOKEN_CODES_SIZE);
  // The cap is five short of the buffer so that the framing, written at n to n + 4, fits behind
  // the longest source accepted.
  int n = tokenize(source, tokenCodes, TOKEN_CODES_SIZE - 5);
  // Keeps a result of -1 from being used as an index below. ASSERT leaves just this helper; the
  // calling test goes on.
  ASSERT_GE(n, 0);
  tokenCodes[n] = T_SEMI;
  for (int i = 1; i <= 4; i++) tokenCodes[n + i] = T_DOT;
}

// A span is half-open: end is the index after its last token, and start == end means it is empty.
struct Slot {
  int slot, start, end;  // end -1: a "!!*" slot, whose end is not set
};

struct Case {
  int id;
  const char* pattern;
  const char* source;
  int pc;
  int matched;
  int matchEnd;  // checked on success
  std::vector<Slot> slots;
  bool commas = false;  // spans run over "," outside brackets
};

TEST(Matcher, WildcardAndSpanCases) {
  // clang-format off
  const Case cases[] = {
      {45, "print !!**0;", "print ;", 0, 0, 0, {}},
      {46, "print !!***0;", "print ;", 0, 1, 2, {{0, 1, 1}}},
      {47, "( !!**0 )", "(a[i]) + b", 0, 1, 6, {{0, 1, 5}}},
      {48, "aSetPix0(!!***8, !!**0, !!**1, !!**2);", "aSetPix0(, f(x, y), 2, 3);", 0, 1, 15,
       {{8, 2, 2}, {0, 3, 9}, {1, 10, 11}, {2, 12, 13}}},
      {45, "print !!**0;", "print (a;", 0, 0, 0, {}},
      {49, "!!***0;", "a);", 0, 0, 0, {}},
      {49, "!!***0;", "a b;", 0, 1, 3, {{0, 0, 2}}},
      {50, "goto !!*0;", "goto 5;", 0, 1, 3, {{0, 1, -1}}},
      {50, "goto !!*0;", "goto (;", 0, 1, 3, {{0, 1, -1}}},
      {50, "goto !!*0;", "goto ;;", 0, 1, 3, {{0, 1, -1}}},
      {50, "goto !!*0;", "goto a b;", 0, 0, 0, {}},
      {51, "if (!!**0) goto !!*1;", "if ( x < 1 ) goto L ;", 0, 1, 9, {{0, 2, 5}, {1, 7, -1}}},
      {52, "if ( !!**0 ) {", "if (a(b]) {", 0, 1, 8, {{0, 2, 6}}},
      {53, "for (!!***0; !!***1; !!***2) {", "for (i = 0; i < n; i++) {", 0, 1, 14,
       {{0, 2, 5}, {1, 6, 9}, {2, 10, 12}}},
      {53, "for (!!***0; !!***1; !!***2) {", "for (;;) {", 0, 1, 6,
       {{0, 2, 2}, {1, 3, 3}, {2, 4, 4}}},
      {54, "!!*0 = !!**1;", "x = { a , b } ;", 0, 0, 0, {}},
      {54, "!!*0 = !!**1;", "x = { a } ;", 0, 1, 6, {{0, 0, -1}, {1, 2, 5}}},
      {55, "print !!**0;", "x; print 1 + 2;", 2, 1, 7, {{0, 3, 6}}},
      {55, "print !!**0;", "x; print 1 + 2;", 0, 0, 0, {}},
      {56, "print !!**0", "print a, b;", 0, 1, 2, {{0, 1, 2}}},
      // A whole expression's spans hold the comma operator; a bracket or
      // ";" still ends them.
      {49, "!!***0;", "a = 1, b = 2;", 0, 1, 8, {{0, 0, 7}}, true},
      {49, "!!***0;", "a = 1, b = 2;", 0, 0, 0, {}},
      {53, "for (!!***0; !!***1; !!***2) {", "for (i = 0, j = 1; ; i++, j--) {", 0, 1, 18,
       {{0, 2, 9}, {1, 10, 10}, {2, 11, 16}}, true},
      {47, "( !!**0 )", "(a, (b, c)) , d", 0, 1, 9, {{0, 1, 8}}, true},
      {48, "aSetPix0(!!***8, !!**0, !!**1, !!**2);", "aSetPix0(, 1, 2, 3);", 0, 0, 0, {},
       true},
  };
  // clang-format on
  for (const Case& c : cases) {
    loadSource(c.source);
    matchEnd = -99;
    EXPECT_EQ(matchPhrase(c.id, c.pattern, c.pc, c.commas), c.matched)
        << c.pattern << " @ " << c.source;
    if (!c.matched) {
      EXPECT_EQ(matchEnd, -99) << "matchEnd is written only on success";
      continue;
    }
    EXPECT_EQ(matchEnd, c.matchEnd) << c.pattern << " @ " << c.source;
    for (const Slot& s : c.slots) {
      EXPECT_EQ(wildStart[s.slot], s.start) << c.pattern << " slot " << s.slot;
      if (s.end >= 0) {
        EXPECT_EQ(wildEnd[s.slot], s.end) << c.pattern << " slot " << s.slot;
      }
    }
  }
}

TEST(Matcher, OneTokenWildcardLeavesSpanEndAlone) {
  loadSource("goto x;");
  // A one-token slot reports its start alone, so a caller that reads wildEnd for it gets whatever
  // an earlier match left there.
  wildEnd[0] = 1234;
  ASSERT_EQ(matchPhrase(50, "goto !!*0;", 0), 1);
  EXPECT_EQ(wildEnd[0], 1234);
}

TEST(Matcher, PatternIsLexedOnceAndSpacingDoesNotMatter) {
  loadSource("if (a) goto b;");
  ASSERT_EQ(matchPhrase(57, "if (!!**0) goto !!*1;", 0), 1);
  // Counted after the first use of id 57. The unfamiliar words passed next would add rows if they
  // were lexed; id 58 is lexed, but its words are already interned.
  int32_t rows = tokenCount;
  // Later calls read the cache, not the text.
  EXPECT_EQ(matchPhrase(57, "ignored after the first use", 0), 1);
  EXPECT_EQ(matchPhrase(58, "if ( !!**0 ) goto !!*1 ;", 0), 1);
  EXPECT_EQ(tokenCount, rows);
}

TEST(Matcher, FirstUseInternsThePatternWords) {
  loadSource("x");
  int32_t rows = tokenCount;
  // The match fails at the first token, x, yet the whole pattern is lexed and cached: one row for
  // the new word, none for the wildcard, and none on the second call.
  EXPECT_EQ(matchPhrase(59, "matcherOnlyWordQ !!*0;", 0), 0);
  EXPECT_EQ(tokenCount, rows + 1);
  EXPECT_EQ(matchPhrase(59, "matcherOnlyWordQ !!*0;", 0), 0);
  EXPECT_EQ(tokenCount, rows + 1);
}

// Each call ends a child process, so the cache of this one stays as it was. The causes are an id
// that is too high, a pattern of 32 tokens (26 letters and 6 digits), and a wildcard without its
// slot number.
TEST(Matcher, BadPatternsAreInternalErrors) {
  loadSource("x");
  EXPECT_EXIT(matchPhrase(100, "x", 0), ::testing::ExitedWithCode(1), "internal error #1");
  EXPECT_EXIT(matchPhrase(60, "a b c d e f g h i j k l m n o p q r s t u v w x y z 1 2 3 4 5 6", 0),
              ::testing::ExitedWithCode(1), "internal error #2");
  EXPECT_EXIT(matchPhrase(61, "print !!*", 0), ::testing::ExitedWithCode(1), "internal error #3");
}

}  // namespace
