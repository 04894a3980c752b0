// Compiler internals shared by its source files: the one table of phrases
// (statement rows, operand calls and the expression compiler's own forms),
// the expression compiler's scan window, the statement compiler's
// per-compilation state and the statement handlers that the table names.
// Nothing here is part of the contract with other subsystems; compiler.h is.
//
// The compiler's files call each other, as a recursive descent does: a
// statement holds expressions and conditions, an expression holds calls of
// the script's functions, whose bodies are statements, and every part emits
// through ir.cpp and reports its errors through stmt.cpp's failure
// functions. The circle is the grammar's own, not a file's misplaced part.
#pragma once
#include "compiler.h"
#include "../runtime/runtime.h"

#include <string.h>

// Word widths set the sizes of the per-compilation buffers: the same number
// of records in both programs.
enum : Word {
  IR_INIT_BYTES = 256 * (Word)sizeof(Word),    // 2048 / 1024
  IR_STMT_RESERVE = 128 * (Word)sizeof(Word),  // 1024 / 512, per statement
  VAR_INIT_BYTES = 128 * (Word)sizeof(Word),   // 1024 / 512
};

enum {
  MAX_SOURCE_TOKENS = TOKEN_CODES_SIZE - 8,  // room for the framing tokens
  // A program of more intermediate records than this cannot fit the 1 MiB
  // code area whatever the back end makes of it; only unrolling gets there.
  IR_MAX_RECORDS = 1 << 18,
  UNROLL_MAX = IR_MAX_RECORDS / 2,  // every copy costs at least two records
  BLOCK_STACK_SIZE = 1000,
  FRAME_SIZE = 10,
  MAX_BD = BLOCK_STACK_SIZE - FRAME_SIZE,  // 99 frames
};

