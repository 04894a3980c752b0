// Explanations of syntax errors for the location note. The message on
// standard output stays the first design's "syntax error : ..." with the
// statement's first four tokens; the note beside it says what is wrong or
// what was expected, for the mistakes people make most: a body or "{"
// missing after a header, a do without its while, an else without an if,
// the forms the language does not have (each named, with what to write
// instead), an unbalanced bracket, an unknown name used like a statement or
// a call, and a missing ";". A failure none of these rules fits keeps the
// message as its note.
//
// The rules read only the token array and the statement compiler's frames.
// The words a statement may start with come from the phrase table itself
// (the first word of each pattern), so a new statement is known here as
// soon as its row exists.
#include <stdio.h>
#include <string.h>

#include "compiler_internal.h"

namespace {

const char* textAt(int pos) { return tokenText[tokenCodes[pos]]; }
// The token at pos as the script wrote it, for the notes.
const char* shownAt(int pos) { return tokenShown(tokenCodes[pos]); }
bool textIs(int pos, const char* text) { return strcmp(textAt(pos), text) == 0; }
bool isWord(const char* s) {
  return (s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z') || s[0] == '_';
}
bool isOperand(const char* s) {
  return isIdentChar((unsigned char)s[0]) || s[0] == '"' || s[0] == '\'';
}

// The first word of every statement and operand phrase, and the built-ins.
#define FIRST_WORD(id, number, pattern, ...) pattern,
const char* const PATTERNS[] = {STMT_PHRASES(FIRST_WORD) CALL_PHRASES(FIRST_WORD)
                                    phrasePattern(PH_MUL64SHR),
                                "optlevel", "else"};
#undef FIRST_WORD

}  // namespace
// (isLanguageWord, declared in compiler_internal.h, reads PATTERNS.)
namespace {

// Edit distance with adjacent transpositions, for names of up to 31 bytes.
int editDistance(const char* a, const char* b) {
  enum { MAX = 32 };
  int n = (int)strlen(a), m = (int)strlen(b);
  if (n >= MAX || m >= MAX) return MAX;
  int d[MAX][MAX];
  for (int i = 0; i <= n; i++) d[i][0] = i;
  for (int j = 0; j <= m; j++) d[0][j] = j;
  for (int i = 1; i <= n; i++)
    for (int j = 1; j <= m; j++) {
      int best = d[i - 1][j - 1] + (a[i - 1] != b[j - 1]);
      if (d[i - 1][j] + 1 < best) best = d[i - 1][j] + 1;
      if (d[i][j - 1] + 1 < best) best = d[i][j - 1] + 1;
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1] &&
          d[i - 2][j - 2] + 1 < best)
        best = d[i - 2][j - 2] + 1;
      d[i][j] = best;
    }
  return d[n][m];
}

// The statement or built-in name nearest to `word` (one edit for short
// names, two for longer ones), copied into out; false when none is near.
bool nearestName(const char* word, char* out, size_t cap) {
  size_t length = strlen(word);
  if (length < 3) return false;
  int limit = length >= 5 ? 2 : 1, best = limit + 1;
  for (const char* p : PATTERNS) {
    char name[32];
    size_t n = 0;
    while (n + 1 < sizeof name && isIdentChar((unsigned char)p[n])) name[n] = p[n], n++;
    name[n] = 0;
    int d = n > 0 && isWord(name) ? editDistance(word, name) : best;
    if (d < best) {
      best = d;
      snprintf(out, cap, "%s", name);
    }
  }
  return best <= limit;
}

// The forms the language lacks, by the statement's first word (any of the
// blank-separated words of a row): what to write instead.
struct Missing {
  const char* words;
  const char* note;
};
const Missing MISSING[] = {
    {"case", "case outside a switch: a case label stands in the braces of switch (x) { ... }"},
    {"struct union", "there is no struct: keep each field in a variable or an array of its own"},
    {"typedef", "there is no typedef: every variable is a word (int)"},
    {"char short unsigned signed",
     "the only type is the word: write int x; (or just assign x) and int a[n]; for arrays"},
    {"long", "there is no long long: the word (int or long) is the only integer type"},
    {"float double", "there are no floating-point numbers: use fixed point (ff16sin, mul64shr)"},
    {"static", "leave out static: a variable outside a function is global already"},
};

