// Front end: the process-wide token table, the lexer, the phrase matcher and
// the error messages with their location notes. Every distinct token text is
// interned once and is from then on only its TokenCode; codes 0 to 45 are
// fixed by FIXED_TOKENS. Statement and expression forms are recognised by
// matching tokenCodes against phrase patterns written in the language's own
// tokens, with wildcards for one token or a span.
#pragma once
#include "../memory/memory.h"

typedef int32_t TokenCode;

enum {
  // Rows held in the program's static storage; the table moves to the heap
  // when a session brings more distinct texts.
  TOKEN_ROWS_STATIC = 1000,
  // The table's bound: one compilation's VarInfo holds a row per token, and
  // must stay well inside the allocator's largest block.
  TOKEN_TABLE_MAX = 1 << 22,
  // Rows kept beyond what source texts may fill, for the names the compiler
  // makes while a statement compiles (labels, constants) and the tokens of
  // phrase patterns lexed on first use.
  TOKEN_ROWS_RESERVE = 8192,
  TEXT_POOL_SIZE = 10000,  // the text pool's first block
  TOKEN_CODES_SIZE = 10000,
  PHRASE_IDS = 100,
  WILD_SLOTS = 9,
};

// Fixed token codes (the order of FIXED_TOKENS).
// clang-format off
enum FixedToken {
  T_SEMI = 0, T_DOT = 1, T_WILD1 = 2, T_WILD2 = 3, T_WILD3 = 4,
  T_D0 = 5, T_D1 = 6, T_D8 = 13,
  T_LPAREN = 14, T_RPAREN = 15, T_LBRACK = 16, T_RBRACK = 17,
  T_LBRACE = 18, T_RBRACE = 19,
  T_EQ = 20, T_NE = 21, T_LT = 22, T_GE = 23, T_LE = 24, T_GT = 25,
  T_PLUS = 26, T_MINUS = 27, T_STAR = 28, T_SLASH = 29, T_PERCENT = 30,
  T_AMP = 31, T_SHR = 32, T_INC = 33, T_ASSIGN = 34, T_COMMA = 35,
  T_TMP0 = 36, T_TMP9 = 45,
  FIXED_TOKEN_COUNT = 46,
};
// clang-format on

extern const char FIXED_TOKENS[];

// The columns, indexed by TokenCode, tokenCount rows in use. They move
// (as one block each) only while a row is added; a row's text never moves.
extern char** tokenText;
extern int32_t* tokenLength;
extern Word* tokenValue;
extern int32_t tokenCount;
extern int32_t textPoolUsed;  // bytes of every text and its NUL
// Rows the table may hold: TOKEN_TABLE_MAX; a test seam.
extern int32_t tokenTableLimit;
// How often the table went back to no rows (tokenRowsReset, which only the
// harnesses call): what is kept per token beside the table holds while
// this stays the same.
extern int32_t tokenTableResets;
extern int32_t tokenCodes[TOKEN_CODES_SIZE];
// The text a message shows for token t: a name the compiler made for a
// function's local ("f.n", of a form the lexer never makes) reads as the
// script wrote it ("n"); every other token as its text.
const char* tokenShown(int32_t t);

// ---- Table storage (tokentable.cpp), for the lexer ---------------------------
// The row whose text is the n bytes at p, or -1.
int findTokenRow(const char* p, int n);
// A new row with a copy of the text and value 0; the caller has checked the
// bound. The columns may move.
int addTokenRow(const char* p, int n);
// True when names the compiler made have taken rows of the reserve (source
// texts never do). The compiler refuses every statement while it holds, so
// that one statement's names always find their rows.
bool tokenTableIntoReserve();
// Back to no rows at all, the columns and the pool in static storage again.
void tokenRowsReset();

// Appends the code of every token of text to out (at most cap entries) and
// returns the count; returns -1 without writing past out[cap-1] when the text
// has more than cap tokens. A character that starts no token prints
// "syntax error : %.10s\n" and ends the process (aExit(1)), as does a full
// token table. For the compiler's own texts (fixed tokens, phrase patterns).
int tokenize(const char* text, int32_t* out, int cap);