// ---- Phrases ----------------------------------------------------------------
// Every phrase the compiler matches, in one table: X(id, number, pattern,
// guard, handler, built-in). The number keys the matcher's cache of lexed
// patterns and is checked unique below; code names a phrase only by its id.
//   guard, handler: for a statement row, the condition on the block stack
//     under which the row applies and the function that compiles it (the
//     control-flow handlers are private to stmt.cpp, which alone expands
//     the statement rows).
//   built-in: the built-in the phrase calls (BI_ name, BUILTINS), whose
//     argument count and purity come from there; NO_BUILTIN for none.
//
// Statement rows, tried in this order at every statement (the order is part
// of the language: the first row that applies wins).
// clang-format off
#define STMT_PHRASES(X)                                                               \
  X(PH_PRINT, 4, "print !!**0;", G_NONE, stmtBuiltin, BI_print)                       \
  X(PH_CASE, 58, "case", G_IN_SWITCH, stmtCase, NO_BUILTIN)                            \
  X(PH_DEFAULT, 59, "default :", G_IN_SWITCH, stmtDefault, NO_BUILTIN)                 \
  X(PH_LABEL, 0, "!!*0:", G_NONE, stmtLabel, NO_BUILTIN)                              \
  X(PH_GOTO, 5, "goto !!*0;", G_NONE, stmtGoto, NO_BUILTIN)                           \
  X(PH_IF_GOTO, 6, "if (!!**0) goto !!*1;", G_NONE, stmtIfGoto, NO_BUILTIN)           \
  X(PH_TIME, 7, "time;", G_NONE, stmtBuiltin, BI_printTime)                           \
  X(PH_IF, 11, "if ( !!**0 ) {", G_NONE, stmtIfOpen, NO_BUILTIN)                      \
  X(PH_ELSE, 12, "} else {", G_TOP_IF, stmtElse, NO_BUILTIN)                          \
  X(PH_ELSE_TAIL, 80, "} else", G_TOP_IF, stmtElseTail, NO_BUILTIN)                   \
  X(PH_IF_END, 13, "}", G_TOP_IF, stmtIfClose, NO_BUILTIN)                            \
  X(PH_UNROLL, 42, "unroll(!!*0)", G_NONE, stmtUnroll, NO_BUILTIN)                    \
  X(PH_FOR_DECL, 45, "for ( int", G_KNOWN, stmtForDecl, NO_BUILTIN)                   \
  X(PH_FOR, 14, "for (!!***0; !!***1; !!***2) {", G_NONE, stmtForOpen, NO_BUILTIN)    \
  X(PH_FOR_END, 15, "}", G_TOP_FOR, stmtForClose, NO_BUILTIN)                         \
  X(PH_SWITCH_BREAK, 62, "break;", G_SWITCH_BREAK, stmtSwitchBreak, NO_BUILTIN)        \
  X(PH_SWITCH_IF_BREAK, 56, "if ( !!**0 ) break;", G_SWITCH_BREAK, stmtSwitchIfBreak,  \
    NO_BUILTIN)                                                                       \
  X(PH_CONTINUE, 16, "continue;", G_IN_LOOP, stmtContinue, NO_BUILTIN)                \
  X(PH_BREAK, 17, "break;", G_IN_LOOP, stmtBreak, NO_BUILTIN)                         \
  X(PH_IF_CONTINUE, 18, "if ( !!**0 ) continue;", G_IN_LOOP, stmtIfContinue,          \
    NO_BUILTIN)                                                                       \
  X(PH_IF_BREAK, 19, "if ( !!**0 ) break;", G_IN_LOOP, stmtIfBreak, NO_BUILTIN)       \
  X(PH_IF_BODY, 81, "if ( !!**0 )", G_NONE, stmtIfBody, NO_BUILTIN)                   \
  X(PH_FOR_BODY, 82, "for (!!***0; !!***1; !!***2)", G_NONE, stmtForBody, NO_BUILTIN)  \
  X(PH_WHILE, 83, "while ( !!**0 ) {", G_KNOWN, stmtWhileOpen, NO_BUILTIN)             \
  X(PH_WHILE_BODY, 84, "while ( !!**0 )", G_KNOWN, stmtWhileOpen, NO_BUILTIN)          \
  X(PH_DO, 85, "do {", G_KNOWN, stmtDoOpen, NO_BUILTIN)                                \
  X(PH_DO_BODY, 86, "do", G_KNOWN, stmtDoOpen, NO_BUILTIN)                             \
  X(PH_DO_END, 87, "} while ( !!**0 ) ;", G_TOP_DO, stmtDoClose, NO_BUILTIN)           \
  X(PH_SWITCH, 60, "switch ( !!**0 ) {", G_KNOWN, stmtSwitchOpen, NO_BUILTIN)           \
  X(PH_SWITCH_END, 61, "}", G_TOP_SWITCH, stmtSwitchClose, NO_BUILTIN)                  \
  X(PH_CASE_BLOCK_END, 57, "}", G_TOP_CASE_BLOCK, stmtCaseBlockClose, NO_BUILTIN)       \
  X(PH_PRINTF, 88, "printf (", G_KNOWN, stmtPrintf, BI_aPrintf)                        \
  X(PH_SEED, 89, "aSeed(!!**0);", G_KNOWN, stmtBuiltin, BI_aSeed)                      \
  X(PH_PRINTS, 20, "prints !!**0;", G_NONE, stmtBuiltin, BI_prints)                   \
  X(PH_ARRAY, 21, "int !!*2[!!**0];", G_NONE, stmtArray, BI_allocArray)               \
  X(PH_ARRAY_INIT, 22, "int !!*2[!!**0] = {", G_NONE, stmtArrayInit, BI_allocArray)   \
  X(PH_SET_PIX, 23, "aSetPix0(!!***8, !!**0, !!**1, !!**2);", G_NONE, stmtBuiltin,    \
    BI_aSetPix0)                                                                      \
  X(PH_WAIT, 24, "aWait(!!**0);", G_NONE, stmtWait, BI_aWait)                         \
  X(PH_FILL_RECT, 25, "aFillRect0(!!***8, !!**0, !!**1, !!**2, !!**3, !!**4);",       \
    G_NONE, stmtBuiltin, BI_aFillRect0)                                               \
  X(PH_FILL_OVAL, 41, "aFillOval0(!!***8, !!**0, !!**1, !!**2, !!**3, !!**4);",       \
    G_NONE, stmtBuiltin, BI_aFillOval0)                                               \
  X(PH_DRAW_STR, 26, "aDrawStr0(!!***8, !!**0, !!**1, !!**2, !!**3, !!**4);",         \
    G_NONE, stmtBuiltin, BI_aDrawStr0)                                                \
  X(PH_GPRINT_DEC, 27, "gprintDec(!!***8, !!**0, !!**1, !!**2, !!**3, !!**4, !!**5);", \
    G_NONE, stmtBuiltin, BI_gprintDec)                                                \
  X(PH_BITBLT, 28, "bitblt(!!***8, !!**0, !!**1, !!**2, !!**3, !!**4);", G_NONE,      \
    stmtBuiltin, BI_bitblt)                                                           \
  X(PH_PRINT_TIME, 29, "printTime();", G_NONE, stmtBuiltin, BI_printTime)             \
  X(PH_MAIN, 30, "void aMain() {", G_NONE, stmtMainOpen, NO_BUILTIN)                  \
  X(PH_MAIN_END, 31, "}", G_TOP_MAIN, stmtMainClose, NO_BUILTIN)                      \
  X(PH_FUNC_INT, 64, "int !!*0 (", G_TOP_LEVEL, stmtFunction, NO_BUILTIN)                \
  X(PH_FUNC_VOID, 65, "void !!*0 (", G_TOP_LEVEL, stmtFunction, NO_BUILTIN)              \
  X(PH_HASH, 32, "#", G_NONE, stmtSkipToken, NO_BUILTIN)                              \
  X(PH_INT, 33, "int", G_NONE, stmtDecl, NO_BUILTIN)                              \
  X(PH_AWINDOW, 34, "AWindow", G_NONE, stmtDecl, NO_BUILTIN)                      \
  X(PH_ENUM, 63, "enum", G_KNOWN, stmtEnum, NO_BUILTIN)                               \
  X(PH_CODEDUMP, 36, "codedump !!*0;", G_NONE, stmtSetting, NO_BUILTIN)               \
  X(PH_CODEMODE, 43, "codemode !!*0;", G_NONE, stmtSetting, NO_BUILTIN)               \
  X(PH_OPTMODE, 44, "optmode !!*0;", G_NONE, stmtSetting, NO_BUILTIN)                 \
  X(PH_OPTLEVEL, 35, "!!*0 !!*1;", G_NONE, stmtOptLevel, NO_BUILTIN)                  \
  X(PH_REGVAR, 37, "regVar(!!*0", G_NONE, stmtRegVar, NO_BUILTIN)                     \
  X(PH_MUL64SHR_STMT, 38, "!!*3 = mul64shr(!!*0, !!*1, !!*2);", G_NONE, stmtMul64Shr, \
    NO_BUILTIN)                                                                       \
  X(PH_ALIGN, 39, "align();", G_NONE, stmtNothing, NO_BUILTIN)                        \
  X(PH_ALIGN_ARG, 40, "align(!!*0);", G_NONE, stmtNothing, NO_BUILTIN)                \
  X(PH_RETURN, 66, "!!*0 !!***1;", G_NONE, stmtReturn, NO_BUILTIN)                   \
  X(PH_EXPR_STMT, 8, "!!***0;", G_NONE, stmtExpr, NO_BUILTIN)