// Whether `word` is one of the blank-separated words of `list`.
bool inWordList(const char* list, const char* word) {
  size_t n = strlen(word);
  for (const char* p = list; (p = strstr(p, word)) != nullptr; p += n)
    if ((p == list || p[-1] == ' ') && (p[n] == ' ' || p[n] == 0)) return true;
  return false;
}

// "for (int ..." whose declaration is of no form a header may hold: no
// value ("for (int i; ...)"), or a declarator that is no name with or
// without one. A header whose declaration has that form failed elsewhere.
bool forDeclarationFails(int pc) {
  if (!textIs(pc, "for") || !textIs(pc + 1, "(") || !textIs(pc + 2, "int")) return false;
  int end = pc + 2;
  while (end <= sourceTokens && tokenCodes[end] != T_SEMI && tokenCodes[end] != T_LBRACE) end++;
  return isForDeclaration(pc + 2, end) && !forDeclarationForm(pc + 2, end);
}

const char* missingForm(int pc) {
  // "const char c", "long double d": the word after const and long tells
  // (but "long long" is the long's own)
  int w = pc;
  while (w < sourceTokens && (textIs(w, "const") || (textIs(w, "long") && !textIs(w + 1, "long"))))
    w++;
  // in a switch's own braces, a "case" that failed is a label without its ":"
  if (textIs(pc, "case") && topFrameIsBlock(FRAME_KIND_SWITCH))
    return "a case label ends with ':' after its value: case 1: ...";
  for (const Missing& m : MISSING)
    if (inWordList(m.words, textAt(w))) return m.note;
  if (textIs(pc, "switch") && !matchAt(PH_SWITCH, pc))
    return "a switch is written switch (x) { case 1: ... break; default: ... }";
  if ((textIs(pc, "int") || textIs(pc, "void")) && isWord(textAt(pc + 1)) && textIs(pc + 2, "("))
    return "a function is defined at the top level, outside every block";
  if (forDeclarationFails(pc))
    return "a for header declares only with values: write for (int i = 0; ...), or declare i "
           "before the loop";
  return nullptr;
}

// The end of the statement at pc for the bracket and ";" rules: its ";"
// outside brackets (a for header holds two inside), or a brace, which no
// expression holds.
int statementEnd(int pc) {
  int depth = 0, j = pc;
  for (; j <= sourceTokens; j++) {
    TokenCode t = tokenCodes[j];
    if ((t == T_SEMI && depth <= 0) || t == T_LBRACE || t == T_RBRACE) break;
    depth += (t == T_LPAREN || t == T_LBRACK) - (t == T_RPAREN || t == T_RBRACK);
  }
  return j;
}

bool isOperator(const char* s) { return !isOperand(s) && !strchr("()[]{};,", s[0]); }

// An operator with nothing after it that could start its right operand: a
// closing bracket, a ";" or "," or an operator that starts no operand.
bool explainMissingOperand(int pc, int end) {
  static const char* const OPERAND_STARTS[] = {"-", "+", "++", "--", "!", "~", "("};
  for (int j = pc; j < end; j++) {
    bool comma = tokenCodes[j] == T_COMMA;  // an operator, and a separator of arguments
    if (!comma && (!isOperator(textAt(j)) || !strcmp(textAt(j), "++") || !strcmp(textAt(j), "--")))
      continue;
    const char* next = textAt(j + 1);
    bool starts = isOperand(next) || next[0] == '(';
    for (const char* s : OPERAND_STARTS) starts |= strcmp(next, s) == 0;
    if (starts) continue;
    if (comma && (textIs(pc, "int") || textIs(pc, "AWindow")))
      diagExplain("a name expected after ','");  // the next declarator
    else
      diagExplain("an operand expected after '%s'", shownAt(j));
    failNear(j + 1);
    return true;
  }
  return false;
}