// How lexing a source text ended: every token lexed, more than cap tokens,
// a character that starts no token ("syntax error : %.10s" printed), a
// full token table ("too many tokens" printed), or a number that does not
// fit the word ("number too large : TEXT" printed).
enum LexStatus { LEX_OK, LEX_TOO_MANY, LEX_BAD_CHAR, LEX_TABLE_FULL, LEX_BAD_NUMBER };
struct LexResult {
  int count;  // tokens stored in out
  LexStatus status;
  int32_t stop;  // byte offset of the end, or of what stopped the lexer
};
// tokenize for source text: the same tokens, and offsets[i] (when offsets is
// not null) the byte offset of token i in text; every failure only stops
// this text. Rows interned before a stop remain in the table.
LexResult tokenizeSource(const char* text, int32_t* out, int32_t* offsets, int cap);
// Number of "{" tokens minus "}" tokens of text, by the lexer's own token
// boundaries (braces in strings and comments do not count). Counting stops
// at a character that starts no token; *lexError tells whether one did.
int braceBalance(const char* text, bool* lexError);
// braceBalance for one line of a longer text: *inComment tells whether the
// line starts inside a "/*" comment and, on return, whether it ends inside
// one (then it is not a lexer error).
int braceBalanceFrom(const char* text, bool* inComment, bool* lexError);
// The groups a text leaves open: "{" minus "}", "(" minus ")" and "[" minus
// "]" tokens, counted as braceBalanceFrom counts braces.
struct GroupBalance {
  int braces, parens, brackets;
};
GroupBalance groupBalanceFrom(const char* text, bool* inComment, bool* lexError);
// The code of the token with this text, or -1 when none is interned; never
// interns.
TokenCode findToken(const char* text);
// True when every token of text is in the table already: lexing it would
// intern nothing.
bool tokensKnown(const char* text);
// Interns the n bytes at p; ends the process on a full table (the reserve
// the compiler keeps makes that a fault of the system's own).
TokenCode internToken(const char* p, int n);
inline bool isIdentChar(int c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
// Harness seam (fuzzers): returns the token table to its start-up state, the
// fixed tokens alone with their values, and forgets the lexed phrases, whose
// codes would otherwise name rows that no longer exist. The programs never
// call it: their table only grows.
void tokenTableReset();
// Numbers, strings and character literals.
bool isLiteralToken(TokenCode t);

// ---- Macros (macro.cpp) ------------------------------------------------------
// After a source text is lexed into codes[1..n] with offsets[1..n] into
// text: drops its "#define NAME ..." and "#undef NAME" lines and replaces
// every later use of a macro's name with its replacement, each token at the
// use's offset. keptStamp(offset) tells a part kept from an earlier text
// (a function's definition) by the macro stamp it was written at, -1 for
// the text's own bytes: a kept part is expanded with the macros of then.
// The new count (at most cap), or -1 after the message and note. The
// directives count only once macrosCommit follows (the text compiled).
int expandMacros(const char* text, TokenCode* codes, int32_t* offsets, int n, int cap,
                 int64_t (*keptStamp)(int32_t offset));
void macrosCommit();
// The stamp at byte offset of the text expandMacros read last: what a part
// written there is expanded with when it is lexed again.
int64_t macroStampAt(int32_t offset);
// The end of the macro's name used at byte offset of the text expandMacros
// read last, -1 when no use starts there: the bytes a token made by the
// use stands for.
int32_t macroUseEnd(int32_t offset);
// Whether macros may make text longer than it is: some macro has been
// defined, or the text holds a "#define". The nesting such a text reaches is
// not bounded by its length.
bool macrosMayExpand(const char* text);

// ---- Literals (literal.cpp) -------------------------------------------------
// Length of the character literal at p (its opening quote), quotes included:
// one character or one escape (\n \t \r \0 \\ \' \" \xHH) and the closing
// quote; 0 when it is not well formed.
int charLiteralLength(const char* p);
// The value of a well-formed character literal's text: its byte, 0 to 255.
Word charLiteralValue(const char* text);
// False when the number that text starts with does not fit the word: a
// decimal number beyond the largest word, a hex or octal one beyond the
// word's bits. True for a text that starts with no digit.
bool numberFits(const char* text);
// The value of a number text as strtol with automatic base reads it ("0x"
// hex, a leading "0" octal, anything after the number ignored, a leading
// sign applied), wrapped to the word; 0 for a text that is no number.
Word numberValue(const char* text);

// Phrase matcher state, meaningful after a successful match.
extern int32_t wildStart[WILD_SLOTS];
extern int32_t wildEnd[WILD_SLOTS];
extern int32_t matchEnd;

// 1 when phrase `id` (its pattern lexed on first use) matches tokenCodes at pc.
// With `commas` a span also runs over "," outside brackets (a whole
// expression, where "," is the comma operator).
int matchPhrase(int id, const char* pattern, int pc, bool commas = false);
// matchPhrase for a phrase that may name words no text has used: before its
// pattern is lexed, it matches nothing while one of its words is missing
// from the table. So the phrase interns nothing for a text that cannot
// contain it, and the token codes of every other text stay as they were.
int matchKnownPhrase(int id, const char* pattern, int pc, bool commas = false);

// ---- Error messages and location notes (diag.cpp) --------------------------
// The name location notes give the text being compiled ("<prompt>" for
// typed lines); null writes no notes (the test harnesses).
extern const char* sourceName;
// Prints a message (printf format) on standard output with every control
// byte of the formatted text but tabs and line feeds shown as '?', so that
// text from a script or a file name cannot act on the terminal.
void printShown(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// printShown on standard error (command-line words, file names).
void eprintShown(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Prints a compile or lexer error message (printf format, ending in a
// newline) on standard output as printShown does, and keeps the first one since diagReset for
// the location note.
void reportError(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void diagReset();
// Writes the location note of the kept message to standard error:
// "NAME:LINE:COLUMN: error: MESSAGE", the source line holding byte `offset`
// of text, and a caret under that byte. Nothing without a sourceName.
void noteAt(const char* text, int32_t offset);
// The same note with a kind and message of its own ("runtime error",
// "division by zero or overflow"); with no text or a negative offset only
// "NAME: KIND: MESSAGE".
void noteWith(const char* text, int32_t offset, const char* kind, const char* message);
// A part [from, to) of a compiled text that was written elsewhere (a
// function's definition kept from an earlier text): a note on its bytes
// names `name`, counts its lines from `line`, and shows `lead`, what stood
// before the part on its own first line, in front of that line.
struct TextOrigin {
  int32_t from, to;
  const char* name;
  int32_t line;
  const char* lead;
};
// The parts of `text` that come from elsewhere, copied (strings too) and in
// force for notes on that text until the next call; count 0 clears them.
void diagSetOrigins(const char* text, const TextOrigin* origins, int count);
// Replaces the text of the next location note (not the stdout message) with
// an explanation of what is wrong or expected; diagReset clears it.
void diagExplain(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// True when a message has been reported since diagReset.
bool diagHasMessage();
