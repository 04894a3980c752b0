// The switch statement, "switch (E) { case K: ... default: ... }", with C's
// meaning: E is computed once, control goes to the case whose value equals
// it (else to default, else past the switch) and runs on from there through
// the cases that follow until a break leaves the switch.
//
// The header looks ahead before the body compiles: it scans the body's
// tokens for the case and default labels that stand directly in the
// switch's braces (a nested switch's labels lie inside braces of their own),
// works out each case value as a constant and gives each label a compiler
// label. So the value is compared at once and nothing is held across the
// body:
//   v = E; CmpEq v, K1; Jcc L1; ...; Jmp default (or the end)
//   DefLb L1; ...; DefLb end
// The compares run in the order of the cases; a switch of more than
// LINEAR_MAX cases first compares with the middle of its sorted values (a
// binary search down to runs of at most LINEAR_MAX), so a long switch costs
// a few compares in every mode. The intermediate code has no indirect jump,
// so there is no jump table.
//
// Each label statement finds its case among those the look-ahead found by
// its position and is defined where it stands. A label inside a block
// nested in the switch's braces, a value that is no constant, a value that
// is there twice and a second default are errors with their notes. A
// "case" that the look-ahead took for no label (no ":" follows it: a
// variable named case) is the expression it always was.
//
// A label may be followed by a block of the case's statements, "case 1: {
// ... }", which C programmers write to keep a case's names together (the
// language has no other blocks on their own); its labels are no labels of
// the switch, its break leaves the switch.
//
// A case value is a constant expression: numbers, character literals, the
// constants of the enum statements before the label (whose values are
// constant expressions themselves), parentheses, the prefix operators
// - + ~ ! and the infix operators from "*" to "|", computed as the running
// code computes them (wrapping at the word's width, shifts by their count
// modulo the width).
//
// break in a switch that lies inside the innermost loop leaves the switch;
// continue still continues the loop.
#include <stdlib.h>
#include <string.h>

#include "compiler_internal.h"

