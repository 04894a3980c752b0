// Token table and lexer: token boundaries, values, comments, interning and
// the fatal paths. The table is shared by every test in the binary, so the
// tests only rely on the fixed codes 0-45 and on texts they intern.
#include <gtest/gtest.h>
#include <setjmp.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "../../frontend/frontend.h"

namespace {

// Fills the table from FIXED_TOKENS only while it is empty, so that list takes the first codes
// before a test interns a word of its own. Tests that call this first can run alone or in any
// order.
void ensureFixedTokens() {
  aMallocInit();
  if (tokenCount == 0) tokenize(FIXED_TOKENS, tokenCodes, TOKEN_CODES_SIZE);
}

// Lexes text and maps the codes back to texts through tokenText. The buffer takes 64 tokens; for a
// longer text tokenize returns -1, the loop does not run and the result is empty.
std::vector<std::string> lex(const char* text) {
  ensureFixedTokens();
  int32_t out[64];
  int n = tokenize(text, out, 64);
  std::vector<std::string> texts;
  for (int i = 0; i < n; i++) texts.push_back(tokenText[out[i]]);
  return texts;
}

typedef std::vector<std::string> Tokens;

TEST(Lexer, FixedTokensHaveCodes0To45) {
  ensureFixedTokens();
  int32_t out[64];
  // The list is already interned, so this second pass has to find the existing rows: out[i] == i
  // holds only if no text occurs twice and the order was kept.
  ASSERT_EQ(tokenize(FIXED_TOKENS, out, 64), FIXED_TOKEN_COUNT);
  for (int i = 0; i < FIXED_TOKEN_COUNT; i++) EXPECT_EQ(out[i], i);
  EXPECT_STREQ(tokenText[T_D0], "0");
  EXPECT_STREQ(tokenText[T_D8], "8");
  EXPECT_STREQ(tokenText[T_COMMA], ",");
  EXPECT_STREQ(tokenText[T_TMP9], "_t9");
}

TEST(Lexer, TokenBoundaries) {
  struct Case {
    const char* text;
    Tokens tokens;
  };
  const Case cases[] = {
      {"a = -1;", {"a", "=", "-", "1", ";"}},
      {"x=1", {"x", "=", "1"}},
      {"x==-1", {"x", "==", "-", "1"}},
      {"x+=2", {"x", "+=", "2"}},
      // Operator runs are cut into the longest operators, left to right.
      {"x=-1", {"x", "=", "-", "1"}},
      {"5*-1", {"5", "*", "-", "1"}},
      {"a<-b", {"a", "<", "-", "b"}},
      {"i--)", {"i", "--", ")"}},
      {"{1,-5,7}", {"{", "1", ",", "-", "5", ",", "7", "}"}},
      {"x=!y", {"x", "=", "!", "y"}},
      {"x+++y", {"x", "++", "+", "y"}},
      {"a<<=b>>=c", {"a", "<<=", "b", ">>=", "c"}},
      {"a&&!b||~c^d", {"a", "&&", "!", "b", "||", "~", "c", "^", "d"}},
      {"c?a:b", {"c", "?", "a", ":", "b"}},
      {"a!==b", {"a", "!=", "=", "b"}},
      {"x=//c\ny", {"x", "=", "y"}},
      {"!!*0 !!**1 !!***2", {"!!*", "0", "!!**", "1", "!!***", "2"}},
      {"!!x", {"!", "!", "x"}},
      {"1.5", {"1", ".", "5"}},
      {"12ab 0x1F _t3", {"12ab", "0x1F", "_t3"}},
      {"f(a,b[2]){}", {"f", "(", "a", ",", "b", "[", "2", "]", ")", "{", "}"}},
      {"a\tb\rc\nd", {"a", "b", "c", "d"}},
      {"print 1; // note", {"print", "1", ";"}},
      {"a //x\nb", {"a", "b"}},
      {"#include <stdio.h>\nx", {"#", "x"}},
      {"a include b c\nd", {"a", "d"}},
      {"includes x", {"includes", "x"}},
      {"prints(\"a b\");", {"prints", "(", "\"a b\"", ")", ";"}},
      {"'x' ';' '\\'' '\\\\'+'\\x41'", {"'x'", "';'", "'\\''", "'\\\\'", "+", "'\\x41'"}},
      {"\"abc\nd", {"\"abc", "d"}},
      {"\"ab\tc\"", {"\"ab", "c", "\""}},
      {"  \n ", {}},
      {"a /* b\nc */ d", {"a", "d"}},
      {"x=2/*c*/*3", {"x", "=", "2", "*", "3"}},
      {"x=/*c*/1", {"x", "=", "1"}},
      {"a+// c\nb", {"a", "+", "b"}},
      {"/* /* */ e */", {"e", "*", "/"}},
      {"\"/* in a string */\"", {"\"/* in a string */\""}},
  };
  for (const Case& c : cases) EXPECT_EQ(lex(c.text), c.tokens) << c.text;
}

// Numbers read as strtol reads them, in the whole word; a compiler-made text
// that does not fit (hexConst's sixteen digits in runner32) wraps.
TEST(Lexer, NumberValues) {
  const bool wide = sizeof(Word) == 8;
  struct Case {
    const char* text;
    Word value;
  };
  // clang-format off
  const Case cases[] = {{"010", 8},          {"0x10", 16},     {"12ab", 12},
                        {"abc", 0},          {"08", 0},        {"0x", 0},
                        {"2147483647", 2147483647},            {"0", 0},
                        {"0xffffffff", wide ? (Word)0xffffffffLL : -1},
                        {"99999999999", wide ? (Word)99999999999LL : (Word)1215752191},
                        {"0xffffffffffffffff", -1},
                        {"'7'", 55},         {"-7", -7},       {"-2147483648", (Word)INT32_MIN}};
  // clang-format on
  ensureFixedTokens();
  for (const Case& c : cases) {
    TokenCode t = internToken(c.text, (int)strlen(c.text));
    EXPECT_EQ(tokenValue[t], c.value) << c.text;
  }
}

// A decimal number fits while the word holds it as a signed value, a hex or
// octal one while the word holds its bits; the digits after a non-digit do
// not count, as they do not count for the value.
TEST(Lexer, NumberFits) {
  const bool wide = sizeof(Word) == 8;
  struct Case {
    const char* text;
    bool fits32, fits64;
  };
  // clang-format off
  const Case cases[] = {
      {"2147483647", true, true},            {"2147483648", false, true},
      {"4294967295", false, true},           {"0xffffffff", true, true},
      {"0x100000000", false, true},          {"037777777777", true, true},
      {"040000000000", false, true},         {"9223372036854775807", false, true},
      {"9223372036854775808", false, false}, {"0xffffffffffffffff", false, true},
      {"0x10000000000000000", false, false}, {"01777777777777777777777", false, true},
      {"02000000000000000000000", false, false},
      {"0000000000000000000000000000000000001", true, true},
      {"12ab99999999999999999999", true, true}, {"abc", true, true}, {"'A'", true, true}};
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(numberFits(c.text), wide ? c.fits64 : c.fits32) << c.text;
}

// A character literal's value is its byte, escapes included; a byte above
// 127 counts from 128 up, never negative.
TEST(Lexer, CharacterValues) {
  struct Case {
    const char* source;
    Word value;
  };
  // clang-format off
  const Case cases[] = {{"'A'", 65},     {"'\\n'", 10},   {"'\\t'", 9},     {"'\\r'", 13},
                        {"'\\0'", 0},    {"'\\\\'", 92},  {"'\\''", 39},    {"'\\\"'", 34},
                        {"'\"'", 34},    {"'\\x41'", 65}, {"'\\xfF'", 255}, {"'\xe9'", 233},
                        {"' '", 32}};
  // clang-format on
  for (const Case& c : cases) {
    ensureFixedTokens();
    int32_t out[4];
    ASSERT_EQ(tokenize(c.source, out, 4), 1) << c.source;
    EXPECT_EQ(tokenValue[out[0]], c.value) << c.source;
    EXPECT_TRUE(isLiteralToken(out[0])) << c.source;
  }
}

TEST(Lexer, StringValuesAreCopiesWithoutQuotes) {
  struct Case {
    const char* source;
    const char* value;
  };
  // clang-format off
  const Case cases[] = {{"\"abc\"", "abc"}, {"\"\"", ""},       {"\"a b;\"", "a b;"},
                        {"\"xyz\n", "xyz"}, {"\"", ""},         {"\"q\"\n", "q"},
                        {"\"t\t", "t"}};
  // clang-format on
  for (const Case& c : cases) {
    ensureFixedTokens();
    int32_t out[4];
    ASSERT_GE(tokenize(c.source, out, 4), 1) << c.source;
    const char* v = (const char*)tokenValue[out[0]];
    ASSERT_NE(v, nullptr);
    EXPECT_STREQ(v, c.value) << c.source;
    // For an unclosed literal a pointer into tokenText, just past the opening quote, would read
    // correctly as well, so comparing the contents alone would not show a missing copy.
    EXPECT_NE(v, tokenText[out[0]] + 1);  // a block of its own
  }
}

TEST(Lexer, LiteralTokens) {
  struct Case {
    const char* text;
    bool literal;
  };
  // clang-format off
  const Case cases[] = {{"12", true},  {"0x1F", true}, {"-5", true},    {"\"s\"", true},
                        {"abc", false}, {"-", false},  {"'x'", true},  {"_t0", false},
                        {"-a", false}};
  // clang-format on
  ensureFixedTokens();
  for (const Case& c : cases)
    EXPECT_EQ(isLiteralToken(internToken(c.text, (int)strlen(c.text))), c.literal) << c.text;
  EXPECT_FALSE(isLiteralToken(-1));
  EXPECT_FALSE(isLiteralToken(tokenCount));
}

TEST(Lexer, IdentChars) {
  for (int c = 0; c < 256; c++) {
    bool want =
        (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    EXPECT_EQ(isIdentChar(c), want) << c;
  }
}

TEST(Lexer, InterningTwiceAddsNothing) {
  ensureFixedTokens();
  // The length 13 ends the token before " tail": internToken goes by the length passed, not by a
  // terminating zero.
  TokenCode a = internToken("lexerTwiceXYZ tail", 13);
  // Taken after the first interning, so that any row or pool byte added by the lookups below shows
  // up.
  int32_t rows = tokenCount, pool = textPoolUsed;
  EXPECT_EQ(internToken("lexerTwiceXYZ", 13), a);
  EXPECT_EQ(lex("lexerTwiceXYZ"), Tokens{"lexerTwiceXYZ"});
  EXPECT_EQ(tokenCount, rows);
  EXPECT_EQ(textPoolUsed, pool);
  EXPECT_EQ(tokenLength[a], 13);
  EXPECT_STREQ(tokenText[a], "lexerTwiceXYZ");
  // Same prefix, other length: a row of its own.
  EXPECT_NE(internToken("lexerTwiceXY", 12), a);
}

// Texts with the same first bytes whose lengths agree modulo 256 are still
// different tokens, whichever of the two is interned first.
TEST(Lexer, LengthsEqualModulo256StayApart) {
  ensureFixedTokens();
  struct Case {
    const char* head;
    char fill;
    int shortLen, longLen;
    bool longFirst;
  };
  const Case cases[] = {
      {"lxModA", 'x', 7, 263, true},  {"lxModB", 'x', 7, 263, false},
      {"1234567", '0', 7, 263, true}, {"lxModC", 'y', 3, 259, true},
      {"lxModD", 'z', 8, 264, true},  {"lxModE", 'x', 263, 519, false},
  };
  for (const Case& c : cases) {
    std::string shortText(c.head), longText(c.head);
    shortText.resize((size_t)c.shortLen, c.fill);
    longText.resize((size_t)c.longLen, c.fill);
    const std::string& first = c.longFirst ? longText : shortText;
    const std::string& second = c.longFirst ? shortText : longText;
    TokenCode a = internToken(first.data(), (int)first.size());
    TokenCode b = internToken(second.data(), (int)second.size());
    EXPECT_NE(a, b) << c.head;
    EXPECT_EQ(tokenLength[b], (int)second.size()) << c.head;
    EXPECT_EQ(internToken(first.data(), (int)first.size()), a) << c.head;
    EXPECT_EQ(internToken(second.data(), (int)second.size()), b) << c.head;
  }
}

TEST(Lexer, CapIsNeverExceeded) {
  ensureFixedTokens();
  // The third element lies beyond the cap of 2 passed below; -7 is no token code, so a write past
  // the cap is noticed.
  int32_t out[3] = {-7, -7, -7};
  EXPECT_EQ(tokenize("a b c", out, 2), -1);
  EXPECT_EQ(out[2], -7);
  EXPECT_EQ(tokenize("a b", out, 2), 2);
  EXPECT_EQ(tokenize("a b // c d e", out, 2), 2);
}

// Source lexing stops at what it cannot lex instead of ending the process,
// and tells where: the offsets of the tokens, or of the stopping character.
TEST(Lexer, SourceLexingReportsWhereItStopped) {
  struct Case {
    const char* text;
    int cap;
    LexStatus status;
    int count;
    int32_t stop;
    const char* message;
  } cases[] = {
      {"  ab = 1;\n\tx", 8, LEX_OK, 5, 12, ""},
      {"print $x;", 8, LEX_BAD_CHAR, 1, 6, "syntax error : $x;\n"},
      {"a // $\n\xc3\xa9", 8, LEX_BAD_CHAR, 1, 7, "syntax error : \xc3\xa9\n"},
      {"a b c", 2, LEX_TOO_MANY, 2, 4, ""},
      {"x = 'a b';", 8, LEX_BAD_CHAR, 2, 4, "syntax error : 'a b';\n"},
      {"x = '\\q';", 8, LEX_BAD_CHAR, 2, 4, "syntax error : '\\q';\n"},
      {"x = 'a", 8, LEX_BAD_CHAR, 2, 4, "syntax error : 'a\n"},
      {"x = '';", 8, LEX_BAD_CHAR, 2, 4, "syntax error : '';\n"},
      {"x = '\\x4';", 8, LEX_BAD_CHAR, 2, 4, "syntax error : '\\x4';\n"},
      {"x = '\t';", 8, LEX_BAD_CHAR, 2, 4, "syntax error : '\t';\n"},
  };
  ensureFixedTokens();
  for (const Case& c : cases) {
    int32_t out[8], offsets[8];
    testing::internal::CaptureStdout();
    LexResult r = tokenizeSource(c.text, out, offsets, c.cap);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message) << c.text;
    EXPECT_EQ(r.status, c.status) << c.text;
    EXPECT_EQ(r.count, c.count) << c.text;
    EXPECT_EQ(r.stop, c.stop) << c.text;
  }
  int32_t out[8], offsets[8];
  tokenizeSource("  ab = 1;\n\tx", out, offsets, 8);
  const int32_t want[] = {2, 5, 7, 8, 11};
  for (int i = 0; i < 5; i++) EXPECT_EQ(offsets[i], want[i]) << i;
}

// Braces count by the lexer's own tokens: not in strings, comments or
// after "include"; counting stops at a character that starts no token.
TEST(Lexer, BraceBalanceFollowsTokens) {
  struct Case {
    const char* text;
    int balance;
    bool lexError;
  } cases[] = {
      {"for (;;) {", 1, false},          {"} else {", 0, false},   {"if (a) { if (b) {", 2, false},
      {"prints \"{{\"; // {", 0, false}, {"prints '{'", 0, false}, {"} }", -2, false},
      {"{ include {", 1, false},         {"{ { $ {", 2, true},     {"prints \"{", 0, false},
      {"{ /* { */ {", 2, false},         {"{ /* {", 1, true},
  };
  for (const Case& c : cases) {
    bool lexError = !c.lexError;
    EXPECT_EQ(braceBalance(c.text, &lexError), c.balance) << c.text;
    EXPECT_EQ(lexError, c.lexError) << c.text;
  }
}

// Line by line, as the prompt reads: a line may start or end inside a
// comment, and an open comment is no lexer error.
TEST(Lexer, BraceBalanceAcrossCommentLines) {
  struct Case {
    const char* text;
    bool inCommentBefore;
    int balance;
    bool inCommentAfter;
  } cases[] = {
      {"x = 1; /* { open", false, 0, true}, {"still { in it", true, 0, true},
      {"} */ {", true, 1, false},           {"*/", true, 0, false},
      {"/* a */ /* b", false, 0, true},
  };
  for (const Case& c : cases) {
    bool inComment = c.inCommentBefore, lexError = true;
    EXPECT_EQ(braceBalanceFrom(c.text, &inComment, &lexError), c.balance) << c.text;
    EXPECT_EQ(inComment, c.inCommentAfter) << c.text;
    EXPECT_FALSE(lexError) << c.text;
  }
}

// Parentheses and brackets count as braces do, each on its own: not in
// strings, character constants or comments, nor past a line's open comment.
TEST(Lexer, GroupBalanceCountsEachGroup) {
  struct Case {
    const char* text;
    bool inCommentBefore;
    GroupBalance want;
  } cases[] = {
      {"printf(\"%d\\n\",", false, {0, 1, 0}},
      {"if (a > 0 &&", false, {0, 1, 0}},
      {"b > 0) { print 1; }", false, {0, -1, 0}},
      {"x = a[b[1] +", false, {0, 0, 1}},
      {"f(a[1)]", false, {0, 0, 0}},
      {"prints \"([\"; x = ')';", false, {0, 0, 0}},
      {"f(1 /* ( [ */, 2)", false, {0, 0, 0}},
      {"( [ */ ) ] (", true, {0, 0, -1}},
      {"if (x) { f(", false, {1, 1, 0}},
      {"x = '(' + (", false, {0, 1, 0}},
  };
  for (const Case& c : cases) {
    bool inComment = c.inCommentBefore, lexError = true;
    GroupBalance got = groupBalanceFrom(c.text, &inComment, &lexError);
    EXPECT_EQ(got.braces, c.want.braces) << c.text;
    EXPECT_EQ(got.parens, c.want.parens) << c.text;
    EXPECT_EQ(got.brackets, c.want.brackets) << c.text;
    EXPECT_FALSE(lexError) << c.text;
  }
}

// Catches aExit through the hook so that the process and its table survive.
jmp_buf exitJump;
int exitStatus;
// longjmp runs no destructors, so the frames between the setjmp and this hook must hold no objects
// that need one. The function that called setjmp must still be active.
void jumpOnExit(int status) {
  exitStatus = status;
  longjmp(exitJump, 1);
}

TEST(Lexer, BadCharacterIsSyntaxError) {
  // Control bytes of the text are shown as '?' (a line feed as itself).
  const char* cases[][2] = {{"a \f b", "syntax error : ? b\n"},
                            {"print $x;", "syntax error : $x;\n"},
                            {"x $ 1234567890123", "syntax error : $ 12345678\n"},
                            {"\x80z", "syntax error : \x80z\n"},
                            {"a\x01", "syntax error : ?\n"},
                            {"@\x1b[2J\x7f\n", "syntax error : @?[2J?\n\n"}};
  ensureFixedTokens();
  for (auto& c : cases) {
    int32_t out[8];
    testing::internal::CaptureStdout();
    aExitHook = jumpOnExit;
    exitStatus = -1;
    if (setjmp(exitJump) == 0) tokenize(c[0], out, 8);
    aExitHook = nullptr;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c[1]);
    EXPECT_EQ(exitStatus, 1) << c[0];
  }
}