// clang-format on

// Built-in calls that stand as operands, tried in this order (after the
// grouping, the prefix operators and mul64shr).
// clang-format off
#define CALL_PHRASES(X)                                                              \
  X(PH_RGB8, 73, "aRgb8(!!**0, !!**1, !!**2)", G_NONE, nullptr, BI_aRgb8)            \
  X(PH_OPEN_WIN, 74, "aOpenWin(!!**0, !!**1, !!***2, !!***8)", G_NONE, nullptr,      \
    BI_aOpenWin)                                                                     \
  X(PH_XOR_SHIFT, 75, "aXorShift32()", G_NONE, nullptr, BI_aXorShift32)              \
  X(PH_GET_PIX, 76, "aGetPix(!!**8, !!**0, !!**1)", G_NONE, nullptr, BI_aGetPix)     \
  X(PH_SIN, 77, "ff16sin(!!**0)", G_NONE, nullptr, BI_ff16sin)                       \
  X(PH_COS, 78, "ff16cos(!!**0)", G_NONE, nullptr, BI_ff16cos)                       \
  X(PH_INKEY, 79, "aInkey(!!***8 , !!**0)", G_NONE, nullptr, BI_aInkey)              \
  X(PH_SAVE_PIC, 95, "aSavePic(!!**0)", G_KNOWN, nullptr, BI_aSavePic)              \
  X(PH_TICKS, 90, "aTicks()", G_KNOWN, nullptr, BI_aTicks)
