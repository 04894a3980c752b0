// Token table and lexer.
//
// The table is three parallel columns indexed by TokenCode plus a text pool
// holding every token text once, NUL-terminated; their storage and the
// lookup index are in tokentable.cpp. The table only grows; a text keeps its
// code and value for the whole process. A source text may fill the table up
// to its reserve: beyond that, or at a character that starts no token, that
// text's compilation ends (tokenizeSource). The compiler's own names and the
// phrase patterns' tokens take rows from the reserve (internToken, tokenize),
// which the compiler keeps by stopping at each statement while the table is
// nearly full; a table full even so ends the process, since the compilation
// cannot go on without the row.
//
// The lexer knows four token classes by their first character: single
// punctuation, identifier runs (letters, digits and '_' together, so "12ab"
// is one token), operators, string literals that end at their closing
// quote or just before a control character, and character literals
// (literal.cpp), which start no token unless they are well formed. A run of
// operator characters is cut into the longest operators of OPERATORS, left
// to right, as C cuts it: "x=-1" is x, =, -, 1 and "i--)" is i, --, ).
// Every operator character is an operator by itself, so no run leaves a
// piece the table lacks; a piece that makes no sense where it stands is the
// compiler's syntax error. A run that is one operator of the table is one
// token, as it always was.
// Comments are "//" to the end of the line and "/*" up to the next "*/",
// over any number of lines; a "/*" starts a comment wherever a token could
// start, so "x=/*c*/1" is "x", "=", "1". A "/*" without its "*/" stops the
// text like a character that starts no token, and the prompt reads on while
// a typed entry ends inside one (braceBalanceFrom).
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "frontend.h"

#define FIXED_TOKEN_LIST                                                                    \
  "; . !!* !!** !!*** 0 1 2 3 4 5 6 7 8 ( ) [ ] { } == != < >= <= > + - * / % & >> ++ = , " \
  "_t0 _t1 _t2 _t3 _t4 _t5 _t6 _t7 _t8 _t9"
const char FIXED_TOKENS[] = FIXED_TOKEN_LIST;

// The FixedToken enum and the list must agree: checked at compile time.
namespace {
constexpr int countWords(const char* s) {
  int n = 0;
  for (int i = 0; s[i]; i++)
    if (s[i] != ' ' && (i == 0 || s[i - 1] == ' ')) n++;
  return n;
}
// True when word k of the single-spaced list s is exactly w.
constexpr bool wordIs(const char* s, int k, const char* w) {
  int i = 0;
  for (; k > 0; i++)
    if (s[i] == ' ') k--;
  int j = 0;
  for (; w[j]; j++)
    if (s[i + j] != w[j]) return false;
  return s[i + j] == ' ' || s[i + j] == 0;
}
static_assert(countWords(FIXED_TOKEN_LIST) == FIXED_TOKEN_COUNT, "fixed token count");
static_assert(wordIs(FIXED_TOKEN_LIST, T_SEMI, ";") && wordIs(FIXED_TOKEN_LIST, T_WILD3, "!!***") &&
                  wordIs(FIXED_TOKEN_LIST, T_D0, "0") && wordIs(FIXED_TOKEN_LIST, T_D8, "8") &&
                  wordIs(FIXED_TOKEN_LIST, T_LPAREN, "(") &&
                  wordIs(FIXED_TOKEN_LIST, T_RBRACE, "}") && wordIs(FIXED_TOKEN_LIST, T_EQ, "==") &&
                  wordIs(FIXED_TOKEN_LIST, T_GT, ">") && wordIs(FIXED_TOKEN_LIST, T_AMP, "&") &&
                  wordIs(FIXED_TOKEN_LIST, T_COMMA, ",") &&
                  wordIs(FIXED_TOKEN_LIST, T_TMP0, "_t0") &&
                  wordIs(FIXED_TOKEN_LIST, T_TMP9, "_t9"),
              "FixedToken codes follow FIXED_TOKENS");
}  // namespace

int32_t tokenCodes[TOKEN_CODES_SIZE];

