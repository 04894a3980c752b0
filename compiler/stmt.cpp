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
// A body of one statement (if, else, for, while, do without "{") opens its
// frame like a block, with the position of the body's first token noted
// (frameBody). After every statement the frames whose body that statement
// completed are closed (closeBodies), innermost first: an if then takes an
// "else" that follows, a do its "while (c);". A block if takes "else if"
// chains on the same frame, so a chain of any length needs one frame.
// while is the for loop with no initialiser and no step, in a frame of its
// own kind so that an unroll request passes it by; do tests its condition
// after the body. break and continue in any of them are the same rows.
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

enum FrameKind { K_IF = 1, K_FOR = 2, K_MAIN = 3, K_WHILE = 4, K_DO = 5 };
enum { K_SWITCH = FRAME_KIND_SWITCH, K_CASE_BLOCK = FRAME_KIND_CASE_BLOCK };  // switch.cpp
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
// Position of the first token of each frame's body when it is one
// statement, 0 for a body in braces.
int32_t frameBody[BLOCK_STACK_SIZE / FRAME_SIZE];

// Byte offset in the source text of the token at each position of
// tokenCodes, for the location notes; the text itself while it compiles.
int32_t tokenOffsets[TOKEN_CODES_SIZE];
const char* sourceText;
// Position of a nearer cause than the failing statement's start (an
// expression of a for header, a condition), 0 for none; whether the code
// that failed has explained it (failExplained).
int32_t failPos;
bool failCauseExplained;
// Whether the failing code printed the message that tells its cause
// (failReported): then the statement's syntax error line is left out.
bool failMessageShown;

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
// finished (labelDefined: every label is). The tables follow the whole
// token table of the session, so a compilation clears only the rows it
// uses: labelPos those of the text's own tokens, labelDefined those of the
// labels its code names (rows added since the last compilation start at 0).
GrowBuf labelDefinedBuf;
// The statement each label's note points at (see noteLabelUse), 0 for none.
GrowBuf labelPosBuf;
Word labelPosRows;
int32_t* labelPos() { return (int32_t*)labelPosBuf.data; }

// Makes `g` hold `bytes`, the part beyond what it held before zeroed.
char* growZeroed(GrowBuf* g, Word bytes) {
  if (!g->data) GrowBuf_init(g, bytes);
  GrowBuf_reserve(g, bytes);
  if (bytes > g->len) {
    memset(g->data + g->len, 0, (size_t)(bytes - g->len));
    g->len = bytes;
  }
  return g->data;
}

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
void syntaxError(int pc);
int failAt(int pos);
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
  frameBody[bd / FRAME_SIZE] = 0;
  return 0;
}

int32_t& topBody() { return frameBody[bd / FRAME_SIZE]; }

// The top frame is a block of this kind (not a one-statement body).
bool topBlockIs(int kind) { return blockStack[bd] == kind && topBody() == 0; }

// Whether the token at pos has this text; a word that no text has used is
// nowhere, and looking for it interns nothing.
bool tokenIs(int pos, const char* text) {
  TokenCode t = findToken(text);
  return t >= 0 && tokenCodes[pos] == t;
}