// The first unbalanced bracket in [pc, end): explains it and returns true.
bool explainBrackets(int pc, int end) {
  int open[64], depth = 0;
  for (int j = pc; j < end; j++) {
    TokenCode t = tokenCodes[j];
    if (t == T_LPAREN || t == T_LBRACK) {
      if (depth < 64) open[depth] = j;
      depth++;
    } else if (t == T_RPAREN || t == T_RBRACK) {
      bool paren = t == T_RPAREN;
      int o = depth > 0 && depth <= 64 ? open[depth - 1] : -1;
      if (depth == 0 || (o >= 0 && (tokenCodes[o] == T_LPAREN) != paren)) {
        diagExplain("'%s' without a matching '%s'", paren ? ")" : "]", paren ? "(" : "[");
        failNear(j);
        return true;
      }
      depth--;
    }
  }
  if (depth == 0 || depth > 64) return false;
  bool paren = tokenCodes[open[depth - 1]] == T_LPAREN;
  diagExplain("'%s' is never closed: a '%s' is missing", paren ? "(" : "[", paren ? ")" : "]");
  failNear(open[depth - 1]);
  return true;
}

// A name that starts a statement and is followed by "(" or by an operand:
// a call of something that does not exist, or a misspelt statement.
bool explainUnknownName(int pc) {
  const char* name = shownAt(pc);
  if (!isWord(name) || isLanguageWord(name)) return false;
  if (returnIsStatement(pc)) return false;            // a statement
  if (isFunctionLocal(tokenCodes[pc])) return false;  // a variable
  if (!textIs(pc + 1, "(") && !isOperand(textAt(pc + 1))) return false;
  char near[32];
  if (nearestName(name, near, sizeof near))
    diagExplain("no statement or built-in named '%s' (did you mean '%s'?)", name, near);
  else
    diagExplain("no statement or built-in named '%s'", name);
  return true;
}

// "print a, b;": print shows the one value of its operand.
bool explainPrintList(int pc, int end) {
  if (!textIs(pc, "print")) return false;
  int depth = 0;
  for (int j = pc + 1; j < end; j++) {
    TokenCode t = tokenCodes[j];
    depth += (t == T_LPAREN || t == T_LBRACK) - (t == T_RPAREN || t == T_RBRACK);
    if (t != T_COMMA || depth != 0) continue;
    diagExplain("print shows one value: write print a; print b; or printf(\"%%d %%d\\n\", a, b);");
    failNear(j);
    return true;
  }
  return false;
}

// The number of arguments the built-in call `name(...)` takes, from the
// pattern of its phrase (its commas outside brackets); -1 when no phrase
// with a closed argument list starts with `name(` (printf takes any number).
int builtinArguments(const char* name) {
  size_t n = strlen(name);
  for (const char* p : PATTERNS) {
    if (strncmp(p, name, n) != 0 || p[n] != '(') continue;
    int depth = 0, commas = 0;
    for (const char* c = p + n; *c; c++) {
      depth += (*c == '(' || *c == '[') - (*c == ')' || *c == ']');
      commas += *c == ',' && depth == 1;
      if (depth == 0) return commas + 1;
    }
  }
  return -1;
}

// The arguments of the call whose "(" is at open, or -1 when it is not
// closed before end.
int argumentsAt(int open, int end) {
  int depth = 0, commas = 0;
  for (int j = open; j < end; j++) {
    TokenCode t = tokenCodes[j];
    depth += (t == T_LPAREN || t == T_LBRACK) - (t == T_RPAREN || t == T_RBRACK);
    commas += t == T_COMMA && depth == 1;
    if (depth == 0) return j == open + 1 ? 0 : commas + 1;
  }
  return -1;
}

// A call in the statement of a name that is no function, built-in or word
// of the language (past the statement's first word, which
// explainUnknownName judges), or of a built-in with other than its number
// of arguments. The script's own functions have messages of their own.
bool explainCall(int pc, int end) {
  static const char* const WORDS[] = {"return", "int", "void", "if", "while", "for"};
  for (int j = pc; j + 1 < end; j++) {
    const char* name = shownAt(j);
    if (!textIs(j + 1, "(") || !isWord(name) || isScriptFunction(tokenCodes[j])) continue;
    bool word = false;
    for (const char* w : WORDS) word |= strcmp(name, w) == 0;
    int wanted = builtinArguments(name), given = argumentsAt(j + 1, end);
    if (isFunctionLocal(tokenCodes[j]))
      diagExplain("'%s' is a variable, not a function", name);
    else if (wanted >= 0 && given >= 0 && given != wanted)
      diagExplain("wrong number of arguments : %s takes %d", name, wanted);
    else if (j > pc && !word && !isLanguageWord(name))
      diagExplain("no function or built-in named '%s'", name);
    else
      continue;
    failNear(j);
    return true;
  }
  return false;
}