// Growing the table would spoil it for the other tests (they keep rows
// beyond every token of their own): the tests that grow it run in a child,
// which exits with 0 when every check held and prints the first that did not.
#define CHILD_CHECK(cond)                     \
  do {                                        \
    if (!(cond)) {                            \
      fprintf(stderr, "failed: %s\n", #cond); \
      exit(1);                                \
    }                                         \
  } while (0)

// Past its static rows and its first pool block the table keeps every code,
// text and value, and lookups still find the first rows.
void growTable() {
  TokenCode first = internToken("growFirst", 9);
  const char* firstText = tokenText[first];
  Word* firstCell = &tokenValue[first];
  tokenValue[first] = 77;
  int base = tokenCount;
  char text[32];
  for (int i = 0; i < 3 * TOKEN_ROWS_STATIC; i++) {
    int n = snprintf(text, sizeof text, i % 2 ? "grow%d" : "%d", 100000 + i);
    CHILD_CHECK(internToken(text, n) == base + i);
  }
  CHILD_CHECK(tokenCount == base + 3 * TOKEN_ROWS_STATIC);
  CHILD_CHECK(&tokenValue[first] != firstCell);  // the column moved, the text did not
  CHILD_CHECK(tokenText[first] == firstText && tokenValue[first] == 77);
  CHILD_CHECK(internToken("growFirst", 9) == first && internToken(";", 1) == T_SEMI);
  CHILD_CHECK(tokenValue[base + 2] == 100002 && strcmp(tokenText[base + 3], "grow100003") == 0);
  std::string big = "\"" + std::string(3 * TEXT_POOL_SIZE, 'q') + "\"";
  TokenCode s = internToken(big.data(), (int)big.size());
  CHILD_CHECK(tokenLength[s] == (int)big.size() && tokenText[s] == big);
  CHILD_CHECK(strlen((const char*)tokenValue[s]) == (size_t)(3 * TEXT_POOL_SIZE));
  CHILD_CHECK(internToken(big.data(), (int)big.size()) == s);
  CHILD_CHECK(lex("grow100001 100000") == (Tokens{"grow100001", "100000"}));
  exit(0);
}

TEST(Lexer, TableGrowsPastItsStaticRows) {
  ensureFixedTokens();
  EXPECT_EXIT(growTable(), ::testing::ExitedWithCode(0), "");
}

// A source text stops short of the reserve with "too many tokens" and adds
// nothing for the token that does not fit; the compiler's own names take
// the reserve, and only beyond the whole table does interning end the
// process.
void fillToBound() {
  tokenTableLimit = tokenCount + TOKEN_ROWS_RESERVE + 2;
  int32_t out[8];
  LexResult r = tokenizeSource("fillA fillB fillC", out, nullptr, 8);
  CHILD_CHECK(r.status == LEX_TABLE_FULL && r.count == 2 && r.stop == 12);
  r = tokenizeSource("fillA fillB", out, nullptr, 8);
  CHILD_CHECK(r.status == LEX_OK && r.count == 2 && !tokenTableIntoReserve());
  internToken("_x", 2);
  CHILD_CHECK(tokenTableIntoReserve());
  char name[16];
  for (int i = 1; i < TOKEN_ROWS_RESERVE; i++)
    internToken(name, snprintf(name, sizeof name, "_x%d", i));
  CHILD_CHECK(tokenCount == tokenTableLimit);
  internToken("fillD", 5);
  exit(0);
}

TEST(Lexer, TableBoundStopsTheTextThenTheProcess) {
  ensureFixedTokens();
  EXPECT_EXIT(
      {
        dup2(2, 1);
        fillToBound();
      },
      ::testing::ExitedWithCode(1), "too many tokens\ntoo many tokens\n");
}

}  // namespace