// clang-format on

// Forms the expression compiler tries by id: grouping, mul64shr as an
// operand, and the array store and load after an operand; then the pieces
// of an argument list of any length (printf).
// clang-format off
#define EXPR_PHRASES(X)                                                              \
  X(PH_GROUP, 99, "( !!**0 )", G_NONE, nullptr, NO_BUILTIN)                          \
  X(PH_MUL64SHR, 72, "mul64shr(!!**0, !!**1, !!**2)", G_NONE, nullptr, NO_BUILTIN)   \
  X(PH_ARRAY_STORE, 70, "[!!**0]=", G_NONE, nullptr, NO_BUILTIN)                     \
  X(PH_ARRAY_LOAD, 71, "[!!**0]", G_NONE, nullptr, NO_BUILTIN)                       \
  X(PH_ARG_MORE, 91, "!!**0 ,", G_NONE, nullptr, NO_BUILTIN)                          \
  X(PH_ARG_LAST, 92, "!!**0 ) ;", G_NONE, nullptr, NO_BUILTIN)                       \
  X(PH_DO_WHILE, 93, "while ( !!**0 ) ;", G_KNOWN, nullptr, NO_BUILTIN)               \
  X(PH_FOR_REST, 46, "; !!***1; !!***2)", G_KNOWN, nullptr, NO_BUILTIN)
// clang-format on

#define PHRASES(X) STMT_PHRASES(X) CALL_PHRASES(X) EXPR_PHRASES(X)

// Guards from G_KNOWN on came with forms that name words of their own
// (while, do, printf, aSavePic, switch): such a row's guard is tested first
// and its pattern is lexed only once the text holds all of its words
// (matchKnownPhrase), so a text without these forms interns nothing new and
// keeps its token codes, listings and code bytes. The guards before it are
// tested after the match, as they always were.
enum StmtGuard {
  G_NONE,
  G_TOP_IF,
  G_TOP_FOR,
  G_TOP_MAIN,
  G_IN_LOOP,
  G_TOP_LEVEL,
  G_IN_FUNC,
  G_KNOWN,
  G_TOP_DO,
  G_IN_SWITCH,       // a switch is open (case and default belong to it)
  G_TOP_SWITCH,      // the top frame is a switch's block
  G_SWITCH_BREAK,    // break leaves a switch: it is inside the innermost loop
  G_TOP_CASE_BLOCK,  // the top frame is the block after a case or default label
};
enum { NO_BUILTIN = -1 };

#define PHRASE_ENUM(id, number, ...) id = number,
enum PhraseId { PHRASES(PHRASE_ENUM) };
#undef PHRASE_ENUM

// Every number is a slot of the matcher's cache, used by one phrase only.
#define PHRASE_NUMBER(id, number, ...) number,
inline constexpr int PHRASE_NUMBERS[] = {PHRASES(PHRASE_NUMBER)};
#undef PHRASE_NUMBER
constexpr bool phraseNumbersUnique() {
  for (int i : PHRASE_NUMBERS) {
    if (i < 0 || i >= PHRASE_IDS) return false;
    int uses = 0;
    for (int j : PHRASE_NUMBERS) uses += i == j;
    if (uses != 1) return false;
  }
  return true;
}
static_assert(phraseNumbersUnique(), "phrase numbers are unique cache slots");

