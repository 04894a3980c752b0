// Statement compiler: frames the token array, walks it statement by
// statement trying the rows of one ordered dispatch table, and compiles the
// control structures (if/else, for, unrolled for, break/continue, labels and
// goto) with a stack of block frames. At the end it checks the nesting and
// the jump targets, closes the program and fills VarInfo; the optimizer runs
// after it (the compile-and-run entry calls both).
//
// Every failure prints its message and then one location note (diag.cpp):
// the lexer gives the offset where it stopped, and the token offsets kept
// beside tokenCodes turn a position into a place in the text. The note
// points at the failing statement's first token, or at a nearer cause a
// handler names: the expression of a for header or a condition that did not
// compile, the statement that opened a block left open, a label's second
// definition or the first jump to a label nothing defines.
//
// Framing: position 0 holds "1" (the condition of a for whose condition is
// empty), 1..n the source tokens, n+1 a ";" that ends an unterminated last
// statement, n+2..n+5 "." so that every phrase scan stops inside the array;
// n+6 and n+7 are scratch positions for array initialisers.
//
// Unrolling compiles the body of the loop again from its tokens. A request
// (unroll(N) with N >= 1) is consumed by the first for loop to close whose
// header lies after the unroll statement; that loop emits N straight copies
// of its body, each followed by the step and an exit test, and then itself.
// Every compiler label is defined where it falls except the two the copies
// drop: the consuming loop's top label at its header (its DefLb becomes a
// Nop once the loop turns out to consume) and its continue label at the
// first N closes. A label the script names is defined once: its DefLbs in
// the straight copies become Nops, so it lands in the last copy.
#include <string.h>

#include "compiler_internal.h"

int32_t sourceTokens;