namespace {

const char PUNCTUATION[] = "(){}[];,";
constexpr char OPERATOR_CHARS[] = "=+-*/!%&~|<>?:.#^";

// The operators a run of OPERATOR_CHARS is cut into: the language's
// operators, the phrase wildcards, the comment opener (so that "x=//c" is a
// comment after "=") and every operator character alone.
// clang-format off
constexpr const char* OPERATORS[] = {
    "!!***", "!!**", "!!*", "<<=", ">>=",
    "==", "!=", ">=", "<=", "<<", ">>", "++", "--", "&&", "||",
    "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "//",
    "=", "+", "-", "*", "/", "!", "%", "&", "~", "|", "<", ">", "?", ":", ".", "#", "^",
};
// clang-format on
constexpr bool singlesPresent() {
  for (const char* c = OPERATOR_CHARS; *c; c++) {
    bool found = false;
    for (const char* op : OPERATORS) found |= op[0] == *c && op[1] == 0;
    if (!found) return false;
  }
  return true;
}
static_assert(singlesPresent(), "every operator character is an operator by itself");

// Length of the longest operator at p (p[0] is an operator character).
int operatorLength(const char* p) {
  int best = 1;
  for (const char* op : OPERATORS) {
    if (op[0] != p[0]) continue;
    int n = (int)strlen(op);
    if (n > best && strncmp(p, op, (size_t)n) == 0) best = n;
  }
  return best;
}

bool isBlank(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// strchr would also match the terminating NUL; c is never NUL here.
bool inSet(const char* set, int c) { return c != 0 && strchr(set, c) != nullptr; }

// A double-quoted token's contents as a malloc'ed NUL-terminated copy. A
// closed literal loses both quotes; an unclosed one (cut at its line end)
// only the opening quote. Reads nothing outside the n bytes at p.
Word stringValue(const char* p, int n) {
  int len = (n >= 2 && p[n - 1] == '"') ? n - 2 : n - 1;
  char* s = (char*)malloc((size_t)len + 1);
  if (!s) aFatal("internToken: out of memory");
  memcpy(s, p + 1, (size_t)len);
  s[len] = 0;
  return (Word)s;
}

// Length of the token starting at p, or 0 when no token starts there.
int tokenLengthAt(const char* p) {
  int c = (unsigned char)p[0];
  if (inSet(PUNCTUATION, c)) return 1;
  int n = 0;
  if (isIdentChar(c)) {
    while (isIdentChar((unsigned char)p[n])) n++;
  } else if (inSet(OPERATOR_CHARS, c)) {
    n = operatorLength(p);
  } else if (c == '\'') {
    n = charLiteralLength(p);
  } else if (c == '"') {
    n = 1;
    while ((unsigned char)p[n] >= 0x20 && p[n] != c) n++;
    if (p[n] == c) n++;
  }
  return n;
}

bool startsComment(const char* p, int n) {
  return (n >= 2 && p[0] == '/' && p[1] == '/') || (n == 7 && memcmp(p, "include", 7) == 0);
}

// The end of a block comment whose text starts at p (behind its "/*"), or
// null when the text ends first.
const char* blockCommentEnd(const char* p) {
  const char* e = strstr(p, "*/");
  return e ? e + 2 : nullptr;
}

// Skips blanks, comments and the rest of a line after "include"; returns
// the next token's first character (the NUL at the end) with its length in
// *n, which is 0 at the end, at a character that starts no token and at a
// "/*" that is never closed.
const char* nextToken(const char* p, int* n) {
  for (;;) {
    while (isBlank((unsigned char)*p)) p++;
    if (p[0] == '/' && p[1] == '*') {
      const char* e = blockCommentEnd(p + 2);
      *n = 0;
      if (!e) return p;
      p = e;
      continue;
    }
    *n = *p ? tokenLengthAt(p) : 0;
    if (*n == 0 || !startsComment(p, *n)) return p;
    while (*p && *p != '\n') p++;
  }
}

}  // namespace

bool isLiteralToken(TokenCode t) {
  if (t < 0 || t >= tokenCount) return false;
  const char* s = tokenText[t];
  if (s[0] >= '0' && s[0] <= '9') return true;
  if (s[0] == '-' && s[1] >= '0' && s[1] <= '9') return true;
  return s[0] == '"' || s[0] == '\'';
}

namespace {

// First row with this text, else a new row (copy in the pool, value by the
// number and string rules) while the table has fewer than `limit` rows; -1
// after the message when it has not.
TokenCode internTokenOrFail(const char* p, int n, int32_t limit) {
  int found = findTokenRow(p, n);
  if (found >= 0) return found;
  if (tokenCount >= limit) {
    reportError("too many tokens\n");
    return -1;
  }
  int t = addTokenRow(p, n);
  const char* text = tokenText[t];
  tokenValue[t] = text[0] == '"'    ? stringValue(text, n)
                  : text[0] == '\'' ? charLiteralValue(text)
                                    : numberValue(text);
  return t;
}

}  // namespace

// A name the compiler makes up, or a pattern's token, must get its row:
// without one the compilation cannot go on, so a full table ends the process.
TokenCode internToken(const char* p, int n) {
  TokenCode t = internTokenOrFail(p, n, tokenTableLimit);
  if (t < 0) aExit(1);
  return t;
}

// Lexes the whole text; comments and "include" lines yield nothing. The
// cap check comes before interning, so a text that is too long adds no row
// for the token that does not fit. Rows interned before a stop stay: the
// table only grows, and a row nothing uses is harmless.
LexResult tokenizeSource(const char* text, int32_t* out, int32_t* offsets, int cap) {
  const char* p = text;
  LexResult r = {0, LEX_OK, 0};
  for (;;) {
    int n;
    p = nextToken(p, &n);
    r.stop = (int32_t)(p - text);
    if (*p == 0) return r;
    if (n == 0) {
      reportError("syntax error : %.10s\n", p);
      if (p[0] == '/' && p[1] == '*') diagExplain("this comment has no closing '*/'");
      r.status = LEX_BAD_CHAR;
      return r;
    }
    if (r.count >= cap) {
      r.status = LEX_TOO_MANY;
      return r;
    }
    if (!numberFits(p)) {
      reportError("number too large : %.*s\n", n, p);
      r.status = LEX_BAD_NUMBER;
      return r;
    }
    TokenCode t = internTokenOrFail(p, n, tokenTableLimit - TOKEN_ROWS_RESERVE);
    if (t < 0) {
      r.status = LEX_TABLE_FULL;
      return r;
    }
    if (offsets) offsets[r.count] = r.stop;
    out[r.count++] = t;
    p += n;
  }
}

int tokenize(const char* text, int32_t* out, int cap) {
  LexResult r = tokenizeSource(text, out, nullptr, cap);
  if (r.status == LEX_TOO_MANY) return -1;
  if (r.status != LEX_OK) aExit(1);
  return r.count;
}

// Follows the lexer's own token boundaries, so braces in strings, comments
// and after "include" are not counted; a character that starts no token
// ends the count (the compiler reports it).
int braceBalance(const char* text, bool* lexError) {
  bool inComment = false;
  int balance = braceBalanceFrom(text, &inComment, lexError);
  *lexError |= inComment;
  return balance;
}

int braceBalanceFrom(const char* text, bool* inComment, bool* lexError) {
  return groupBalanceFrom(text, inComment, lexError).braces;
}

GroupBalance groupBalanceFrom(const char* text, bool* inComment, bool* lexError) {
  const char* p = text;
  GroupBalance b = {0, 0, 0};
  *lexError = false;
  if (*inComment) {
    p = blockCommentEnd(p);
    if (!p) return b;
    *inComment = false;
  }
  int n;
  for (p = nextToken(p, &n); n > 0; p = nextToken(p + n, &n)) {
    b.braces += (*p == '{') - (*p == '}');
    b.parens += (*p == '(') - (*p == ')');
    b.brackets += (*p == '[') - (*p == ']');
  }
  *inComment = p[0] == '/' && p[1] == '*';
  *lexError = *p != 0 && !*inComment;
  return b;
}

TokenCode findToken(const char* text) { return findTokenRow(text, (int)strlen(text)); }

bool tokensKnown(const char* text) {
  int n;
  for (const char* p = nextToken(text, &n); n > 0; p = nextToken(p + n, &n))
    if (findTokenRow(p, n) < 0) return false;
  return true;
}
