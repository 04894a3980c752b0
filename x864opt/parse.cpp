// Reading the tier's code back from the text that lirPrint writes
// (dump.cpp), so that a test can give one pass a program written as text
// and compare the text it makes with the one it should make.
//
// The reader takes the printer's grammar exactly, line by line: the head
// "lir NAME:", block lines "bN:" and instruction lines indented by two
// spaces. Two scans: the first finds the largest value and block numbers,
// so that values keep their numbers (vN is virtual register N) and every
// block exists before a line names it; the second builds the code.
// Variables are interned by name and take the lowest numbers no value
// uses, in the order the text first names them; constants are pool
// entries; built-ins are found by name, the script's functions by number
// (which function a block or variable is of is not in the text: a program
// read back has block 0 as its one entry). What the text does not show is
// given the value lowering gives it: no source offset, no register hint,
// the word's size as the scale of an access without index.
//
// The block lines' graph facts (depth, predecessors, unreachable) are kept
// as written, so that the code prints back the same even where they were
// stale when printed; they are not an analysis: a pass that needs the
// block graph gets it from lirAnalyzeCfg first. Instructions of
// unreachable blocks are not printed and so not read.
#include <ctype.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include "../runtime/runtime.h"
#include "lir.h"

namespace {

struct Reader {
  Lir* f;
  LirParseError* err;
  const char* p;  // cursor in the current line
  int line;
  bool ok;
  Vec<uint8_t> valueUsed;   // by vreg: a value the text names as vN
  int32_t nextVar;          // lowest vreg a new variable may take
  Vec<int32_t> lineOf;      // by block: the line of its block line, 0 for none
  Vec<int32_t> branchLine;  // line of each instruction that names a block, with branchInsn
  Vec<int32_t> branchInsn;
  Vec<int32_t> predBlock;  // predecessors as written, with predOf their block
  Vec<int32_t> predOf;
  bool analysed;  // some block line shows the block graph
};

void fail(Reader* r, const char* why) {
  if (!r->ok) return;
  r->ok = false;
  r->err->line = r->line;
  snprintf(r->err->message, sizeof r->err->message, "%s", why);
}

bool isNameChar(char c) {
  return c && c != ' ' && c != ',' && c != '[' && c != ']' && c != '*' && c != '\n';
}
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool atLineEnd(const Reader* r) { return *r->p == '\n' || *r->p == 0; }

bool lit(Reader* r, const char* s) {
  size_t n = strlen(s);
  if (strncmp(r->p, s, n) != 0) return false;
  r->p += n;
  return true;
}

void expect(Reader* r, const char* s, const char* why) {
  if (!lit(r, s)) fail(r, why);
}

// A decimal number, maybe negative, that fits the word.
Word number(Reader* r) {
  const char* s = r->p;
  if (*s == '-') s++;
  if (!isDigit(*s)) {
    fail(r, "a number was expected");
    return 0;
  }
  char* end;
  errno = 0;
  long long v = strtoll(r->p, &end, 10);
  if (errno != 0 || (Word)v != v || isalnum((unsigned char)*end) || *end == '_')
    fail(r, "a number that fits the word was expected");
  r->p = end;
  return (Word)v;
}

// "vN" at s that ends there: N, else -1.
long valueNumber(const char* s, const char** end) {
  if (s[0] != 'v' || !isDigit(s[1])) return -1;
  char* e;
  long n = strtol(s + 1, &e, 10);
  if (isNameChar(*e) || n > INT32_MAX / 2) return -1;
  *end = e;
  return n;
}

// The vreg of the variable named [s, s + n), made on first use.
int32_t variable(Reader* r, const char* s, int n) {
  Lir* f = r->f;
  TokenCode t = internToken(s, n);
  f->varOfToken.resize(tokenCount > f->varOfToken.size() ? tokenCount : f->varOfToken.size(),
                       NO_OPND);
  if (f->varOfToken[t] != NO_OPND) return f->varOfToken[t];
  int32_t v = r->nextVar;
  while (v < r->valueUsed.size() && r->valueUsed[v]) v++;
  while (f->vregs.size() <= v) lirNewVreg(f, V_NEW, 0);
  f->vregs[v] = VReg{(int32_t)t, V_VAR, -1, -1};
  r->nextVar = v + 1;
  f->varOfToken[t] = v;
  return v;
}

// An operand: "_", vN, a number, a variable's name ("$" in front of one
// that would read as a value or as "_", and in quotes after it for one
// with a blank).
int32_t operand(Reader* r) {
  const char* s = r->p;
  const char* end;
  if (s[0] == '_' && !isNameChar(s[1])) {
    r->p++;
    return NO_OPND;
  }
  if (isDigit(s[0]) || s[0] == '-') return lirConst(r->f, number(r));
  long v = valueNumber(s, &end);
  if (v >= 0) {
    r->p = end;
    return (int32_t)v;
  }
  if (s[0] == '$' && s[1] == '"') {  // a name with a blank, in quotes
    const char* q = strchr(s + 2, '"');
    if (!q) {
      fail(r, "a quoted name has no closing quote");
      return NO_OPND;
    }
    r->p = q + 1;
    return variable(r, s + 2, (int)(q - s - 2));
  }
  if (s[0] == '$') s++;
  const char* e = s;
  while (isNameChar(*e)) e++;
  if (e == s) {
    fail(r, "an operand was expected");
    return NO_OPND;
  }
  r->p = e;
  return variable(r, s, (int)(e - s));
}

// "bN" naming a block of the text.
int32_t blockRef(Reader* r) {
  expect(r, "b", "a block was expected");
  Word b = r->ok ? number(r) : 0;
  if (r->ok && (b < 0 || b >= r->f->blocks.size())) fail(r, "no such block");
  return r->ok ? (int32_t)b : NO_BLOCK;
}

// [a + b*scale + imm]
void memory(Reader* r, LInsn* in) {
  expect(r, "[", "a memory operand was expected");
  in->a = operand(r);
  in->scale = (uint8_t)(r->f->wordBits / 8);
  while (r->ok && lit(r, " + ")) {
    const char* at = r->p;
    if (isDigit(*at) || *at == '-') {  // a number without "*" is the displacement
      Word n = number(r);
      if (*r->p != '*') {
        in->imm = n;
        continue;
      }
      r->p = at;  // a constant index
    }
    int32_t o = operand(r);
    expect(r, "*", "an index has a scale");
    in->b = o;
    if (r->ok) in->scale = (uint8_t)number(r);
  }
  expect(r, "]", "a memory operand ends with ]");
}

bool isCondOp(uint8_t op) { return op == L_BR || op == L_BRTEST || op == L_SETCC || op == L_CMOV; }

// The operation named [s, e), LIR_OP_COUNT for none.
int opNamed(const char* s, const char* e) {
  int op = 0;
  for (; op < LIR_OP_COUNT; op++) {
    const char* name = lirNames[op] + 2;
    int i = 0;
    while (s + i < e && name[i] && tolower((unsigned char)name[i]) == s[i]) i++;
    if (s + i == e && !name[i]) break;
  }
  return op;
}

// The operation's name and condition: "add", "br.l"; a name ending in 32
// ("shl32") is the 32-bit form of an operation that has one, in 64-bit
// code (no name of the table itself ends in 32).
uint8_t operation(Reader* r, LInsn* in) {
  const char* s = r->p;
  const char* e = s;
  while (*e && *e != ' ' && *e != '.' && *e != '\n') e++;
  int op = opNamed(s, e);
  if (op == LIR_OP_COUNT && e - s > 2 && e[-2] == '3' && e[-1] == '2') {
    op = opNamed(s, e - 2);
    if (op < LIR_OP_COUNT && (!(LIR_ROWS[op].flags & L_OP32) || r->f->wordBits != 64)) {
      fail(r, "no 32-bit form of the operation here");
      return 0;
    }
    in->w32 = op < LIR_OP_COUNT;
  }
  if (op == LIR_OP_COUNT) {
    fail(r, "no such operation");
    return 0;
  }
  r->p = e;
  if (isCondOp((uint8_t)op) != lit(r, ".")) fail(r, "a compare has a condition, others none");
  if (r->ok && isCondOp((uint8_t)op)) {
    const char* c = r->p;
    while (*c >= 'a' && *c <= 'z') c++;
    size_t n = (size_t)(c - r->p);
    int cc = 0;
    while (cc < X86_COND_COUNT && !(strlen(lirCondName((uint8_t)cc)) == n &&
                                    strncmp(lirCondName((uint8_t)cc), r->p, n) == 0))
      cc++;
    if (cc == X86_COND_COUNT) fail(r, "no such condition");
    in->cond = (uint8_t)cc;
    r->p = c;
  }
  return (uint8_t)op;
}

// A call's built-in by name, and its arguments.
void call(Reader* r, LInsn* in) {
  const char* s = r->p;
  while (isNameChar(*r->p)) r->p++;
  const Builtin* b = nullptr;
  for (int i = 0; i < builtinCount && !b; i++)
    if (strlen(builtinTable[i].name) == (size_t)(r->p - s) &&
        strncmp(builtinTable[i].name, s, r->p - s) == 0)
      b = &builtinTable[i];
  if (!b) fail(r, "no such built-in");
  in->imm = b ? (Word)b->entry : 0;
  in->target = r->f->args.size();
  const char* sep = " ";
  while (r->ok && lit(r, sep)) {
    r->f->args.push(operand(r));
    in->argc++;
    sep = ", ";
  }
}

// What follows the operation, in the order the printer writes it.
void operands(Reader* r, LInsn* in) {
  if (in->op == L_LOAD || in->op == L_STORE || in->op == L_LEA) {
    expect(r, " ", "an operand was expected");
    memory(r, in);
    if (in->op == L_STORE) {
      expect(r, ", ", "a store has a value");
      in->c = operand(r);
    }
    return;
  }
  if (in->op == L_CALL) {
    expect(r, " ", "a call names its built-in");
    if (r->ok) call(r, in);
    return;
  }
  if (in->op == L_SCALL) {  // " fK" and the arguments
    expect(r, " f", "a call of the script's function names it as fK");
    if (r->ok) in->imm = number(r);
    in->target = r->f->args.size();
    for (const char* sep = " "; r->ok && lit(r, sep); sep = ", ") {
      r->f->args.push(operand(r));
      in->argc++;
    }
    return;
  }
  const char* sep = " ";
  unsigned reads = in->op == L_RET ? 0 : lirRow(*in).reads;
  int32_t* field[] = {&in->a, &in->b, &in->c};
  for (int k = 0; k < 3; k++) {
    if (!(reads & (RD_A << k))) continue;
    expect(r, sep, "an operand was expected");
    sep = ", ";
    if (r->ok) *field[k] = operand(r);
  }
  const LirShape sh = lirRow(*in).shape;
  if (sh == SH_SHIFT || sh == SH_DIVCONST || in->op == L_BRTEST || in->op == L_PARAM) {
    expect(r, sep, "an immediate was expected");
    expect(r, "#", "an immediate was expected");
    if (r->ok) in->imm = number(r);
  }
  if (r->ok && lit(r, " -> ")) {
    in->target = blockRef(r);
    r->branchLine.push(r->line);
    r->branchInsn.push((int32_t)(in - r->f->insns.data()));
  }
}

// "  [d = ]op operands": one instruction appended to block b.
void instruction(Reader* r, int32_t b) {
  r->p += 2;
  LInsn tmp = {};
  const char* word = r->p;
  if (word[0] == '$' && word[1] == '"' && strchr(word + 2, '"')) word = strchr(word + 2, '"') + 1;
  while (isNameChar(*word)) word++;
  int32_t d = NO_OPND;
  bool partial = false;
  if (strncmp(word, " = ", 3) == 0 || strncmp(word, " =~ ", 4) == 0) {
    d = operand(r);
    partial = word[2] == '~';
    r->p = word + (partial ? 4 : 3);
    if (r->ok && !isVreg(d)) fail(r, "a destination is a value or a variable");
  }
  uint8_t op = r->ok ? operation(r, &tmp) : 0;
  if (!r->ok) return;
  int32_t i = lirNewInsn(r->f, op, d, NO_OPND, NO_OPND);
  LInsn* in = &r->f->insns[i];
  in->cond = tmp.cond;
  in->w32 = tmp.w32;
  in->partial = partial;
  if (isVreg(d) && !hasFlag(*in, L_DEST)) fail(r, "a destination where the operation has none");
  if (r->ok) operands(r, &r->f->insns[i]);  // may grow the pool: no pointer kept
  if (r->ok && !atLineEnd(r)) fail(r, "more than the operation reads");
  lirAppend(r->f, b, i);
}

// "bN: [unreachable] [depth D] [from bP...] [fall bF]": the block.
int32_t blockLine(Reader* r) {
  Lir* f = r->f;
  int32_t b = blockRef(r);
  expect(r, ":", "a block's line is bN:");
  if (!r->ok) return NO_BLOCK;
  if (r->lineOf[b]) fail(r, "a second line for the block");
  r->lineOf[b] = r->line;
  f->layout.push(b);
  f->blocks[b].rpo = 0;
  if (lit(r, " unreachable")) {
    f->blocks[b].rpo = -1;
    r->analysed = true;
  }
  if (lit(r, " depth ")) {
    f->blocks[b].depth = (int32_t)number(r);
    r->analysed = true;
  }
  if (r->ok && lit(r, " from")) {
    r->analysed = true;
    while (r->ok && lit(r, " ")) {
      r->predBlock.push(blockRef(r));
      r->predOf.push(b);
      if (strncmp(r->p, " fall", 5) == 0) break;
    }
  }
  if (r->ok && lit(r, " fall ")) f->blocks[b].fall = blockRef(r);
  if (r->ok && !atLineEnd(r)) fail(r, "more than a block's line holds");
  return b;
}

// The largest vN and bN the text names, and which values it names: every
// vN word of an instruction line; the bN words of block lines and after
// "->" (elsewhere bN is a variable's name).
void prescan(Reader* r, const char* text) {
  int32_t maxBlock = -1;
  bool blockWords = false;
  for (const char* s = strchr(text, '\n'); s && *s; s++) {
    if (s[-1] == '\n') blockWords = s[0] == 'b';
    if (isNameChar(s[-1])) continue;  // not the start of a word
    const char* end;
    long v = blockWords ? -1 : valueNumber(s, &end);
    if (v >= 0) {
      r->valueUsed.resize(v + 1 > r->valueUsed.size() ? (int)v + 1 : r->valueUsed.size(), 0);
      r->valueUsed[v] = 1;
    } else if (s[0] == 'b' && isDigit(s[1]) && (blockWords || strncmp(s - 3, "-> ", 3) == 0)) {
      long b = strtol(s + 1, nullptr, 10);
      if (b < INT32_MAX / 2 && b > maxBlock) maxBlock = (int32_t)b;
    }
  }
  for (int b = 0; b <= maxBlock; b++) lirNewBlock(r->f);
  r->f->layout.clear();
  r->lineOf.resize(maxBlock + 1, 0);
  for (int v = 0; v < r->valueUsed.size(); v++) lirNewVreg(r->f, V_NEW, 0);
}

// The graph facts as the block lines wrote them.
void keepGraph(Reader* r) {
  Lir* f = r->f;
  int n = f->blocks.size(), rpo = 0;
  Vec<int32_t> fill;
  auto edges = [&](auto emit) {
    for (int k = 0; k < r->predOf.size(); k++) emit(r->predOf[k], r->predBlock[k]);
  };
  lirGroup(n, edges, &f->predStart, &f->preds, &fill);
  for (int k = 0; k < f->layout.size(); k++) {
    LBlock& blk = f->blocks[f->layout[k]];
    blk.idom = 0;
    if (blk.rpo >= 0) blk.rpo = rpo++;
  }
}

// Every block named by a fall or a branch has a line of its own; the line
// that names one without is the one at fault.
void checkBlocks(Reader* r) {
  Lir* f = r->f;
  for (int b = 0; b < f->blocks.size() && r->ok; b++) {
    r->line = r->lineOf[b];
    if (f->blocks[b].fall != NO_BLOCK && !r->lineOf[f->blocks[b].fall])
      fail(r, "a block falls into a block without a line");
  }
  for (int k = 0; k < r->branchInsn.size() && r->ok; k++) {
    r->line = r->branchLine[k];
    if (!r->lineOf[f->insns[r->branchInsn[k]].target])
      fail(r, "a branch to a block without a line");
  }
}

}  // namespace