// Two operands in a row where an operator or a ";" must come between.
bool explainMissingSemicolon(int pc, int end) {
  bool word = isLanguageWord(textAt(pc)) || returnIsStatement(pc);
  int from = word ? pc + 2 : pc + 1;
  if (textIs(pc, "for") && isForDeclaration(pc + 2, end)) from = pc + 4;  // "int i" declares
  for (int j = from; j < end; j++) {
    const char* before = textAt(j - 1);
    bool ended =
        isOperand(before) || tokenCodes[j - 1] == T_RPAREN || tokenCodes[j - 1] == T_RBRACK;
    if (ended && isOperand(textAt(j))) {
      diagExplain("';' expected before '%s' (or an operator between the two)", shownAt(j));
      failNear(j);
      return true;
    }
  }
  return false;
}

// "else" where no if is open, or an if's arm is already the last.
bool explainElse(int pc) {
  bool elseFirst = textIs(pc, "else");
  if (!elseFirst && !(tokenCodes[pc] == T_RBRACE && textIs(pc + 1, "else"))) return false;
  diagExplain(ifFrameOpen() && !elseFirst ? "this if has had its else already"
                                          : "'else' without an 'if' before it");
  if (!elseFirst) failNear(pc + 1);
  return true;
}

// "int a[3] = { 1 + 1 };": a list value that is an expression, which a
// list cannot hold (the note goes to it).
bool explainListValue(int pc) {
  if (!textIs(pc, "int")) return false;
  int j = pc;
  while (j < sourceTokens && tokenCodes[j] != T_SEMI && tokenCodes[j] != T_LBRACE) j++;
  if (tokenCodes[j] != T_LBRACE || j == pc || !textIs(j - 1, "=")) return false;
  int close = j + 1;
  while (close < sourceTokens && tokenCodes[close] != T_RBRACE) close++;
  int bad = listExpressionItem(j + 1, close);
  if (bad < 0) return false;
  diagExplain(
      "a list value is one number, character, string or name, with or without a sign: "
      "compute it in code");
  failNear(bad);
  return true;
}

}  // namespace

bool isLanguageWord(const char* word) {
  size_t n = strlen(word);
  for (const char* p : PATTERNS)
    if (strncmp(p, word, n) == 0 && !isIdentChar((unsigned char)p[n])) return true;
  return false;
}

void explainMissingBody(int pos) {
  diagExplain("a statement or '{' expected after '%s (...)'", textAt(pos));
}

void explainSyntaxError(int pc) {
  int header;
  if (tokenCodes[pc] == T_RBRACE && frameAwaitsBody(pc, &header)) {
    explainMissingBody(header);
    return;
  }
  if (tokenCodes[pc] == T_RBRACE && doAwaitsWhile() && !textIs(pc + 1, "else")) {
    diagExplain("'while (condition);' expected after the '}' of 'do'");
    return;
  }
  if (explainElse(pc)) return;
  if (tokenCodes[pc] == T_LBRACE) {
    diagExplain(
        "a block belongs to if, else, for, while, do, switch or a case label: there are no blocks "
        "on their own");
    return;
  }
  if (tokenCodes[pc] == T_RBRACE && openFrames() == 0) {
    diagExplain("'}' without a '{' before it");
    return;
  }
  if (const char* note = missingForm(pc)) {
    diagExplain("%s", note);
    return;
  }
  if (explainListValue(pc)) return;
  int end = statementEnd(pc);
  if (explainBrackets(pc, end) || explainCall(pc, end) || explainUnknownName(pc) ||
      explainMissingOperand(pc, end) || explainPrintList(pc, end))
    return;
  if (explainMissingSemicolon(pc, end)) return;
  TokenCode last = tokenCodes[end - 1];  // a statement complete but for its ";"
  bool complete = isOperand(textAt(end - 1)) || last == T_RPAREN || last == T_RBRACK;
  if (end >= pc + 2 && complete && tokenCodes[end] == T_RBRACE && tokenCodes[pc] != T_RBRACE) {
    diagExplain("';' expected before '}'");
    failNear(end);
  }
}