constexpr const char* phrasePattern(PhraseId id) {
  switch (id) {
#define PHRASE_CASE(id, number, pattern, ...) \
  case id: return pattern;
    PHRASES(PHRASE_CASE)
#undef PHRASE_CASE
    default: return nullptr;
  }
}

// The phrases whose spans are whole expressions, in which "," outside
// brackets is the comma operator: conditions, for headers, expression
// statements, return values, groups and indexes. Every other span (an
// argument, a list value, print's operand) ends at such a ",". No program
// without the operator has a "," there, so each matches as it always did.
constexpr PhraseId COMMA_SPAN_PHRASES[] = {
    PH_IF_GOTO,    PH_IF,          PH_IF_CONTINUE, PH_IF_BREAK,       PH_IF_BODY,
    PH_FOR,        PH_FOR_BODY,    PH_WHILE,       PH_WHILE_BODY,     PH_DO_END,
    PH_RETURN,     PH_EXPR_STMT,   PH_GROUP,       PH_DO_WHILE,       PH_FOR_REST,
    PH_ARRAY_LOAD, PH_ARRAY_STORE, PH_SWITCH,      PH_SWITCH_IF_BREAK};
constexpr bool spansTakeCommas(PhraseId id) {
  for (PhraseId p : COMMA_SPAN_PHRASES)
    if (p == id) return true;
  return false;
}

// 1 when phrase `id` matches tokenCodes at pc (the matcher's state then
// describes the match).
inline int matchAt(PhraseId id, int pc) {
  return matchPhrase(id, phrasePattern(id), pc, spansTakeCommas(id));
}
// A phrase with its guard: for the guards from G_KNOWN on, matchKnownPhrase.
inline int matchGuarded(PhraseId id, const char* pattern, StmtGuard guard, int pc) {
  bool commas = spansTakeCommas(id);
  return guard >= G_KNOWN ? matchKnownPhrase(id, pattern, pc, commas)
                          : matchPhrase(id, pattern, pc, commas);
}

// ---- Expression compiler (expr.cpp) ---------------------------------------
extern int32_t scanPos, scanEnd;
extern TokenCode exitLabel;

// How an operator after an operand is compiled: an infix operation, the
// short-circuit "&&" and "||", the choice "?:", "=" and the assignment
// operators ("+=" ... ">>=", op the operation).
enum OpForm : uint8_t {
  OF_INFIX,
  OF_AND_THEN,
  OF_OR_ELSE,
  OF_CHOICE,
  OF_ASSIGN,
  OF_UPDATE,
  OF_COMMA
};
enum {
  LEVEL_AND_THEN = 11,
  LEVEL_OR_ELSE = 12,
  LEVEL_CHOICE = 13,
  LEVEL_ASSIGN = 14,
  LEVEL_COMMA = 15
};
struct OperatorRow {
  const char* text;
  OpForm form;
  IrOp op;
  int level;
};
// The row of token t as an operator after an operand, or null.
const OperatorRow* operatorAfterOperand(TokenCode t);
// True when token t's text is exactly text. Inline, so that the length of
// a literal text is known where it is asked: the type-word and cast checks
// ask several times for every token of every text.
inline bool tokenIs(TokenCode t, const char* text) {
  size_t n = strlen(text);
  return t >= 0 && t < tokenCount && tokenLength[t] == (int32_t)n &&
         memcmp(tokenText[t], text, n) == 0;
}
// True when token t is a name a value can be stored in: no literal, and
// starting with a letter, a digit or "_" (punctuation names nothing).
bool isVariableName(TokenCode t);
// True when token t can stand as an operand by itself: a name or a literal.
bool isOperandToken(TokenCode t);