namespace {

enum { LINEAR_MAX = 4, WORD_BITS = (int)(sizeof(Word) * 8) };

// The switch frame's fields: the range of its cases in the case table, its
// end label, the enclosing switch's frame, the default's label and position
// (0 for none) and whether the default's label is defined.
enum SwitchField {
  F_FIRST = 1,
  F_COUNT = 2,
  F_END = 3,
  F_OUTER = 4,
  F_DEFAULT = 5,
  F_DEFAULT_AT = 6,
  F_DEFAULT_DONE = 7,
};
static_assert((int)F_DEFAULT_DONE < (int)FRAME_SIZE, "switch fields fit a frame");

enum CaseState : uint8_t { CASE_CONSTANT, CASE_NOT_CONSTANT, CASE_DIVIDES_BY_ZERO };

struct CaseLabel {
  int32_t pos;      // the "case" token
  int32_t colon;    // its ":"
  int32_t firstAt;  // the position of an earlier case of the same value, 0 for none
  Word value;
  TokenCode label;     // where the case's code starts
  TokenCode constant;  // the token the value is compared with
  uint8_t state;       // CaseState
  bool defined;
};

// Every case the look-ahead found in this compilation; a switch's cases are
// a range of it in the order of their positions.
GrowBuf caseBuf;
GrowBuf orderBuf;  // scratch: case indexes in dispatch order
int32_t sbd;       // the innermost switch's frame, 0 for none

CaseLabel* caseTable() { return (CaseLabel*)caseBuf.data; }
int32_t caseTotal() { return (int32_t)(caseBuf.len / (Word)sizeof(CaseLabel)); }

// ---- Constant case values ------------------------------------------------------

struct ConstScan {
  int32_t pos, end;
  int32_t before;  // enum statements before this position name constants
  int depth;       // enum constants whose values are being worked out
  bool divides;    // a division or remainder by 0 (or of the least word by -1)
};

enum { ENUM_DEPTH_MAX = 16 };

bool constInfix(ConstScan* s, int limit, Word* v);
bool enumValue(TokenCode t, int32_t before, int depth, Word* v);

Word shiftRight(Word a, int count) { return a >= 0 ? a >> count : ~(~a >> count); }

// a op b for an infix operator's opcode, as the code computes it.
Word applyInfix(Word op, Word a, Word b, bool* divides) {
  UWord x = (UWord)a, y = (UWord)b;
  int count = (int)(y & (UWord)(WORD_BITS - 1));
  bool faults = b == 0 || (a == (Word)INTPTR_MIN && b == -1);
  switch (op) {
    case OP_MUL: return (Word)(x * y);
    case OP_DIV:
    case OP_MOD:
      if (faults) *divides = true;
      return faults ? 0 : op == OP_DIV ? a / b : a % b;
    case OP_ADD: return (Word)(x + y);
    case OP_SUB: return (Word)(x - y);
    case OP_SHL: return (Word)(x << count);
    case OP_SHR: return shiftRight(a, count);
    case OP_AND: return a & b;
    case OP_OR: return a | b;
    case OP_XOR: return a ^ b;
    case OP_CMPLT: return a < b;
    case OP_CMPGE: return a >= b;
    case OP_CMPLE: return a <= b;
    case OP_CMPGT: return a > b;
    case OP_CMPEQ: return a == b;
    case OP_CMPNE: return a != b;
    default: return 0;
  }
}

// A number or a character literal (not a string, whose value is an address).
bool isValueLiteral(TokenCode t) { return isLiteralToken(t) && tokenText[t][0] != '"'; }

// An operand with its prefix operators: a literal or a group.
bool constOperand(ConstScan* s, Word* v) {
  if (s->pos >= s->end) return false;
  TokenCode t = tokenCodes[s->pos++];
  if (t == T_LPAREN) {
    if (!constInfix(s, 99, v) || s->pos >= s->end || tokenCodes[s->pos] != T_RPAREN) return false;
    s->pos++;
    return true;
  }
  bool negate = t == T_MINUS, flip = tokenIs(t, "~"), logical = tokenIs(t, "!");
  if (negate || flip || logical || t == T_PLUS) {
    Word x;
    if (!constOperand(s, &x)) return false;
    *v = negate ? (Word)(0 - (UWord)x) : flip ? ~x : logical ? (Word)(x == 0) : x;
    return true;
  }
  if (isValueLiteral(t)) {
    *v = tokenValue[t];
    return true;
  }
  return s->depth < ENUM_DEPTH_MAX && enumValue(t, s->before, s->depth + 1, v);
}

// Operands joined by infix operators below level `limit`, left to right
// within a level, as the expression compiler groups them.
bool constInfix(ConstScan* s, int limit, Word* v) {
  if (!constOperand(s, v)) return false;
  while (s->pos < s->end) {
    const OperatorRow* row = operatorAfterOperand(tokenCodes[s->pos]);
    if (!row || row->form != OF_INFIX || row->level >= limit) break;
    s->pos++;
    Word right;
    if (!constInfix(s, row->level, &right)) return false;
    *v = applyInfix(row->op, *v, right, &s->divides);
  }
  return true;
}

// The value of the tokens [from, to) as a case value, with the constants of
// the enum statements before `before`.
CaseState constantValue(int32_t from, int32_t to, int32_t before, int depth, Word* value) {
  ConstScan s = {from, to, before, depth, false};
  if (!constInfix(&s, 99, value) || s.pos != to) return CASE_NOT_CONSTANT;
  return s.divides ? CASE_DIVIDES_BY_ZERO : CASE_CONSTANT;
}

// The position after the value of the enum constant named at p: its ","
// or the enum's "}".
int32_t enumItemEnd(int32_t p) {
  int depth = 0;
  for (; p <= sourceTokens; p++) {
    TokenCode t = tokenCodes[p];
    depth += (t == T_LPAREN || t == T_LBRACK) - (t == T_RPAREN || t == T_RBRACK);
    if (t == T_RBRACE || (t == T_COMMA && depth == 0)) break;
  }
  return p;
}

// The position of the first constant's name of the enum statement at pc,
// 0 when pc holds none.
int32_t enumFirst(int32_t pc) {
  int32_t name = 0;
  return tokenIs(tokenCodes[pc], "enum") && enumConstants(pc, &name, 1) > 0 ? name : 0;
}

// The enum constants whose values a compilation has worked out, by the
// position of their names (made by the first lookup, so that a program
// without one allocates nothing): each constant's value is worked out once,
// the one before it from its memo.
struct EnumMemo {
  int32_t stamp;  // enumStamp when it was worked out, else stale
  bool known;     // the value is a constant
  Word value;
};
GrowBuf enumMemoBuf;
int32_t enumStamp;

// The value of the enum constant named at p, whose enum's constants start
// at `first`: false when it is no constant.
bool enumItemValue(int32_t first, int32_t p, int depth, Word* v) {
  if (!enumMemoBuf.data) GrowBuf_zeroed(&enumMemoBuf, TOKEN_CODES_SIZE * (Word)sizeof(EnumMemo));
  EnumMemo* memo = (EnumMemo*)enumMemoBuf.data;
  if (memo[p].stamp != enumStamp) {
    int32_t end = enumItemEnd(p);
    Word value = -1;
    bool known = true;
    if (end > p + 1)
      known = constantValue(p + 2, end, p, depth, &value) == CASE_CONSTANT;
    else if (p > first) {  // the constant before it, plus 1
      int32_t prev = first;
      while (enumItemEnd(prev) + 1 < p) prev = enumItemEnd(prev) + 1;
      known = enumItemValue(first, prev, depth, &value);
    }
    if (end == p + 1) value = (Word)((UWord)value + 1);
    memo[p] = {enumStamp, known, value};
  }
  *v = memo[p].value;
  return memo[p].known;
}

// The position of t's name in the last enum statement before `before`
// that declares it before that position, with that enum's first constant
// in *first; 0 when none does.
int32_t enumDeclaring(TokenCode t, int32_t before, int32_t* first) {
  if (!isVariableName(t)) return 0;
  for (int32_t pc = before - 1; pc >= 1; pc--) {
    *first = enumFirst(pc);
    for (int32_t p = *first; *first > 0 && p < before; p = enumItemEnd(p) + 1) {
      if (tokenCodes[p] == t) return p;
      if (tokenCodes[enumItemEnd(p)] == T_RBRACE || tokenCodes[enumItemEnd(p) + 1] == T_RBRACE)
        break;
    }
  }
  return 0;
}

// The value of t as the constant of the last enum statement before
// `before` that declares it before that position (C's enum constants are
// known when the code compiles; here they are variables their statement
// assigns, which no code may assign again). False when none declares it or
// its value is no constant.
bool enumValue(TokenCode t, int32_t before, int depth, Word* v) {
  int32_t first = 0, p = enumDeclaring(t, before, &first);
  return p > 0 && enumItemValue(first, p, depth, v);
}

// ---- The look-ahead ----------------------------------------------------------

// The ":" that ends a label whose "case" is at pos: the first one outside
// brackets that no "?" before it takes, before any ";" or brace; 0 when
// there is none.
int32_t caseColon(int32_t pos) {
  int depth = 0, choices = 0;
  for (int32_t j = pos + 1; j <= sourceTokens; j++) {
    TokenCode t = tokenCodes[j];
    if (t == T_SEMI || t == T_LBRACE || t == T_RBRACE) return 0;
    depth += (t == T_LPAREN || t == T_LBRACK) - (t == T_RPAREN || t == T_RBRACK);
    if (depth != 0) continue;
    if (tokenIs(t, "?")) choices++;
    if (tokenIs(t, ":") && choices-- == 0) return j;
  }
  return 0;
}

// Whether a statement may start at pos: after a ";", a brace or a label's ":".
bool statementStart(int32_t pos) {
  TokenCode t = tokenCodes[pos - 1];
  return t == T_SEMI || t == T_LBRACE || t == T_RBRACE || tokenIs(t, ":");
}

// The tables are made by the first switch, so that a program without one
// allocates nothing it did not allocate before (the addresses of the
// blocks it allocates, such as its strings, stay as they were).
void reserveTable(GrowBuf* g, Word bytes) {
  if (!g->data) GrowBuf_init(g, bytes > 1024 ? bytes : 1024);
  GrowBuf_reserve(g, bytes);
}

void addCase(int32_t pos, int32_t colon) {
  reserveTable(&caseBuf, caseBuf.len + (Word)sizeof(CaseLabel));
  CaseLabel* c = (CaseLabel*)(caseBuf.data + caseBuf.len);
  caseBuf.len += (Word)sizeof(CaseLabel);
  memset(c, 0, sizeof *c);
  c->pos = pos;
  c->colon = colon;
  c->state = (uint8_t)constantValue(pos + 1, colon, pos, 0, &c->value);
  c->label = newLabel();
  // A single literal is compared as itself, anything else as its value.
  bool literal = colon == pos + 2 && c->state == CASE_CONSTANT;
  c->constant = literal ? tokenCodes[pos + 1] : c->state == CASE_CONSTANT ? hexConst(c->value) : 0;
}

// Records the labels that stand directly in the braces of the switch whose
// body starts at `from`: the frame gets the range of its cases and the
// position of its first default.
void lookAhead(int32_t* f, int32_t from) {
  f[F_FIRST] = caseTotal();
  int depth = 0;
  for (int32_t j = from; j <= sourceTokens; j++) {
    TokenCode t = tokenCodes[j];
    if (t == T_RBRACE && depth == 0) break;
    depth += (t == T_LBRACE) - (t == T_RBRACE);
    if (depth != 0 || !statementStart(j)) continue;
    int32_t colon = tokenIs(t, "case") ? caseColon(j) : 0;
    if (colon > 0) {
      addCase(j, colon);
      j = colon;
    } else if (tokenIs(t, "default") && tokenIs(tokenCodes[j + 1], ":") && f[F_DEFAULT_AT] == 0) {
      f[F_DEFAULT_AT] = j;
    }
  }
  f[F_COUNT] = caseTotal() - f[F_FIRST];
}

// ---- The dispatch ---------------------------------------------------------------

int compareCases(const void* a, const void* b) {
  const CaseLabel& x = caseTable()[*(const int32_t*)a];
  const CaseLabel& y = caseTable()[*(const int32_t*)b];
  if (x.value != y.value) return x.value < y.value ? -1 : 1;
  return x.pos < y.pos ? -1 : x.pos > y.pos;
}

// The frame's constant cases sorted by value into orderBuf; a case whose
// value an earlier one has notes that one's position (firstAt). The count.
int32_t sortCases(const int32_t* f) {
  int32_t n = 0;
  reserveTable(&orderBuf, (f[F_COUNT] + 1) * (Word)sizeof(int32_t));
  int32_t* order = (int32_t*)orderBuf.data;
  for (int32_t i = f[F_FIRST]; i < f[F_FIRST] + f[F_COUNT]; i++)
    if (caseTable()[i].state == CASE_CONSTANT) order[n++] = i;
  qsort(order, (size_t)n, sizeof(int32_t), compareCases);
  int32_t kept = 0;
  for (int32_t i = 0; i < n; i++) {
    CaseLabel& c = caseTable()[order[i]];
    CaseLabel* before = kept > 0 ? &caseTable()[order[kept - 1]] : nullptr;
    if (before && before->value == c.value)
      c.firstAt = before->firstAt > 0 ? before->firstAt : before->pos;
    else
      order[kept++] = order[i];
  }
  return kept;
}

// Compares v with the cases order[0..n) in turn and jumps to the one that
// holds, else to `otherwise`. The last run of the dispatch releases v
// before its last jump (v is read nowhere after it).
void compareRun(Word v, const int32_t* order, int32_t n, TokenCode otherwise, bool last) {
  for (int32_t i = 0; i < n; i++) {
    const CaseLabel& c = caseTable()[order[i]];
    irEmit(OP_CMPEQ, 0, v, c.constant);
    if (last && i == n - 1) tmpFree(v);
    irEmit(OP_CTL, 0, SUB_JCC, c.label);
  }
  if (last && n == 0) tmpFree(v);
  irEmit(OP_CTL, 0, SUB_JMP, otherwise);
}

// A binary search over the cases order[0..n), sorted by value.
void compareTree(Word v, const int32_t* order, int32_t n, TokenCode otherwise, bool last) {
  if (n <= LINEAR_MAX) {
    compareRun(v, order, n, otherwise, last);
    return;
  }
  int32_t mid = n / 2;
  TokenCode upper = newLabel();
  irEmit(OP_CMPGE, 0, v, caseTable()[order[mid]].constant);
  irEmit(OP_CTL, 0, SUB_JCC, upper);
  compareTree(v, order, mid, otherwise, false);
  defLabel(upper);
  compareTree(v, order + mid, n - mid, otherwise, last);
}

// The jumps from the value v to the switch's cases: in the cases' order
// when there are few of them, else by a binary search.
void emitDispatch(const int32_t* f, Word v) {
  TokenCode otherwise = f[F_DEFAULT] != 0 ? f[F_DEFAULT] : f[F_END];
  int32_t n = sortCases(f);
  int32_t* order = (int32_t*)orderBuf.data;
  if (n > LINEAR_MAX) {
    compareTree(v, order, n, otherwise, true);
    return;
  }
  n = 0;  // the cases in their own order, each value once
  for (int32_t i = f[F_FIRST]; i < f[F_FIRST] + f[F_COUNT]; i++) {
    const CaseLabel& c = caseTable()[i];
    if (c.state == CASE_CONSTANT && c.firstAt == 0) order[n++] = i;
  }
  compareRun(v, order, n, otherwise, true);
}

// ---- Labels ---------------------------------------------------------------------

// The line of the token at pos in the text being compiled, for the notes.
int lineOf(int32_t pos) {
  const char* text = compiledSourceText();
  int line = 1;
  for (int32_t i = 0; text && i < tokenOffsetAt(pos) && text[i]; i++) line += text[i] == '\n';
  return line;
}

// The statement fails with the note (already explained) at pos.
int failLabel(Word* err, int32_t pos) {
  failExplained(pos);
  *err = -1;
  return 1;
}

const char* const NOT_DIRECT =
    "a case or default label stands directly in its switch's braces, not in a block inside them";

// The case the look-ahead found at pos, when the innermost switch's block
// is the top frame; null otherwise.
CaseLabel* ownCase(int32_t pos) {
  if (!topFrameIsBlock(FRAME_KIND_SWITCH)) return nullptr;
  const int32_t* f = frameAt(sbd);
  int32_t lo = f[F_FIRST], hi = f[F_FIRST] + f[F_COUNT];
  while (lo < hi) {  // the range is in the order of the positions
    int32_t mid = (lo + hi) / 2;
    if (caseTable()[mid].pos < pos)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo < f[F_FIRST] + f[F_COUNT] && caseTable()[lo].pos == pos ? &caseTable()[lo] : nullptr;
}

// The case's value is no constant, divides by zero, or is an earlier case's.
// A lone name there is mostly an enum's constant that this text does not
// declare before the label: at the prompt, an enum typed on an earlier line
// is in another text (its names are variables there, which a later line
// may change), so at the prompt the note says so.
int failCase(const CaseLabel& c, Word* err) {
  TokenCode value = tokenCodes[c.pos + 1];
  int32_t first = 0;
  if (c.state == CASE_NOT_CONSTANT && c.colon == c.pos + 2 && isVariableName(value) &&
      enumDeclaring(value, c.pos, &first) == 0)
    diagExplain(
        "a case value is a constant, and '%s' is no constant of an enum before it in this "
        "text%s",
        tokenText[value],
        sourceName && strcmp(sourceName, "<prompt>") == 0
            ? " (each prompt line is a text of its own)"
            : "");
  else if (c.state == CASE_NOT_CONSTANT)
    diagExplain(
        "a case value is a constant: a number, a character such as 'a', an enum's constant "
        "or an expression of them");
  else if (c.state == CASE_DIVIDES_BY_ZERO)
    diagExplain("this case value divides by zero or overflows a division");
  else
    diagExplain("case %lld is in this switch twice: the first is on line %d", (long long)c.value,
                lineOf(c.firstAt));
  return failLabel(err, c.state == CASE_NOT_CONSTANT ? c.pos + 1 : c.pos);
}

// A "{" right after the label at pc (matchEnd after its ":") opens a block
// of the case's statements, as C programmers write "case 1: { ... }"; the
// language has no blocks on their own elsewhere. 1, or -1 after the message
// beyond the nesting limit.
int openCaseBlock(int32_t pc) {
  if (tokenCodes[matchEnd] != T_LBRACE) return 1;
  if (!openFrame(FRAME_KIND_CASE_BLOCK, pc)) return -1;
  matchEnd++;
  return 1;
}

}  // namespace

void switchReset() {
  sbd = 0;
  enumStamp++;
  caseBuf.len = 0;
}

bool switchOpen() { return sbd > 0; }

bool breakLeavesSwitch() { return sbd > innermostLoop(); }

// "switch ( E ) {": the look-ahead, E once, the compares.
int stmtSwitchOpen(const StmtRow&, int pc, Word* err) {
  int32_t body = matchEnd;
  int32_t* f = openFrame(FRAME_KIND_SWITCH, pc);
  if (!f) return -1;
  f[F_OUTER] = sbd;
  sbd = topFrameIndex();
  lookAhead(f, body);
  f[F_DEFAULT] = f[F_DEFAULT_AT] != 0 ? newLabel() : 0;
  f[F_END] = newLabel();
  Word v = compileWild(0);
  if (v < 0) {
    failWildSlot(0, err);
    return 1;
  }
  emitDispatch(f, v);
  return 1;
}

// The switch's "}": every label it found was defined where it stands (a
// look-ahead label in no statement's place fails here), then its end.
int stmtSwitchClose(const StmtRow&, int, Word* err) {
  int32_t* f = frameAt(sbd);
  for (int32_t i = f[F_FIRST]; i < f[F_FIRST] + f[F_COUNT]; i++) {
    if (caseTable()[i].defined) continue;
    diagExplain("%s", NOT_DIRECT);
    return failLabel(err, caseTable()[i].pos);
  }
  if (f[F_DEFAULT] != 0 && !f[F_DEFAULT_DONE]) {
    diagExplain("%s", NOT_DIRECT);
    return failLabel(err, f[F_DEFAULT_AT]);
  }
  defLabel(f[F_END]);
  sbd = f[F_OUTER];
  dropTopFrame();
  return 1;
}

// "case K:": the case's label. Without a ":" after it, "case" is a name in
// an expression (the row does not apply).
int stmtCase(const StmtRow&, int pc, Word* err) {
  int32_t colon = caseColon(pc);
  if (colon == 0) return 0;
  CaseLabel* c = ownCase(pc);
  if (!c) {
    diagExplain("%s", NOT_DIRECT);
    return failLabel(err, pc);
  }
  if (c->state != CASE_CONSTANT || c->firstAt != 0) return failCase(*c, err);
  defLabel(c->label);
  c->defined = true;
  matchEnd = colon + 1;
  return openCaseBlock(pc);
}

// "default:": the label the compares reach when no case holds.
int stmtDefault(const StmtRow&, int pc, Word* err) {
  int32_t* f = frameAt(sbd);
  bool direct = topFrameIsBlock(FRAME_KIND_SWITCH);
  if (direct && f[F_DEFAULT_AT] != pc && f[F_DEFAULT_AT] != 0 && f[F_DEFAULT_AT] < pc) {
    diagExplain("a switch has one default: the first is on line %d", lineOf(f[F_DEFAULT_AT]));
    return failLabel(err, pc);
  }
  if (!direct || f[F_DEFAULT_AT] != pc) {
    diagExplain("%s", NOT_DIRECT);
    return failLabel(err, pc);
  }
  defLabel(f[F_DEFAULT]);
  f[F_DEFAULT_DONE] = 1;
  return openCaseBlock(pc);
}

int stmtCaseBlockClose(const StmtRow&, int, Word*) {
  dropTopFrame();
  return 1;
}

int stmtSwitchBreak(const StmtRow&, int, Word*) {
  irEmit(OP_CTL, 0, SUB_JMP, frameAt(sbd)[F_END]);
  return 1;
}

// "if (c) break;" in a switch; followed by an else it is an if with a
// one-statement body instead (the row does not apply).
int stmtSwitchIfBreak(const StmtRow&, int, Word* err) {
  if (tokenIs(tokenCodes[matchEnd], "else")) return 0;
  if (condJump(0, 0, frameAt(sbd)[F_END]) < 0) failWildSlot(0, err);
  return 1;
}