namespace {

enum FrameKind { K_IF = 1, K_FOR = 2, K_MAIN = 3 };
// Frame fields. if: else and end labels; for: labels, the enclosing loop's
// frame, the condition and step spans and the record of the header's DefLb
// (0 once the loop has started consuming an unroll request).
// clang-format off
enum FrameField {
  F_KIND = 0, F_ELSE = 1, F_END = 2,
  F_TOP = 1, F_CONT = 2, F_BREAK = 3, F_OUTER = 4,
  F_COND = 5, F_COND_END = 6, F_STEP = 7, F_STEP_END = 8, F_HEADER = 9,
};
// clang-format on
static_assert((int)F_HEADER < (int)FRAME_SIZE, "frame fields fit a frame");

int32_t blockStack[BLOCK_STACK_SIZE];
int32_t bd, lbd;
// Position of the statement that opened each frame, by frame number: where
// a block left open at the end is reported.
int32_t frameStart[BLOCK_STACK_SIZE / FRAME_SIZE];

// Byte offset in the source text of the token at each position of
// tokenCodes, for the location notes; the text itself while it compiles.
int32_t tokenOffsets[TOKEN_CODES_SIZE];
const char* sourceText;
// Position of a nearer cause than the failing statement's start (an
// expression of a for header, a condition), 0 for none.
int32_t failPos;

int32_t unrollCount;   // pending or running request, 0 for none
int32_t unrollPos;     // position of the unroll statement
int32_t unrollResume;  // first body statement of the latest for
Word unrollCopyStart;  // record where the current straight copy began

// DefLb records of script labels compiled while a request is pending.
enum { USER_LABEL_CAP = TOKEN_CODES_SIZE / 2 };
Word userLabelRecs[USER_LABEL_CAP];
int userLabelCount;

// Indexed by token, one entry per row of the table when the compilation
// started (labelPos: every label a script names is a row by then) or
// finished (labelDefined: every label is).
GrowBuf labelDefinedBuf;
// The statement each label's note points at (see noteLabelUse), 0 for none.
GrowBuf labelPosBuf;
Word labelPosRows;
int32_t* labelPos() { return (int32_t*)labelPosBuf.data; }

Word recordCount() { return irBuf.len / (Word)sizeof(IrRecord); }

void nopRecord(Word index) {
  IrRecord* r = irBegin() + index;
  r->op = OP_CTL;
  r->w1 = 0;
  r->w2 = SUB_NOP;
  r->w3 = 0;
  r->w4 = 0;
}

int32_t* frame(int index) { return &blockStack[index]; }
TokenCode slotToken(int slot) { return tokenCodes[wildStart[slot]]; }

// Opens a frame of the given kind for the statement at pc; -1 (with the
// message) beyond 99 frames.
int pushFrame(int kind, int pc) {
  if (bd >= MAX_BD) {
    reportError("block nesting error : more than %d nested blocks\n", MAX_BD / FRAME_SIZE);
    return -1;
  }
  bd += FRAME_SIZE;
  memset(frame(bd), 0, FRAME_SIZE * sizeof(int32_t));
  frame(bd)[F_KIND] = kind;
  frameStart[bd / FRAME_SIZE] = pc;
  return 0;
}

// The expression of wildcard slot `slot` failed: the statement fails, and
// its note points at that expression.
void failSlot(int slot, Word* err) {
  *err = -1;
  failPos = wildStart[slot];
}

// ---- Labels and goto --------------------------------------------------------

// A label's statement for its notes: the last place that defines it, else
// the first jump to it.
void noteLabelUse(TokenCode label, int pc, bool definition) {
  if (label < 0 || label >= labelPosRows) return;
  if (definition || labelPos()[label] == 0) labelPos()[label] = pc;
}

int stmtLabel(const StmtRow&, int pc, Word*) {
  noteLabelUse(slotToken(0), pc, true);
  defUserLabel(slotToken(0));
  return 1;
}

int stmtGoto(const StmtRow&, int pc, Word*) {
  noteLabelUse(slotToken(0), pc, false);
  irEmit(OP_CTL, 0, SUB_JMP, slotToken(0));
  return 1;
}

int stmtIfGoto(const StmtRow&, int pc, Word* err) {
  noteLabelUse(slotToken(1), pc, false);
  if (condJump(0, 0, slotToken(1)) < 0) failSlot(0, err);
  return 1;
}

// ---- if / else ----------------------------------------------------------------

int stmtIfOpen(const StmtRow&, int pc, Word* err) {
  if (pushFrame(K_IF, pc) < 0) return -1;
  int32_t* f = frame(bd);
  f[F_ELSE] = newLabel();
  f[F_END] = 0;
  if (condJump(0, 1, f[F_ELSE]) < 0) failSlot(0, err);
  return 1;
}

// A second else on one frame would leave its first end label undefined.
int stmtElse(const StmtRow&, int, Word* err) {
  int32_t* f = frame(bd);
  if (f[F_END] != 0) {
    *err = -1;
    return 1;
  }
  f[F_END] = newLabel();
  irEmit(OP_CTL, 0, SUB_JMP, f[F_END]);
  defLabel(f[F_ELSE]);
  return 1;
}

int stmtIfClose(const StmtRow&, int, Word*) {
  int32_t* f = frame(bd);
  defLabel(f[F_END] != 0 ? f[F_END] : f[F_ELSE]);
  bd -= FRAME_SIZE;
  return 1;
}

// ---- for and unroll -----------------------------------------------------------

int stmtUnroll(const StmtRow&, int pc, Word*) {
  Word count = tokenValue[slotToken(0)];
  if (count > UNROLL_MAX) {
    reportError("unroll count too large : %lld (at most %d)\n", (long long)count, (int)UNROLL_MAX);
    return -1;
  }
  unrollCount = count < 1 ? 0 : (int32_t)count;
  unrollPos = pc;
  userLabelCount = 0;
  return 1;
}

int stmtForOpen(const StmtRow&, int pc, Word* err) {
  if (pushFrame(K_FOR, pc) < 0) return -1;
  int32_t* f = frame(bd);
  f[F_TOP] = newLabel();
  f[F_CONT] = newLabel();
  f[F_BREAK] = newLabel();
  f[F_OUTER] = lbd;
  if (wildStart[1] == wildEnd[1]) {
    wildStart[1] = 0;  // the "1" in front of the source
    wildEnd[1] = 1;
  }
  lbd = bd;
  f[F_COND] = wildStart[1];
  f[F_COND_END] = wildEnd[1];
  f[F_STEP] = wildStart[2];
  f[F_STEP_END] = wildEnd[2];
  Word init = compileWild(0);
  if (init < 0) {
    failSlot(0, err);
    return 1;
  }
  tmpFree(init);
  if (condJump(1, 1, f[F_BREAK]) < 0) {
    failSlot(1, err);
    return 1;
  }
  f[F_HEADER] = (int32_t)recordCount();
  defLabel(f[F_TOP]);
  unrollResume = matchEnd;
  return 1;
}

// Script labels defined in the straight copy that starts at record `from`
// are dropped; the last copy defines them.
void dropUserLabels(Word from) {
  for (int i = 0; i < userLabelCount; i++)
    if (userLabelRecs[i] >= from) nopRecord(userLabelRecs[i]);
  userLabelCount = 0;
}

// A close of the consuming loop before its last copy: exit test, then the
// body once more from its first statement.
int repeatUnrolled(int32_t* f, Word* err) {
  Word copyStart = unrollCopyStart;
  if (f[F_HEADER] > 0) {
    nopRecord(f[F_HEADER]);
    copyStart = f[F_HEADER] + 1;
    f[F_HEADER] = 0;
  }
  dropUserLabels(copyStart);
  unrollCount--;
  matchEnd = unrollResume;
  if (condJump(1, 1, f[F_BREAK]) < 0) failSlot(1, err);
  if (unrollCount == 0) defLabel(f[F_TOP]);
  unrollCopyStart = recordCount();
  return 1;
}

int stmtForClose(const StmtRow&, int, Word* err) {
  int32_t* f = frame(bd);
  bool consuming = unrollCount > 0 && unrollPos < f[F_STEP];
  if (!consuming) defLabel(f[F_CONT]);
  wildStart[1] = f[F_COND];
  wildEnd[1] = f[F_COND_END];
  wildStart[2] = f[F_STEP];
  wildEnd[2] = f[F_STEP_END];
  irSourceAt = tokenOffsets[f[F_STEP]];  // the step's code is the step's, not the brace's
  Word step = compileWild(2);
  if (step < 0) {
    failSlot(2, err);
    return 1;
  }
  tmpFree(step);
  if (consuming) return repeatUnrolled(f, err);
  irSourceAt = tokenOffsets[f[F_COND]];
  if (condJump(1, 0, f[F_TOP]) < 0) failSlot(1, err);
  defLabel(f[F_BREAK]);
  lbd = f[F_OUTER];
  bd -= FRAME_SIZE;
  return 1;
}

// ---- break / continue -------------------------------------------------------

int stmtContinue(const StmtRow&, int, Word*) {
  irEmit(OP_CTL, 0, SUB_JMP, frame(lbd)[F_CONT]);
  return 1;
}

int stmtBreak(const StmtRow&, int, Word*) {
  irEmit(OP_CTL, 0, SUB_JMP, frame(lbd)[F_BREAK]);
  return 1;
}

int stmtIfContinue(const StmtRow&, int, Word* err) {
  if (condJump(0, 0, frame(lbd)[F_CONT]) < 0) failSlot(0, err);
  return 1;
}

int stmtIfBreak(const StmtRow&, int, Word* err) {
  if (condJump(0, 0, frame(lbd)[F_BREAK]) < 0) failSlot(0, err);
  return 1;
}

// ---- aMain, expression statements ---------------------------------------------

int stmtMainOpen(const StmtRow&, int pc, Word*) { return pushFrame(K_MAIN, pc) < 0 ? -1 : 1; }

int stmtMainClose(const StmtRow&, int, Word*) {
  bd -= FRAME_SIZE;
  return 1;
}

// Position up to which statements have been warned about: an unrolled
// body compiles its statements again, and each gets one warning.
int32_t warnedUpTo;

// A statement that is one name or constant ("x;", "5;", and "return;" or
// "break;" where they are no statement) computes nothing that stays: it
// runs as it always has (as nothing), with a warning at its place.
void warnNoEffect(int pc) {
  if (wildEnd[0] != wildStart[0] + 1 || pc <= warnedUpTo) return;
  TokenCode t = tokenCodes[pc];
  if (!isLiteralToken(t) && !isIdentChar((unsigned char)tokenText[t][0])) return;
  warnedUpTo = pc;
  noteWith(sourceText, tokenOffsets[pc], "warning", "statement has no effect");
}

int stmtExpr(const StmtRow&, int pc, Word* err) {
  warnNoEffect(pc);
  *err = compileWild(0);
  return 1;
}

// ---- Dispatch -------------------------------------------------------------------

// The statement rows of the phrase table, in its order.
#define STMT_ROW(id, number, pattern, guard, handler, builtin) \
  {id, pattern, guard, handler, builtin},
const StmtRow STMT_ROWS[] = {STMT_PHRASES(STMT_ROW)};
#undef STMT_ROW
static_assert(sizeof STMT_ROWS / sizeof STMT_ROWS[0] == 40, "40 statement phrases");

bool guardHolds(StmtGuard guard) {
  switch (guard) {
    case G_TOP_IF: return blockStack[bd] == K_IF;
    case G_TOP_FOR: return blockStack[bd] == K_FOR;
    case G_TOP_MAIN: return blockStack[bd] == K_MAIN;
    case G_IN_LOOP: return lbd > 0;
    default: return true;
  }
}

// 1 when a row compiled the statement, 0 when none applies, -1 after a
// failure that printed its own message.
// The records a statement emits carry its place (irSourceAt).
int dispatchStatement(int pc, Word* err) {
  int32_t outer = irSourceAt;
  irSourceAt = tokenOffsets[pc];
  int r = 0;
  for (const StmtRow& row : STMT_ROWS) {
    if (!matchPhrase(row.id, row.pattern, pc) || !guardHolds(row.guard)) continue;
    r = row.handler(row, pc, err);
    if (r != 0) break;
  }
  irSourceAt = outer;
  return r;
}

void syntaxError(int pc) {
  reportError("syntax error : %s %s %s %s\n", tokenText[tokenCodes[pc]],
              tokenText[tokenCodes[pc + 1]], tokenText[tokenCodes[pc + 2]],
              tokenText[tokenCodes[pc + 3]]);
}

// ---- Start and end of a compilation ---------------------------------------------

// Writes the location note for the token at position pos; returns -1.
int failAt(int pos) {
  noteAt(sourceText, tokenOffsets[pos]);
  return -1;
}

// Tokenizes and frames the text; false (with the message and its note) when
// it cannot be lexed or is too long. The framing tokens lie at the text's
// end.
bool frameSource(const char* text) {
  LexResult lex = tokenizeSource(text, tokenCodes + 1, tokenOffsets + 1, MAX_SOURCE_TOKENS);
  if (lex.status == LEX_TOO_MANY)
    reportError("source too long : more than %d tokens\n", (int)MAX_SOURCE_TOKENS);
  if (lex.status != LEX_OK) {
    noteAt(text, lex.stop);
    return false;
  }
  int n = lex.count;
  sourceTokens = n;
  tokenCodes[0] = T_D1;
  tokenCodes[n + 1] = T_SEMI;
  for (int i = n + 2; i <= n + 7; i++) tokenCodes[i] = T_DOT;
  tokenOffsets[0] = 0;
  for (int i = n + 1; i <= n + 7; i++) tokenOffsets[i] = lex.stop;
  return true;
}

void startCompilation() {
  GrowBuf_free(&irBuf);
  GrowBuf_init(&irBuf, IR_INIT_BYTES);
  GrowBuf_free(&varBuf);
  GrowBuf_init(&varBuf, VAR_INIT_BYTES);
  varBuf.len = 4 * (Word)sizeof(VarInfo);
  GrowBuf_reserve(&irBuf, irBuf.len + IR_STMT_RESERVE);
  irEmit(OP_CTL, 0, SUB_ENT, 0);
  resetIrState();
  bd = lbd = 0;
  exitLabel = newLabel();
  unrollCount = 0;
  userLabelCount = 0;
  warnedUpTo = 0;
  labelPosRows = tokenCount;
  GrowBuf_zeroed(&labelPosBuf, labelPosRows * (Word)sizeof(int32_t));
}

// Every label is defined at most once, and every Jmp and Jcc reaches a
// label that some DefLb defines. A label written twice in one text would
// leave the back ends jumping to its last place while the optimizer judged
// the code after the first one, so it is the script's error. Returns the
// label that breaks a rule (*twice tells which), or -1.
TokenCode badJumpTarget(bool* twice) {
  Word rows = tokenCount;
  bool* labelDefined = (bool*)GrowBuf_zeroed(&labelDefinedBuf, rows * (Word)sizeof(bool));
  *twice = true;
  for (IrRecord* r = irBegin(); r < irEnd(); r += r->op == OP_CTL ? 1 + r->w1 : 1) {
    if (r->op != OP_CTL || r->w2 != SUB_DEFLB || r->w3 < 0 || r->w3 >= rows) continue;
    if (labelDefined[r->w3]) return (TokenCode)r->w3;
    labelDefined[r->w3] = true;
  }
  *twice = false;
  for (IrRecord* r = irBegin(); r < irEnd(); r += r->op == OP_CTL ? 1 + r->w1 : 1) {
    if (r->op == OP_CTL && isJumpSub(r->w2) && (r->w3 < 0 || r->w3 >= rows || !labelDefined[r->w3]))
      return (TokenCode)r->w3;
  }
  return -1;
}

// A label that only the compiler names has no statement of its own; its
// note points at the end of the text.
int failJumpTarget(int pc) {
  bool twice;
  TokenCode label = badJumpTarget(&twice);
  if (label < 0) return 0;
  reportError(twice ? "label defined twice : %s\n" : "undefined label : %s\n", tokenText[label]);
  int32_t at = label >= 0 && label < labelPosRows ? labelPos()[label] : 0;
  return failAt(at > 0 ? at : pc);
}

int finishCompilation(int pc, int pc1) {
  if (bd > 0) {
    reportError("block nesting error (bd=%d, lbd=%d, pc=%d, pc1=%d\n", (int)bd, (int)lbd, pc, pc1);
    return failAt(frameStart[bd / FRAME_SIZE]);
  }
  defLabel(exitLabel);
  irEmit(OP_CTL, 0, SUB_RET, 0);
  if (failJumpTarget(pc) < 0) return -1;
  fillVarInfo();
  return 0;
}

// The outermost statement (with the blocks it opens) that made the most
// records so far, where a note about the size of the whole code points.
int32_t largestPos, largestStart;
Word largestRecords, largestFirst;

// Called before an outermost statement starts (starting) and after the
// one that started there has closed.
void measureOutermost(int pc, bool starting) {
  if (starting) {
    if (pc == 1) largestPos = 1, largestRecords = 0;
    largestStart = pc;
    largestFirst = recordCount();
  } else if (recordCount() - largestFirst > largestRecords) {
    largestRecords = recordCount() - largestFirst;
    largestPos = largestStart;
  }
}

}  // namespace