Word compileExpr(int limit);
// compileWild for the tokens [start, end).
Word compileSpan(int32_t start, int32_t end);
// Compiles wildcard slot `slot` as a whole expression: 0 for an empty span,
// -1 on failure (scan and matcher state restored either way), else the token
// holding the value.
Word compileWild(int slot);
// The same for the non-empty token span [from, to).
Word compileSpan(int32_t from, int32_t to);
// Compiles a call of `builtin` whose arguments are wildcard slots 0..n-1 as
// the last match left them, n being the built-in's argument count: SysFnP
// for a pure built-in, else SysFn. A failed argument sets *err to -1 and
// emits no call record. result, when given, receives a new temporary if it
// holds 0 or less.
void compileCall(Word* result, BuiltinId builtin, Word* err);
// Appends a call of `builtin` with the argument tokens args (as many as it
// takes) and no result.
void emitBuiltinCall(BuiltinId builtin, const Word* args);
// Compiles slot `slot` and a Jcc to label: sense 0 jumps when the value is
// not zero, sense 1 when it is zero. 0 on success, -1 on failure.
int condJump(int slot, int sense, TokenCode label);  // cond.cpp

// ---- Statement compiler (stmt.cpp) ----------------------------------------
// Number of source tokens n of the current text (pc1 = n + 2).
extern int32_t sourceTokens;
void defLabel(TokenCode label);
// Emits DefLb for a label the script names; such labels are defined once
// when they fall inside an unrolled loop body (in its last copy).
void defUserLabel(TokenCode label);

// A warning note at the token at pos, once per position and compilation.
void warnAt(int pos, const char* message);

struct StmtRow;
// A statement handler: 1 when the statement was compiled (a syntax error is
// reported through *err = -1), 0 when the row does not apply after all, -1
// for a failure whose message the handler has printed.
typedef int (*StmtHandler)(const StmtRow& row, int pc, Word* err);
struct StmtRow {
  PhraseId id;
  const char* pattern;
  StmtGuard guard;
  StmtHandler handler;
  int builtin;  // BuiltinId, or NO_BUILTIN
};

// Compiles the statements from position `from` up to `to` (exclusive); every
// statement must end before `to` (the main code's may end in the framing).
// The position after the last statement, or -1 after the message and note.
int compileStatements(int from, int to);
// True when no block is open (the statement compiler's block stack is empty).
bool blocksClosed();
// The message and note of a block left open; returns -1.
int failOpenBlock(int pc, int pc1);
// The location note at token position pos; returns -1.
int failAtPos(int pos);
// Byte offset in the compiled text of the token at position pos.
int32_t tokenOffsetAt(int pos);

// Block frames for the statements compiled outside stmt.cpp (switch.cpp):
// FRAME_SIZE words each, word 0 the kind. openFrame pushes a frame of
// `kind` opened by the statement at pc (null after the message beyond the
// nesting limit); frameAt is the frame at an index that openFrame's frame
// had (topFrameIndex); topFrameIsBlock tells whether the top frame is a
// block of `kind` (not a one-statement body); dropTopFrame pops it;
// innermostLoop is the index of the innermost loop's frame, 0 for none.
enum { FRAME_KIND_SWITCH = 6, FRAME_KIND_CASE_BLOCK = 7 };
int32_t* openFrame(int kind, int pc);
int32_t* frameAt(int index);
int topFrameIndex();
bool topFrameIsBlock(int kind);
void dropTopFrame();
int innermostLoop();
// The expression of wildcard slot `slot` failed: the statement fails, the
// note at that expression unless it named a nearer cause.
void failWildSlot(int slot, Word* err);

// ---- switch (switch.cpp) ---------------------------------------------------
// A new compilation: no switch open, no case recorded.
void switchReset();
// The guards of the switch rows (G_IN_SWITCH, G_SWITCH_BREAK).
bool switchOpen();
bool breakLeavesSwitch();
int stmtSwitchOpen(const StmtRow& row, int pc, Word* err);
int stmtSwitchClose(const StmtRow& row, int pc, Word* err);
int stmtCase(const StmtRow& row, int pc, Word* err);
int stmtDefault(const StmtRow& row, int pc, Word* err);
int stmtSwitchBreak(const StmtRow& row, int pc, Word* err);
int stmtSwitchIfBreak(const StmtRow& row, int pc, Word* err);
int stmtCaseBlockClose(const StmtRow& row, int pc, Word* err);