bool lirParse(Lir* f, int mode, const char* text, LirParseError* err) {
  Reader r = {};
  r.f = f;
  r.err = err;
  r.ok = true;
  r.line = 1;
  f->mode = mode;
  f->wordBits = mode == 1 ? 32 : 64;
  r.p = text;
  expect(&r, "lir ", "the text starts with lir NAME:");
  while (r.ok && !atLineEnd(&r)) r.p++;
  if (r.ok && r.p[-1] != ':') fail(&r, "the text starts with lir NAME:");
  if (r.ok) prescan(&r, text);
  int32_t block = NO_BLOCK;
  while (r.ok && *r.p) {
    r.p++;  // the newline
    r.line++;
    if (atLineEnd(&r)) continue;
    if (r.p[0] == ' ' && r.p[1] == ' ' && block != NO_BLOCK)
      instruction(&r, block);
    else if (r.p[0] == 'b')
      block = blockLine(&r);
    else
      fail(&r, "a line is a block (bN:) or an instruction under one");
    while (*r.p && *r.p != '\n') r.p++;
  }
  if (r.ok) checkBlocks(&r);
  if (r.ok && r.analysed) keepGraph(&r);
  for (int b = 0; b < f->blocks.size() && !r.analysed; b++) f->blocks[b].rpo = -1;
  return r.ok;
}