unsigned sourceNamedTemporaries() {
  unsigned named = 0;
  for (int i = 1; i <= sourceTokens; i++)
    if (tokenCodes[i] >= T_TMP0 && tokenCodes[i] <= T_TMP9) named |= 1u << (tokenCodes[i] - T_TMP0);
  return named;
}

void defLabel(TokenCode label) { irEmit(OP_CTL, 0, SUB_DEFLB, label); }

void defUserLabel(TokenCode label) {
  if (unrollCount > 0 && userLabelCount < USER_LABEL_CAP)
    userLabelRecs[userLabelCount++] = recordCount();
  defLabel(label);
}

void noteAtLargestStatement() { noteAt(sourceText, tokenOffsets[largestPos]); }

// Every failure writes its message and then one location note: at the
// nearer cause a handler named, else at the failing statement's start.
int compileSource(const char* text) {
  diagReset();
  sourceText = text;
  if (!frameSource(text)) return -1;
  startCompilation();
  int pc = 1, pc1 = sourceTokens + 2;
  while (pc < pc1) {
    GrowBuf_reserve(&irBuf, irBuf.len + IR_STMT_RESERVE);
    if (recordCount() > IR_MAX_RECORDS) {
      reportError("program too large : more than %d intermediate records\n", (int)IR_MAX_RECORDS);
      return failAt(pc);
    }
    if (tokenTableIntoReserve()) {
      reportError("too many tokens\n");
      return failAt(pc);
    }
    Word err = 0;
    failPos = 0;
    if (bd == 0) measureOutermost(pc, true);
    int r = dispatchStatement(pc, &err);
    if (r > 0) tmpFree(err);
    if (r == 0 || (r > 0 && err < 0)) syntaxError(pc);
    if (r <= 0 || err < 0) return failAt(failPos > 0 ? failPos : pc);
    if (bd == 0) measureOutermost(pc, false);
    pc = matchEnd;
  }
  return finishCompilation(pc, pc1);
}