// ---- Functions of the script (function.cpp) -------------------------------
// The function whose body compiles now, -1 for the main code.
extern int32_t currentFunction;
// The text compiled: the source text followed by the definitions kept from
// earlier texts that it does not define itself (see withKeptDefinitions).
const char* withKeptDefinitions(const char* text);
// The macro stamp of the kept definition that byte offset of the compiled
// text lies in, -1 for the text's own bytes (expandMacros).
int64_t keptMacroStamp(int32_t offset);
// The source tokens of the text itself, before the kept definitions.
int ownSourceTokens();
// Where the main code's statements end: the framing after the text, or the
// kept definitions (which only compile as functions).
int mainCodeEnd();
// After framing: finds the definitions, gives their bodies their locals and
// starts the main code (0, or -1 after the message and note).
int scanFunctions();
// Before the main code's exit label: the code of every function called,
// directly or not; 0, or -1 after the message and note.
int compileFunctions();
// After the main code's Ret: every definition of the text itself that no
// code calls compiles behind it too, for its errors alone (a definition
// with a mistake is refused where it is written, not at its first call);
// finishFunctions drops that code. 0, or -1 after the message and note.
int checkUncalledFunctions();
// After a successful compilation: no jump leaves its function (-1 after the
// message and note), the code checkUncalledFunctions made is dropped, and
// the text's definitions are kept for later texts.
int finishFunctions();
// The operand at scanPos when it is a call of the script's function
// ("f(a, b)"): 1 with *value set (-1 on failure), else 0.
int compileScriptCall(Word* value);
// Whether `word` is the first word of a statement or built-in call phrase
// (explain.cpp).
bool isLanguageWord(const char* word);
// Whether a function's definition starts at position pos: "int name (" or
// "void name (" with a ")" and a "{" after it (not the first design's
// "void aMain() {").
bool definitionAt(int pos);
// Whether t names a function of the script that this text may call.
bool isScriptFunction(TokenCode t);
int stmtFunction(const StmtRow& row, int pc, Word* err);
int stmtReturn(const StmtRow& row, int pc, Word* err);
// An array declared in a function body is the call's own (aFrameArray).
bool isLocalArrayName(Word name);

// ---- Declarations, settings, built-in statements (decl.cpp) ---------------
int stmtBuiltin(const StmtRow& row, int pc, Word* err);
int stmtWait(const StmtRow& row, int pc, Word* err);
int stmtArray(const StmtRow& row, int pc, Word* err);
int stmtArrayInit(const StmtRow& row, int pc, Word* err);
// The array and initialiser list of stmtArrayInit (its slots and matchEnd,
// after the "{", as its row leaves them): the position of the list's "}",
// or -1 with *err set.
int compileArrayWithList(const StmtRow& row, int pc, Word* err);
// The position of the first value of an initialiser list's tokens [from, to)
// that is more than one token with or without a sign (an expression), -1
// when there is none.
int listExpressionItem(int from, int to);
int stmtSkipToken(const StmtRow& row, int pc, Word* err);
// One declarator [from, end): "name" (no code) or "name = value" (its
// assignment); -1 for any other form or a value that fails.
int compileDeclarator(int from, int end);
int stmtDecl(const StmtRow& row, int pc, Word* err);
// A for header's first part [from, end) that declares ("int" and a name);
// whether it is a declaration with values in a form that compiles (its
// values aside); its code, as the declaration statement's, -1 on failure.
bool isForDeclaration(int from, int end);
bool forDeclarationForm(int from, int end);
int compileForDeclaration(int from, int end);
int stmtSetting(const StmtRow& row, int pc, Word* err);
int stmtOptLevel(const StmtRow& row, int pc, Word* err);
int stmtRegVar(const StmtRow& row, int pc, Word* err);
int stmtMul64Shr(const StmtRow& row, int pc, Word* err);
int stmtNothing(const StmtRow& row, int pc, Word* err);
// printf (printf.cpp): the arguments of any count up to the built-in's, and
// the check of a literal format.
int stmtPrintf(const StmtRow& row, int pc, Word* err);

