// Compiler internals shared by its source files: the expression compiler's
// scan window, the statement compiler's per-compilation state and the
// statement handlers that the dispatch table names. Nothing here is part of
// the contract with other subsystems; compiler.h is.
#pragma once
#include "compiler.h"
#include "../runtime/runtime.h"

// Word widths set the sizes of the per-compilation buffers: the same number
// of records in both programs.
enum : Word {
  IR_INIT_BYTES = 256 * (Word)sizeof(Word),     // 2048 / 1024
  IR_STMT_RESERVE = 128 * (Word)sizeof(Word),   // 1024 / 512, per statement
  VAR_INIT_BYTES = 128 * (Word)sizeof(Word),    // 1024 / 512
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

// ---- Expression compiler (expr.cpp) ---------------------------------------
extern int32_t scanPos, scanEnd;
extern TokenCode exitLabel;

Word compileExpr(int limit);
// Compiles wildcard slot `slot` as a whole expression: 0 for an empty span,
// -1 on failure (scan and matcher state restored either way), else the token
// holding the value.
Word compileWild(int slot);
// Compiles a built-in call whose arguments are wildcard slots 0..n-1 (arity
// n: SysFn; -(n+1): SysFnP). With a pattern it first matches at pos and
// returns 0 when that fails; otherwise returns 1. A failed argument sets *err
// to -1 and emits no call record. result, when given, receives a new
// temporary if it holds 0 or less.
int compileCall(int id, const char* pattern, int pos, Word* result, int arity, Word entry,
                Word* err);
// Compiles slot `slot` and a Jcc to label: sense 0 jumps when the value is
// not zero, sense 1 when it is zero. 0 on success, -1 on failure.
int condJump(int slot, int sense, TokenCode label);

// ---- Statement compiler (stmt.cpp) ----------------------------------------
// Number of source tokens n of the current text (pc1 = n + 2).
extern int32_t sourceTokens;
void defLabel(TokenCode label);
// Emits DefLb for a label the script names; such labels are defined once
// when they fall inside an unrolled loop body (in its last copy).
void defUserLabel(TokenCode label);

struct StmtRow;
// A statement handler: 1 when the statement was compiled (a syntax error is
// reported through *err = -1), 0 when the row does not apply after all, -1
// for a failure whose message the handler has printed.
typedef int (*StmtHandler)(const StmtRow& row, int pc, Word* err);
struct StmtRow {
  int id;
  const char* pattern;
  int guard;          // StmtGuard
  StmtHandler handler;
  BuiltinFn fn;       // built-in statements only
  int arity;
};

// ---- Declarations, settings, built-in statements (decl.cpp) ---------------
int stmtBuiltin(const StmtRow& row, int pc, Word* err);
int stmtWait(const StmtRow& row, int pc, Word* err);
int stmtArray(const StmtRow& row, int pc, Word* err);
int stmtArrayInit(const StmtRow& row, int pc, Word* err);
int stmtSkipToken(const StmtRow& row, int pc, Word* err);
int stmtSkipDecl(const StmtRow& row, int pc, Word* err);
int stmtSetting(const StmtRow& row, int pc, Word* err);
int stmtOptLevel(const StmtRow& row, int pc, Word* err);
int stmtRegVar(const StmtRow& row, int pc, Word* err);
int stmtMul64Shr(const StmtRow& row, int pc, Word* err);
int stmtNothing(const StmtRow& row, int pc, Word* err);

// ---- Intermediate code services (ir.cpp) ----------------------------------
// Resets the temporaries and the label counter for a new compilation.
void resetIrState();
// Fills VarInfo for every token and applies the regVar registers.
void fillVarInfo();