// The expression of wildcard slot `slot` failed: the statement fails, and
// its note points at that expression, unless the expression named a nearer
// cause inside it (an operand that cannot be assigned).
void failSlot(int slot, Word* err) {
  *err = -1;
  if (failPos == 0) failPos = wildStart[slot];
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

// "if (c) goto L;", "if (c) break;" and "if (c) continue;" jump straight to
// their target; followed by an else they are an if with a one-statement
// body instead (the row does not apply).
bool elseFollows() { return tokenIs(matchEnd, "else"); }

int stmtIfGoto(const StmtRow&, int pc, Word* err) {
  if (elseFollows()) return 0;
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

// The jump over what follows from the arm that just ended, and the place
// where the next arm starts. F_ELSE is 0 once the last arm (the plain else)
// has begun; another else on the frame is an error, since it would leave a
// label undefined.
int startElse(int32_t* f) {
  if (f[F_ELSE] == 0) return -1;
  if (f[F_END] == 0) f[F_END] = newLabel();
  irEmit(OP_CTL, 0, SUB_JMP, f[F_END]);
  defLabel(f[F_ELSE]);
  f[F_ELSE] = 0;
  return 0;
}

int stmtElse(const StmtRow&, int, Word* err) {
  if (startElse(frame(bd)) < 0) *err = -1;
  return 1;
}

// What follows an "else" at pos: "if (c) {" or "if (c)" continue the chain
// on the same frame, with a block or one statement; "{" starts the last arm
// as a block, anything else as one statement. Leaves matchEnd at the arm's
// first statement.
int elseTail(int pos, Word* err) {
  int32_t* f = frame(bd);
  if (startElse(f) < 0) {
    *err = -1;
    return 1;
  }
  bool block = matchAt(PH_IF, pos);
  if (block || matchAt(PH_IF_BODY, pos)) {
    f[F_ELSE] = newLabel();
    topBody() = block ? 0 : matchEnd;
    if (condJump(0, 1, f[F_ELSE]) < 0) failSlot(0, err);
    return 1;
  }
  block = tokenCodes[pos] == T_LBRACE;
  matchEnd = block ? pos + 1 : pos;
  topBody() = block ? 0 : pos;
  return 1;
}

int stmtElseTail(const StmtRow&, int, Word* err) { return elseTail(matchEnd, err); }

void closeIf() {
  int32_t* f = frame(bd);
  if (f[F_ELSE] != 0) defLabel(f[F_ELSE]);
  if (f[F_END] != 0) defLabel(f[F_END]);
  bd -= FRAME_SIZE;
}

int stmtIfClose(const StmtRow&, int, Word*) {
  closeIf();
  return 1;
}

// "if (c) statement": the frame of a block if, closed after one statement.
int stmtIfBody(const StmtRow& row, int pc, Word* err) {
  int body = matchEnd;
  int r = stmtIfOpen(row, pc, err);
  if (r > 0) topBody() = body;
  return r;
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

// The frame of a loop, with its labels (made in this order, which the
// listings show) and as the innermost loop for break and continue; null
// (with the message) beyond the nesting limit.
int32_t* pushLoop(int kind, int pc) {
  if (pushFrame(kind, pc) < 0) return nullptr;
  int32_t* f = frame(bd);
  f[F_TOP] = newLabel();
  f[F_CONT] = newLabel();
  f[F_BREAK] = newLabel();
  f[F_OUTER] = lbd;
  lbd = bd;
  return f;
}

// The first part of a for header, an expression or a declaration with
// values; -1 (the statement failed) when it does not compile.
int compileInit(Word* err) {
  int from = wildStart[0], end = wildEnd[0];
  if (isForDeclaration(from, end)) {
    if (compileForDeclaration(from, end) >= 0) return 0;
    wildStart[0] = from;  // the note points at the declaration
    failSlot(0, err);
    return -1;
  }
  Word init = compileWild(0);
  if (init < 0) {
    failSlot(0, err);
    return -1;
  }
  tmpFree(init);
  return 0;
}

// A for loop, or a while loop (kind K_WHILE) as one without initialiser
// and step: the slots as a for header's match leaves them.
int openLoop(int kind, int pc, Word* err) {
  int32_t* f = pushLoop(kind, pc);
  if (!f) return -1;
  if (wildStart[1] == wildEnd[1]) {
    wildStart[1] = 0;  // the "1" in front of the source
    wildEnd[1] = 1;
  }
  f[F_COND] = wildStart[1];
  f[F_COND_END] = wildEnd[1];
  f[F_STEP] = wildStart[2];
  f[F_STEP_END] = wildEnd[2];
  if (compileInit(err) < 0) return 1;
  int32_t statementAt = irSourceAt;
  irSourceAt = tokenOffsets[f[F_COND]];  // the first test is the condition's, as every later one
  int tested = condJump(1, 1, f[F_BREAK]);
  irSourceAt = statementAt;
  if (tested < 0) {
    failSlot(1, err);
    return 1;
  }
  f[F_HEADER] = (int32_t)recordCount();
  defLabel(f[F_TOP]);
  if (kind == K_FOR) unrollResume = matchEnd;
  return 1;
}

int stmtForOpen(const StmtRow&, int pc, Word* err) { return openLoop(K_FOR, pc, err); }

int stmtForBody(const StmtRow&, int pc, Word* err) {
  int body = matchEnd;
  int r = openLoop(K_FOR, pc, err);
  if (r > 0) topBody() = body;
  return r;
}

// "for (int i = 0, j = n; c; step)" with or without "{": the declaration
// may hold "," (which ends a span of the for rows), so its part runs to the
// header's first ";". 0 when the header is of another form: the for rows
// try it (a variable named int) or report it.
int stmtForDecl(const StmtRow& row, int pc, Word* err) {
  int semi = pc + 2;
  while (semi <= sourceTokens && tokenCodes[semi] != T_SEMI) semi++;
  if (!isForDeclaration(pc + 2, semi)) return 0;
  if (!matchKnownPhrase(PH_FOR_REST, phrasePattern(PH_FOR_REST), semi, true)) return 0;
  wildStart[0] = pc + 2;
  wildEnd[0] = semi;
  if (tokenCodes[matchEnd] != T_LBRACE) return stmtForBody(row, pc, err);
  matchEnd++;
  return openLoop(K_FOR, pc, err);
}

// "while (c)": the condition moves to the for header's condition slot, the
// initialiser and the step are empty spans at the condition's end.
int stmtWhileOpen(const StmtRow& row, int pc, Word* err) {
  int body = matchEnd;
  wildStart[1] = wildStart[0];
  wildEnd[1] = wildEnd[0];
  wildStart[0] = wildEnd[0] = wildStart[2] = wildEnd[2] = wildEnd[1];
  int r = openLoop(K_WHILE, pc, err);
  if (r > 0 && row.id == PH_WHILE_BODY) topBody() = body;
  return r;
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
  irSourceAt = tokenOffsets[f[F_COND]];  // the test between two copies
  if (condJump(1, 1, f[F_BREAK]) < 0) failSlot(1, err);
  if (unrollCount == 0) defLabel(f[F_TOP]);
  unrollCopyStart = recordCount();
  return 1;
}

// Ends the body of the top for or while loop: step and test, or, for the
// loop that consumes an unroll request, the next copy of the body. 1 when
// the frame was closed, 0 when the body is compiled once more.
int closeLoop(Word* err) {
  int32_t* f = frame(bd);
  bool consuming = unrollCount > 0 && unrollPos < f[F_STEP] && f[F_KIND] == K_FOR;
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
  if (consuming) {
    repeatUnrolled(f, err);
    return 0;
  }
  irSourceAt = tokenOffsets[f[F_COND]];
  if (condJump(1, 0, f[F_TOP]) < 0) failSlot(1, err);
  defLabel(f[F_BREAK]);
  lbd = f[F_OUTER];
  bd -= FRAME_SIZE;
  return 1;
}

int stmtForClose(const StmtRow&, int, Word* err) {
  closeLoop(err);
  return 1;
}

// ---- do ... while -------------------------------------------------------------

// Whether "while (c);" follows the statement that starts at pc (its ";" is
// the first one outside parentheses and brackets).
bool doWhileAfter(int pc) {
  int depth = 0, i = pc;
  for (; i <= sourceTokens + 1; i++) {
    TokenCode t = tokenCodes[i];
    if (t == T_LPAREN || t == T_LBRACK) depth++;
    if (t == T_RPAREN || t == T_RBRACK) depth--;
    if (depth < 0 || (t == T_SEMI && depth == 0)) break;
  }
  if (depth != 0 || !tokenIs(i + 1, "while") || tokenCodes[i + 2] != T_LPAREN) return false;
  for (i += 2; i <= sourceTokens + 1; i++) {
    if (tokenCodes[i] == T_LPAREN) depth++;
    if (tokenCodes[i] == T_RPAREN && --depth == 0) return tokenCodes[i + 1] == T_SEMI;
  }
  return false;
}

// Whether the tokens after the "do" at pc start its one-statement body. A
// word does ("do = 1;" stays the expression it always was), and so do "("
// and "++" or "--" before a word or "(", which start no expression after a
// name. A prefix operator ("do -f(x);") or the empty statement ("do ;")
// starts the body only when "while (c);" follows the statement: "do - x;"
// and "do;" alone stay expressions.
bool doBodyFollows(int pc) {
  auto startsOperand = [](TokenCode t) {
    return t == T_LPAREN || isIdentChar((unsigned char)tokenText[t][0]);
  };
  if (startsOperand(tokenCodes[pc + 1])) return true;
  if (tokenIs(pc + 1, "++") || tokenIs(pc + 1, "--")) return startsOperand(tokenCodes[pc + 2]);
  if (tokenCodes[pc + 1] == T_SEMI) return doWhileAfter(pc + 1);
  static const char* const PREFIX[] = {"-", "+", "!", "~"};
  for (const char* op : PREFIX)
    if (tokenIs(pc + 1, op)) return doWhileAfter(pc + 1);
  return false;
}

// "do {" and "do statement": the body starts at the loop's top label.
int stmtDoOpen(const StmtRow& row, int pc, Word*) {
  if (row.id == PH_DO_BODY && !doBodyFollows(pc)) return 0;
  int32_t* f = pushLoop(K_DO, pc);
  if (!f) return -1;
  if (row.id == PH_DO_BODY) topBody() = pc + 1;
  defLabel(f[F_TOP]);
  return 1;
}

// The "while (c);" after a do body, as its match left slot 0.
void closeDo(Word* err) {
  int32_t* f = frame(bd);
  defLabel(f[F_CONT]);
  if (condJump(0, 0, f[F_TOP]) < 0) failSlot(0, err);
  defLabel(f[F_BREAK]);
  lbd = f[F_OUTER];
  bd -= FRAME_SIZE;
}

int stmtDoClose(const StmtRow&, int, Word* err) {
  closeDo(err);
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
  if (elseFollows()) return 0;
  if (condJump(0, 0, frame(lbd)[F_CONT]) < 0) failSlot(0, err);
  return 1;
}

int stmtIfBreak(const StmtRow&, int, Word* err) {
  if (elseFollows()) return 0;
  if (condJump(0, 0, frame(lbd)[F_BREAK]) < 0) failSlot(0, err);
  return 1;
}

// ---- aMain, expression statements ---------------------------------------------

int stmtMainOpen(const StmtRow&, int pc, Word*) { return pushFrame(K_MAIN, pc) < 0 ? -1 : 1; }

int stmtMainClose(const StmtRow&, int, Word*) {
  bd -= FRAME_SIZE;
  return 1;
}

// Whether the token at pos is in a definition kept from an earlier text,
// which had its warnings when that text compiled.
bool keptPart(int pos) { return pos > ownSourceTokens() && pos <= sourceTokens; }

// Position up to which statements have been warned about: an unrolled
// body compiles its statements again, and each gets one warning.
int32_t warnedUpTo;

// A statement that is one name or constant ("x;", "5;", and "break;" or
// "continue;" where they are no statement) computes nothing that stays: it
// runs as it always has (as nothing), with a warning at its place.
void warnNoEffect(int pc) {
  if (wildEnd[0] != wildStart[0] + 1 || pc <= warnedUpTo || keptPart(pc)) return;
  TokenCode t = tokenCodes[pc];
  if (!isOperandToken(t)) return;
  warnedUpTo = pc;
  noteWith(sourceText, tokenOffsets[pc], "warning", "statement has no effect");
}

// Positions that have had a warning of warnAt in this compilation (an
// unrolled body or a for step compiles its tokens more than once).
GrowBuf warnedBuf;

// The expression statement at pc (its match just made) is a whole typed
// entry whose value the prompt shows: not a string (its address says
// nothing) nor a word the user meant as a statement (break, continue,
// return), which keep their warning.
bool promptValueEntry(int pc) {
  if (!promptShowsValues || pc != 1 || matchEnd <= ownSourceTokens()) return false;
  if (wildEnd[0] != wildStart[0] + 1) return true;
  const char* text = tokenText[tokenCodes[pc]];
  static const char* const STATEMENT_WORDS[] = {"break", "continue", "return"};
  for (const char* word : STATEMENT_WORDS)
    if (strcmp(text, word) == 0) return false;
  return text[0] != '"';
}

int stmtExpr(const StmtRow&, int pc, Word* err) {
  if (!promptValueEntry(pc)) warnNoEffect(pc);
  *err = compileWild(0);
  return 1;
}

// ---- One-statement bodies -------------------------------------------------------

// Closes the top frame, whose one-statement body has just been compiled,
// with matchEnd at what follows it. 1 when the frame is gone, 0 when it
// stays (an else arm or another unrolled copy follows), -1 when what
// follows is wrong (a do without its while): the syntax error is at
// matchEnd.
int closeBody(Word* err) {
  int kind = blockStack[bd];
  if (kind == K_IF) {
    if (frame(bd)[F_ELSE] != 0 && tokenIs(matchEnd, "else")) {
      elseTail(matchEnd + 1, err);
      return 0;
    }
    closeIf();
    return 1;
  }
  if (kind == K_DO) {
    if (!matchKnownPhrase(PH_DO_WHILE, phrasePattern(PH_DO_WHILE), matchEnd, true)) return -1;
    closeDo(err);
    return 1;
  }
  return closeLoop(err);
}

// After the statement at pc: closes every frame whose one-statement body it
// completed. A label or an unroll request is no statement of its own here:
// the body is the statement after it. 0, or -1 with the error reported.
int closeBodies(int pc, PhraseId compiled) {
  if (compiled == PH_LABEL || compiled == PH_UNROLL) return 0;
  while (bd > 0 && topBody() > 0 && pc >= topBody()) {
    Word err = 0;
    int at = matchEnd;
    int32_t outer = irSourceAt;
    irSourceAt = tokenOffsets[at];  // a do's test, an else-if's condition
    int r = closeBody(&err);
    irSourceAt = outer;
    if (r < 0) {
      syntaxError(frameStart[bd / FRAME_SIZE]);
      diagExplain("'while (condition);' expected after the body of 'do'");
      return failAt(at);
    }
    if (err < 0) {
      syntaxError(at);
      return failAt(failPos > 0 ? failPos : at);
    }
    if (r == 0) break;
  }
  return 0;
}

// ---- The prompt shows values ------------------------------------------------------

// Whether the records from `from` on store only into the compiler's own
// temporaries and call nothing for its effect alone (a call without a
// result): then the statement only computes a value.
bool onlyComputes(Word from) {
  unsigned named = sourceNamedTemporaries();
  auto scratch = [named](Word t) {
    return t == 0 || (t >= T_TMP0 && t <= T_TMP9 && !(named >> (t - T_TMP0) & 1));
  };
  IrRecord* r = irBegin() + from;
  for (; r < irEnd(); r += r->op == OP_CTL ? 1 + r->w1 : 1) {
    if (r->op == OP_CTL && isCallSub(r->w2) && (r->w3 == 0 || !scratch(r->w3))) return false;
    if (r->op == OP_ARYSET || (r->op != OP_CTL && writesDest(r->op) && !scratch(r->w1)))
      return false;
  }
  return true;
}

// A typed entry that is one expression statement and assigns nothing
// prints its value (records from statementStart on are the statement's).
void showValue(Word value, Word statementStart) {
  if (value <= 0 || !onlyComputes(statementStart)) return;
  emitBuiltinCall(BI_print, &value);
}

// ---- Dispatch -------------------------------------------------------------------

// The statement rows of the phrase table, in its order.
#define STMT_ROW(id, number, pattern, guard, handler, builtin) \
  {id, pattern, guard, handler, builtin},
const StmtRow STMT_ROWS[] = {STMT_PHRASES(STMT_ROW)};
#undef STMT_ROW
static_assert(sizeof STMT_ROWS / sizeof STMT_ROWS[0] == 62, "62 statement phrases");

bool guardHolds(StmtGuard guard) {
  switch (guard) {
    case G_TOP_IF: return topBlockIs(K_IF);
    case G_TOP_FOR: return topBlockIs(K_FOR) || topBlockIs(K_WHILE);
    case G_TOP_MAIN: return blockStack[bd] == K_MAIN;
    case G_IN_LOOP: return lbd > 0;
    case G_TOP_DO: return topBlockIs(K_DO);
    case G_TOP_LEVEL: return bd == 0 && currentFunction < 0;
    case G_IN_FUNC: return currentFunction >= 0;
    case G_IN_SWITCH: return switchOpen();
    case G_TOP_SWITCH: return topBlockIs(K_SWITCH);
    case G_SWITCH_BREAK: return breakLeavesSwitch();
    case G_TOP_CASE_BLOCK: return topBlockIs(K_CASE_BLOCK);
    default: return true;
  }
}

// Whether the row applies at pc; see StmtGuard for the order of the tests.
bool rowApplies(const StmtRow& row, int pc) {
  if (row.guard >= G_KNOWN)
    return guardHolds(row.guard) && matchGuarded(row.id, row.pattern, row.guard, pc);
  return matchGuarded(row.id, row.pattern, row.guard, pc) && guardHolds(row.guard);
}

// A frame whose one-statement body would be the framing ";" at the text's
// end, or a "}" (which would read as a variable), has no body: the error is
// its header's, as it was before such bodies existed, and the note says
// what is missing.
int failMissingBody(int pc) {
  if (bd == 0 || topBody() != pc) return 0;
  if (pc <= sourceTokens && tokenCodes[pc] != T_RBRACE) return 0;
  int header = frameStart[bd / FRAME_SIZE];
  syntaxError(header);
  explainMissingBody(header);
  return failAt(header);
}

// 1 when a row compiled the statement (*compiled names it), 0 when none
// applies, -1 after a failure that printed its own message.
// The records a statement emits carry its place (irSourceAt).
int dispatchStatement(int pc, Word* err, PhraseId* compiled) {
  int32_t outer = irSourceAt;
  irSourceAt = tokenOffsets[pc];
  int r = 0;
  for (const StmtRow& row : STMT_ROWS) {
    if (!rowApplies(row, pc)) continue;
    r = row.handler(row, pc, err);
    *compiled = row.id;
    if (r != 0) break;
  }
  irSourceAt = outer;
  return r;
}

// The note explains the error unless an earlier message (tmpAlloc's) is
// the one it shows.
void syntaxError(int pc) {
  bool first = !diagHasMessage();
  if (failMessageShown) return;  // the message that says what is wrong is out already
  reportError("syntax error : %s %s %s %s\n", tokenShown(writtenToken(pc, 0)),
              tokenShown(writtenToken(pc, 1)), tokenShown(writtenToken(pc, 2)),
              tokenShown(writtenToken(pc, 3)));
  if (first && !failCauseExplained) explainSyntaxError(pc);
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
  int n =
      expandMacros(text, tokenCodes, tokenOffsets, lex.count, MAX_SOURCE_TOKENS, keptMacroStamp);
  if (n < 0) return false;
  n = normalizeTypeWords(n, tokenOffsets);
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
  switchReset();
  exitLabel = newLabel();
  unrollCount = 0;
  userLabelCount = 0;
  warnedUpTo = 0;
  if (warnedBuf.data) memset(warnedBuf.data, 0, (size_t)warnedBuf.len);
  labelPosRows = tokenCount;
  growZeroed(&labelPosBuf, labelPosRows * (Word)sizeof(int32_t));
  for (int i = 1; i <= sourceTokens; i++) labelPos()[tokenCodes[i]] = 0;
}

// Every label is defined at most once, and every Jmp and Jcc reaches a
// label that some DefLb defines. A label written twice in one text would
// leave the back ends jumping to its last place while the optimizer judged
// the code after the first one, so it is the script's error. Returns the
// label that breaks a rule (*twice tells which), or -1.
TokenCode badJumpTarget(bool* twice) {
  Word rows = tokenCount;
  bool* labelDefined = (bool*)growZeroed(&labelDefinedBuf, rows * (Word)sizeof(bool));
  for (IrRecord* r = irBegin(); r < irEnd(); r += r->op == OP_CTL ? 1 + r->w1 : 1)
    if (r->op == OP_CTL && (r->w2 == SUB_DEFLB || isJumpSub(r->w2)) && r->w3 >= 0 && r->w3 < rows)
      labelDefined[r->w3] = false;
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
  reportError(twice ? "label defined twice : %s\n" : "undefined label : %s\n", tokenShown(label));
  int32_t at = label >= 0 && label < labelPosRows ? labelPos()[label] : 0;
  return failAt(at > 0 && at <= sourceTokens ? at : pc);
}

int finishCompilation(int pc, int pc1) {
  if (bd > 0) return failOpenBlock(pc, pc1);
  if (compileFunctions() < 0) return -1;
  defLabel(exitLabel);
  irEmit(OP_CTL, 0, SUB_RET, 0);
  if (checkUncalledFunctions() < 0 || failJumpTarget(pc) < 0 || finishFunctions() < 0) return -1;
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

void warnAt(int pos, const char* message) {
  char* warned = growZeroed(&warnedBuf, (Word)TOKEN_CODES_SIZE);
  if (pos < 0 || pos >= TOKEN_CODES_SIZE || warned[pos] || keptPart(pos)) return;
  warned[pos] = 1;
  noteWith(sourceText, tokenOffsets[pos], "warning", message);
}

void noteAtLargestStatement() { noteAt(sourceText, tokenOffsets[largestPos]); }

bool blocksClosed() { return bd == 0; }

int failOpenBlock(int pc, int pc1) {
  reportError("block nesting error (bd=%d, lbd=%d, pc=%d, pc1=%d\n", (int)bd, (int)lbd, pc, pc1);
  diagExplain(blockStack[bd] == K_DO ? "the body of this do needs '} while (condition);' at its end"
                                     : "this block is never closed: a '}' is missing");
  return failAt(frameStart[bd / FRAME_SIZE]);
}

int failAtPos(int pos) { return failAt(pos); }

void failWildSlot(int slot, Word* err) { failSlot(slot, err); }

int32_t* openFrame(int kind, int pc) { return pushFrame(kind, pc) < 0 ? nullptr : frame(bd); }
int32_t* frameAt(int index) { return frame(index); }
int topFrameIndex() { return bd; }
bool topFrameIsBlock(int kind) { return topBlockIs(kind); }
void dropTopFrame() { bd -= FRAME_SIZE; }
int innermostLoop() { return lbd; }

// Every failure writes its message and then one location note: at the
// nearer cause a handler named, else at the failing statement's start. A
// statement that runs past `to` (a function body's closing brace, the
// kept definitions after a text) is a syntax error.
int compileStatements(int pc, int to) {
  while (pc < to) {
    GrowBuf_reserve(&irBuf, irBuf.len + IR_STMT_RESERVE);
    if (recordCount() > IR_MAX_RECORDS) {
      reportError("program too large : more than %d intermediate records\n", (int)IR_MAX_RECORDS);
      return failAt(pc);
    }
    if (tokenTableIntoReserve()) {
      reportError("too many tokens\n");
      return failAt(pc);
    }
    if (failMissingBody(pc) < 0) return -1;
    Word statementStart = recordCount();
    Word err = 0;
    failPos = 0;
    failCauseExplained = false;
    failMessageShown = false;
    if (bd == 0) measureOutermost(pc, true);
    PhraseId compiled = PH_EXPR_STMT;
    int r = dispatchStatement(pc, &err, &compiled);
    if (r > 0 && compiled == PH_EXPR_STMT && promptValueEntry(pc)) showValue(err, statementStart);
    if (r > 0) tmpFree(err);
    if (r > 0 && err >= 0 && to <= sourceTokens && matchEnd > to) err = -1;
    if (r == 0 || (r > 0 && err < 0)) syntaxError(pc);
    if (r <= 0 || err < 0) return failAt(failPos > 0 ? failPos : pc);
    if (closeBodies(pc, compiled) < 0) return -1;
    if (bd == 0) measureOutermost(pc, false);
    pc = matchEnd;
  }
  return pc;
}

int compileSource(const char* text) {
  diagReset();
  text = withKeptDefinitions(text);
  sourceText = text;
  if (!frameSource(text)) return -1;
  startCompilation();
  if (scanFunctions() < 0 || checkConstAssignments() < 0 || checkCasts() < 0) return -1;
  int pc1 = mainCodeEnd();
  int pc = compileStatements(1, pc1);
  if (pc < 0 || finishCompilation(pc, pc1) < 0) return -1;
  macrosCommit();
  return 0;
}

void failNear(int pos) { failPos = pos; }

void failExplained(int pos) {
  failPos = pos;
  failCauseExplained = true;
}

void failReported(int pos) {
  failPos = pos;
  failMessageShown = true;
}

int32_t tokenOffsetAt(int pos) { return tokenOffsets[pos]; }

bool frameAwaitsBody(int pc, int* header) {
  if (bd == 0 || topBody() != pc) return false;
  *header = frameStart[bd / FRAME_SIZE];
  return true;
}

bool doAwaitsWhile() { return bd > 0 && topBlockIs(K_DO); }

bool ifFrameOpen() {
  for (int b = bd; b > 0; b -= FRAME_SIZE)
    if (blockStack[b] == K_IF) return true;
  return false;
}

int openFrames() { return bd / FRAME_SIZE; }