// Points the note of a failing statement at position pos instead of the
// statement's start.
void failNear(int pos);
// failNear for a failure whose cause the caller has explained already
// (diagExplain): the general explanations then leave the note as it is.
void failExplained(int pos);
// failNear for a failure that has printed its own message on standard
// output: the statement's "syntax error" line is left out.
void failReported(int pos);
// Byte offset of the token at position pos in the text being compiled.
// The statement compiler's state, for the explanations: whether the
// statement at pc is the awaited one-statement body of the top frame
// (*header: the position of that frame's header), whether the top frame is
// a do block waiting for its "} while (c);", whether an if frame is open.
bool frameAwaitsBody(int pc, int* header);
bool doAwaitsWhile();
bool ifFrameOpen();
int openFrames();
// The note for a header at pos whose one-statement body is missing.
void explainMissingBody(int pos);
// Explains a syntax error of the statement at pc in the location note
// (explain.cpp): what is missing or expected, for the common mistakes; the
// note may move to the token the explanation names.
void explainSyntaxError(int pc);

// ---- C declarations (cdecl.cpp) ---------------------------------------------
// Right after lexing, before the framing: rewrites each run of the type
// words const, long, long int and "enum Name" in front of a name into the
// one token "int" and drops each cast to them ("(long)x" is x); offsets
// move with their tokens; the new token count.
int normalizeTypeWords(int n, int32_t* offsets);
// Token k after position pos as the script wrote it (before the rewrite).
TokenCode writtenToken(int pos, int k);
// After the functions' locals have their tokens: an assignment of a name
// that a const declaration or an enum of the text declared, after that
// declaration, is an error. 0, or -1 after the message and note.
int checkConstAssignments();
// A cast to a type other than the word ("(char)c") is an error: 0, or -1
// after the message and note.
int checkCasts();
// The positions of the constants' names of the enum statement at pc into
// out (at most cap); their count, 0 when pc holds no enum statement.
int enumConstants(int pc, int32_t* out, int cap);
int stmtEnum(const StmtRow& row, int pc, Word* err);
// ---- Declaration lists with arrays (decl_list.cpp) --------------------------
// Whether one of the declarators of [from, end) is an array ("name[").
bool declListHasArray(int from, int end);
// The declarators of [from, end) in order: names, values, arrays, arrays of
// rows and initialiser lists, each compiled as its own statement would;
// 0, or -1 with *err set and the note's place chosen.
int compileDeclList(int from, int end, Word* err);
// After an initialiser list's "}" at comma - 1 (decl.cpp): the rest of its
// declaration list when that declares an array; the handler's result.
int continueDeclList(int comma, Word* err);
// ---- The main code's return, arrays of rows (rows_return.cpp) -------------
// "return;" or "return E;" outside every function (pc at "return"): ends the
// run there, E kept as a batch run's status; 0 when the tokens after it use
// "return" as the variable the first design made of it.
int stmtMainReturn(int pc, Word* err);
// Whether the "return" at pc starts a return statement where it stands.
bool returnIsStatement(int pc);
// "int name[R][C]...;" (two to four sizes, or an initialiser list after
// them, which is an error): its test and its handler.
bool rowsDeclarationAt(int pc);
int stmtRows(int pc, Word* err);
// The position after the "[...]" groups from pos on, before end (the row
// sizes of a parameter "int m[][C]", which an address carries no use for).
int skipRowSizes(int pos, int end);

// ---- Intermediate code services (ir.cpp) ----------------------------------
// The tokens tmpAlloc hands out, _t0.._t9 outside functions; a 0 entry is
// made by tmpMake on first use (a function's own temporaries).
extern TokenCode tmpTokens[10];
extern TokenCode (*tmpMake)(int index);
// With tmpQuiet set, tmpAlloc reports no error when all ten are busy; either
// way it sets tmpRanOut then. A call's first try at its arguments is quiet,
// so that it can start again holding them in cells (compileScriptCall).
extern bool tmpQuiet, tmpRanOut;
// The busy marks of the ten, for a call that starts its arguments again.
void tmpSaveBusy(bool* busy);
void tmpRestoreBusy(const bool* busy);
// Resets the temporaries and the label counter for a new compilation.
void resetIrState();
