// Constant folding and propagation: the constant table and the fold pass.
//
// The fold pass walks the records in order and keeps a map (an array indexed
// by token) of the tokens whose value is known at the current point.
// Knowledge flows only along straight-line code: every label (and the
// program's entry and end) forgets it all, while a conditional jump keeps it
// for the fall-through path. Each record first gets the rule of its opcode
// (fold to a constant, simplify an algebraic identity, settle a comparison,
// evaluate a pure built-in), then a common tail that counts an opcode change,
// drops self-copies, replaces known operands by constant tokens and forgets
// the destination's old value.
//
// Constants are tokens like any other operand, so a folded value needs a
// token: constIndex finds the first constant with that value or appends a new
// VarInfo row for it. The constant table lists them in ascending token order
// (new rows always get the highest code), which lets lookups by token use a
// binary search while lookups by value keep the "first match" order.
//
// All arithmetic is done on the unsigned twin of the word type, so it wraps at
// the word width; a division or remainder that would fault (divisor 0, or the
// most negative word by -1) is left as it is for the run to report.
#include <string.h>

#include "irwalk.h"
#include "../runtime/runtime.h"

namespace {

struct ValuePair {
  Word token, value;
};

const Word PAIR_BUF_BYTES = 256 * (Word)sizeof(Word);  // 2048 / 1024 bytes
const Word WORD_MIN = INTPTR_MIN;

enum Pending { PENDING_NONE = 0, PENDING_FALSE = 2, PENDING_TRUE = 3 };

// The tokens whose current value is known, indexed by token: value[t]
// holds while stamp[t] equals now, so forgetting everything is one
// increment of now.
struct KnownMap {
  Word* value;
  Word* stamp;
  Word cap;
  Word now;
};

struct FoldState {
  ConstTable* ct;
  KnownMap map;
  int pending;  // outcome of the most recent comparison, when known
  Word changes;
};

ValuePair* pairsOf(const GrowBuf* g) { return (ValuePair*)g->data; }
Word pairCount(const GrowBuf* g) { return g->len / (Word)sizeof(ValuePair); }

void appendPair(GrowBuf* g, Word token, Word value) {
  GrowBuf_reserve(g, g->len + (Word)sizeof(ValuePair));
  if (!g->data || g->cap < g->len + (Word)sizeof(ValuePair))
    aFatal("appendPair: internal error #1");
  ValuePair* p = (ValuePair*)(g->data + g->len);
  p->token = token;
  p->value = value;
  g->len += (Word)sizeof(ValuePair);
}

// ---- KnownMap ---------------------------------------------------------------

const Word KNOWN_MIN_CAP = 256;

void knownInit(KnownMap* m, Word cap) {
  m->cap = cap < KNOWN_MIN_CAP ? KNOWN_MIN_CAP : cap;
  m->value = (Word*)aMalloc(m->cap * (Word)sizeof(Word));
  m->stamp = (Word*)aMalloc(m->cap * (Word)sizeof(Word));
  memset(m->stamp, 0, (size_t)m->cap * sizeof(Word));
  m->now = 1;
}

void knownFree(KnownMap* m) {
  aFree(m->value, m->cap * (Word)sizeof(Word));
  aFree(m->stamp, m->cap * (Word)sizeof(Word));
}

// Makes room for token t (constants made while folding extend the tokens).
void knownGrow(KnownMap* m, Word t) {
  KnownMap old = *m;
  knownInit(m, t + 1 > 2 * old.cap ? t + 1 : 2 * old.cap);
  memcpy(m->value, old.value, (size_t)old.cap * sizeof(Word));
  memcpy(m->stamp, old.stamp, (size_t)old.cap * sizeof(Word));
  m->now = old.now;
  knownFree(&old);
}

// The known value of token, or null. Tokens below 1 are never known.
Word* mapFind(FoldState* fs, Word token) {
  KnownMap* m = &fs->map;
  if (token <= 0 || token >= m->cap || m->stamp[token] != m->now) return nullptr;
  return &m->value[token];
}

void mapSet(FoldState* fs, Word token, Word value) {
  KnownMap* m = &fs->map;
  if (token <= 0) return;
  if (token >= m->cap) knownGrow(m, token);
  m->stamp[token] = m->now;
  m->value[token] = value;
}

void mapRemove(FoldState* fs, Word token) {
  if (Word* v = mapFind(fs, token)) fs->map.stamp[v - fs->map.value] = 0;
}

void mapClear(FoldState* fs) { fs->map.now++; }

// Whether token's current value is known; a constant not yet in the map is
// copied into it. Token 0 (no operand) is never known.
bool known(FoldState* fs, Word token, Word* value) {
  if (token <= 0) return false;
  if (Word* v = mapFind(fs, token)) {
    *value = *v;
    return true;
  }
  // Only rows with the constant descriptor are in the table; testing that
  // first spares the search for every variable operand.
  if (!hasConstDesc(token) || !constTableLookup(fs->ct, token, value)) return false;
  mapSet(fs, token, *value);
  return true;
}

// w2 first; w3 is looked up only when w2 is known.
bool bothKnown(FoldState* fs, IrRecord* p, Word* a, Word* b) {
  return known(fs, p->w2, a) && known(fs, p->w3, b);
}

// Replaces the operand token in *slot by the constant token for its known
// value; counts when the token changes.
void propagate(FoldState* fs, Word* slot) {
  Word v;
  if (!known(fs, *slot, &v)) return;
  TokenCode c = constIndex(fs->ct, v);
  if (c == *slot) return;
  *slot = c;
  fs->changes++;
}

// ---- Rewrites ---------------------------------------------------------------

void toUnary(IrRecord* p, Word op, Word src) {
  p->op = op;
  p->w2 = src;
  p->w3 = 0;
  p->w4 = 0;
}

// The record becomes "Cpy w1, constant v", and w1 is known to hold v.
void foldTo(FoldState* fs, IrRecord* p, Word v) {
  mapSet(fs, p->w1, v);
  toUnary(p, OP_CPY, constIndex(fs->ct, v));
}

// x op 1 / x op 0 / x op -1 identities of Mul, by the constant operand `k`
// and the other operand `x`; false when k is none of them.
bool mulIdentity(FoldState* fs, IrRecord* p, Word k, Word x) {
  if (isConstToken(k, 1))
    toUnary(p, OP_CPY, x);
  else if (isConstToken(k, 0))
    foldTo(fs, p, 0);
  else if (isConstToken(k, -1))
    toUnary(p, OP_NEG, x);
  else
    return false;
  return true;
}

// x & 0 and x & -1 by the constant operand k.
bool andIdentity(FoldState* fs, IrRecord* p, Word k, Word x) {
  if (isConstToken(k, 0))
    foldTo(fs, p, 0);
  else if (isConstToken(k, -1))
    toUnary(p, OP_CPY, x);
  else
    return false;
  return true;
}

bool divFaults(Word a, Word b) { return b == 0 || (a == WORD_MIN && b == -1); }

// Arithmetic shift right by b modulo the word width, without relying on how
// the compiler shifts negative numbers.
Word shiftRight(Word a, Word b) {
  int s = (int)((UWord)b & (UWord)(WORD_BITS - 1));
  if (a >= 0) return a >> s;
  return ~(~a >> s);
}

// Shift left by b modulo the word width, in the unsigned word.
Word shiftLeft(Word a, Word b) { return (Word)((UWord)a << ((UWord)b & (UWord)(WORD_BITS - 1))); }

// True when token k is a constant whose value is a multiple of the word
// width: a shift by it shifts by 0.
bool isNoShift(FoldState* fs, Word k) {
  Word v;
  return hasConstDesc(k) && known(fs, k, &v) && ((UWord)v & (UWord)(WORD_BITS - 1)) == 0;
}

bool compareHolds(Word op, Word a, Word b) {
  switch (op) {
    case OP_CMPEQ: return a == b;
    case OP_CMPNE: return a != b;
    case OP_CMPLT: return a < b;
    case OP_CMPGE: return a >= b;
    case OP_CMPLE: return a <= b;
    case OP_CMPGT: return a > b;
    default: return false;
  }
}

// ---- Rules by opcode --------------------------------------------------------

// A compare of two known values disappears and leaves its outcome pending
// for the SetCc or Jcc that reads it.
void ruleCompare(FoldState* fs, IrRecord* p) {
  Word a, b;
  fs->pending = PENDING_NONE;
  if (!bothKnown(fs, p, &a, &b)) return;
  fs->pending = compareHolds(p->op, a, b) ? PENDING_TRUE : PENDING_FALSE;
  p->op = p->w1 = p->w2 = p->w3 = p->w4 = 0;
}

void ruleAdd(FoldState* fs, IrRecord* p) {
  Word a, b;
  if (bothKnown(fs, p, &a, &b))
    foldTo(fs, p, (Word)((UWord)a + (UWord)b));
  else if (isConstToken(p->w3, 0))
    toUnary(p, OP_CPY, p->w2);
  else if (isConstToken(p->w2, 0))
    toUnary(p, OP_CPY, p->w3);
}

void ruleSub(FoldState* fs, IrRecord* p) {
  Word a, b;
  if (bothKnown(fs, p, &a, &b))
    foldTo(fs, p, (Word)((UWord)a - (UWord)b));
  else if (p->w2 == p->w3)
    foldTo(fs, p, 0);
  else if (isConstToken(p->w3, 0))
    toUnary(p, OP_CPY, p->w2);
  else if (isConstToken(p->w2, 0))
    toUnary(p, OP_NEG, p->w3);
}

void ruleMul(FoldState* fs, IrRecord* p) {
  Word a, b;
  if (bothKnown(fs, p, &a, &b))
    foldTo(fs, p, (Word)((UWord)a * (UWord)b));
  else if (!mulIdentity(fs, p, p->w3, p->w2))
    mulIdentity(fs, p, p->w2, p->w3);
}

// A known pair that would fault stays as it is, so no identity applies then
// either: y / -1 would otherwise turn a faulting division into a negation.
// The negation for a divisor of -1 is the first design's rule for what the
// text computes; once inlining has run (storeBound active), a -1 that a
// copied function's argument brought stays a division, so that the least
// word divided by it faults as it does where the call is made.
void ruleDiv(FoldState* fs, IrRecord* p) {
  Word a, b;
  if (bothKnown(fs, p, &a, &b)) {
    if (!divFaults(a, b)) foldTo(fs, p, a / b);
  } else if (isConstToken(p->w3, 1)) {
    toUnary(p, OP_CPY, p->w2);
  } else if (isConstToken(p->w3, -1) && !storeBound.active) {
    toUnary(p, OP_NEG, p->w2);
  }
}

void ruleMod(FoldState* fs, IrRecord* p) {
  Word a, b;
  if (bothKnown(fs, p, &a, &b) && !divFaults(a, b)) foldTo(fs, p, a % b);
}

void ruleAnd(FoldState* fs, IrRecord* p) {
  Word a, b;
  if (bothKnown(fs, p, &a, &b))
    foldTo(fs, p, a & b);
  else if (!andIdentity(fs, p, p->w3, p->w2))
    andIdentity(fs, p, p->w2, p->w3);
}

void ruleShr(FoldState* fs, IrRecord* p) {
  Word a, b;
  if (bothKnown(fs, p, &a, &b)) foldTo(fs, p, shiftRight(a, b));
}

// x | 0 is x, x | -1 is -1, x | x is x.
bool orIdentity(FoldState* fs, IrRecord* p, Word k, Word x) {
  if (isConstToken(k, 0))
    toUnary(p, OP_CPY, x);
  else if (isConstToken(k, -1))
    foldTo(fs, p, -1);
  else
    return false;
  return true;
}

void ruleOr(FoldState* fs, IrRecord* p) {
  Word a, b;
  if (bothKnown(fs, p, &a, &b))
    foldTo(fs, p, a | b);
  else if (p->w2 == p->w3)
    toUnary(p, OP_CPY, p->w2);
  else if (!orIdentity(fs, p, p->w3, p->w2))
    orIdentity(fs, p, p->w2, p->w3);
}

// x ^ 0 is x, x ^ -1 is ~x, x ^ x is 0.
bool xorIdentity(IrRecord* p, Word k, Word x) {
  if (isConstToken(k, 0))
    toUnary(p, OP_CPY, x);
  else if (isConstToken(k, -1))
    toUnary(p, OP_NOT, x);
  else
    return false;
  return true;
}

void ruleXor(FoldState* fs, IrRecord* p) {
  Word a, b;
  if (bothKnown(fs, p, &a, &b))
    foldTo(fs, p, a ^ b);
  else if (p->w2 == p->w3)
    foldTo(fs, p, 0);
  else if (!xorIdentity(p, p->w3, p->w2))
    xorIdentity(p, p->w2, p->w3);
}

// A shift by a multiple of the width is none; 0 shifted stays 0.
void ruleShl(FoldState* fs, IrRecord* p) {
  Word a, b;
  if (bothKnown(fs, p, &a, &b))
    foldTo(fs, p, shiftLeft(a, b));
  else if (isNoShift(fs, p->w3))
    toUnary(p, OP_CPY, p->w2);
  else if (isConstToken(p->w2, 0))
    foldTo(fs, p, 0);
}

void ruleNot(FoldState* fs, IrRecord* p) {
  Word v;
  if (known(fs, p->w2, &v)) foldTo(fs, p, ~v);
}

void ruleCpy(FoldState* fs, IrRecord* p) {
  Word v;
  if (!known(fs, p->w2, &v)) return;
  mapSet(fs, p->w1, v);
  propagate(fs, &p->w2);
}

void ruleNeg(FoldState* fs, IrRecord* p) {
  Word v;
  if (known(fs, p->w2, &v)) foldTo(fs, p, (Word)(0 - (UWord)v));
}

void ruleSetCc(FoldState* fs, IrRecord* p) {
  if (fs->pending == PENDING_FALSE)
    foldTo(fs, p, 0);
  else if (fs->pending == PENDING_TRUE)
    foldTo(fs, p, 1);
}

// A settled branch becomes a Nop or a Jmp. The op word stays 0, so the tail
// does not count it; the compare that settled it was counted in this pass.
void ruleJcc(FoldState* fs, IrRecord* p) {
  if (fs->pending == PENDING_FALSE) {
    p->w1 = p->w2 = p->w3 = p->w4 = 0;
  } else if (fs->pending == PENDING_TRUE) {
    p->w1 = 0;
    p->w2 = SUB_JMP;
    p->w4 = 0;
  }
}

// Evaluates a pure call whose arguments are all known: the record becomes a
// copy of the result constant and its first extension record a Nop that
// covers the rest. The call goes through the host entry of the built-in's
// row, whichever entry the record names.
bool evalPureCall(FoldState* fs, IrRecord* p, const Word* vals) {
  const Builtin* b = builtinByEntry(p->w4);
  if (!b || !b->pure) return false;
  fs->changes++;
  Word extCount = p->w1;
  p->w1 = p->w3;
  IrRecord* ext = p + 1;
  ext->op = OP_CTL;
  ext->w1 = extCount - 1;
  ext->w2 = SUB_NOP;
  foldTo(fs, p, b->entry(vals[0], vals[1], vals[2], vals[3], 0, 0));
  return true;
}

void ruleCall(FoldState* fs, IrRecord* p, IrRecord* end) {
  Word n = 0;
  Word* args = callArgs(p, end, &n);
  Word vals[4] = {0, 0, 0, 0};
  bool allKnown = args != nullptr;
  for (Word i = 0; args && i < n; i++) {
    Word v;
    if (!known(fs, args[i], &v)) {
      allKnown = false;
      continue;
    }
    if (i < 4) vals[i] = v;
    propagate(fs, &args[i]);
  }
  if (allKnown && n <= 4 && isPureCallSub(p->w2) && evalPureCall(fs, p, vals)) return;
  mapRemove(fs, p->w3);
}

// A call of the script's function reads its arguments and may change every
// global; nothing known before it is kept (the caller's locals could be,
// and are simply forgotten too). A return reads its value.
void ruleScriptCall(FoldState* fs, IrRecord* p, IrRecord* end) {
  Word n = 0;
  Word* args = callArgs(p, end, &n);
  for (Word i = 0; args && i < n; i++) propagate(fs, &args[i]);
  mapClear(fs);
}

void ruleControl(FoldState* fs, IrRecord* p, IrRecord* end) {
  switch (p->w2) {
    case SUB_DEFLB:
    case SUB_ENT:
    case SUB_RET:
    case SUB_FUNC: mapClear(fs); break;
    case SUB_FRET:
      propagate(fs, &p->w3);
      mapClear(fs);
      break;
    case SUB_JCC: ruleJcc(fs, p); break;
    case SUB_SYSFN:
    case SUB_SYSFNP: ruleCall(fs, p, end); break;
    case SUB_CALL: ruleScriptCall(fs, p, end); break;
    default: break;  // Nop, Jmp, unknown subcodes
  }
}

void applyRule(FoldState* fs, IrRecord* p, IrRecord* end) {
  switch (p->op) {
    case OP_CTL: ruleControl(fs, p, end); break;
    case OP_VOID:
    case OP_ARYSET:
    case OP_ARYGET: break;
    case OP_SETCC: ruleSetCc(fs, p); break;
    case OP_CPY: ruleCpy(fs, p); break;
    case OP_NEG: ruleNeg(fs, p); break;
    case OP_CMPRNZ: fs->pending = PENDING_NONE; break;
    case OP_ADD: ruleAdd(fs, p); break;
    case OP_SUB: ruleSub(fs, p); break;
    case OP_MUL: ruleMul(fs, p); break;
    case OP_DIV: ruleDiv(fs, p); break;
    case OP_MOD: ruleMod(fs, p); break;
    case OP_AND: ruleAnd(fs, p); break;
    case OP_SHR: ruleShr(fs, p); break;
    case OP_OR: ruleOr(fs, p); break;
    case OP_XOR: ruleXor(fs, p); break;
    case OP_SHL: ruleShl(fs, p); break;
    case OP_NOT: ruleNot(fs, p); break;
    default:
      if (isCompare(p->op))
        ruleCompare(fs, p);
      else
        mapClear(fs);  // M64Shr and opcodes that are never made
      break;
  }
}

// The common tail after a record's rule; returns the next record to visit.
IrRecord* foldTail(FoldState* fs, IrRecord* p, IrRecord* end, Word oldOp) {
  if (p->op != oldOp) fs->changes++;
  if (p->op == OP_CPY && p->w1 == p->w2) {
    makeNop(p);
    fs->changes++;
  }
  if (p->op == OP_CTL) return stepOver(p, end);
  propagate(fs, &p->w2);
  propagate(fs, &p->w3);
  propagate(fs, &p->w4);
  if (p->w1 != 0 && !(p->op == OP_CPY && hasConstDesc(p->w2))) mapRemove(fs, p->w1);
  return p + 1;
}

}  // namespace

// ---- ConstTable -------------------------------------------------------------

// The value index finds the first pair of a value without a scan, so that
// folding long straight-line code, which makes a constant per step, stays
// linear. It holds every value once, pointing at its first pair; it is
// rebuilt at twice the size whenever it would be more than half full.

namespace {

Word* indexSlots(ConstTable* ct) { return (Word*)ct->index.data; }
Word indexCap(const ConstTable* ct) { return ct->index.cap / (Word)sizeof(Word); }

Word indexHome(const ConstTable* ct, Word value) {
  size_t h = (size_t)value * (size_t)0x9E3779B97F4A7C15ULL;
  h ^= h >> 16;
  return (Word)(h & (size_t)(indexCap(ct) - 1));
}

// The slot holding value's pair, or the free slot where it would go.
Word indexProbe(ConstTable* ct, Word value) {
  const ValuePair* p = pairsOf(&ct->pairs);
  Word mask = indexCap(ct) - 1;
  Word i = indexHome(ct, value);
  while (indexSlots(ct)[i] && p[indexSlots(ct)[i] - 1].value != value) i = (i + 1) & mask;
  return i;
}

// Enters pair k unless an earlier pair already has its value.
void indexAdd(ConstTable* ct, Word k) {
  Word i = indexProbe(ct, pairsOf(&ct->pairs)[k].value);
  if (!indexSlots(ct)[i]) indexSlots(ct)[i] = k + 1;
}

// slots is rounded up to a power of two, which the probing masks with.
void indexRebuild(ConstTable* ct, Word slots) {
  Word cap = 64;
  while (cap < slots) cap *= 2;
  slots = cap;
  GrowBuf_free(&ct->index);
  GrowBuf_init(&ct->index, slots * (Word)sizeof(Word));
  memset(ct->index.data, 0, (size_t)ct->index.cap);
  for (Word k = 0, n = pairCount(&ct->pairs); k < n; k++) indexAdd(ct, k);
}

// Appends a pair and keeps the index at most half full.
void constAppend(ConstTable* ct, Word token, Word value) {
  appendPair(&ct->pairs, token, value);
  Word n = pairCount(&ct->pairs);
  if (2 * n > indexCap(ct))
    indexRebuild(ct, 4 * n);
  else
    indexAdd(ct, n - 1);
}

void tableInit(ConstTable* ct) {
  GrowBuf_init(&ct->pairs, PAIR_BUF_BYTES);
  ct->index.data = nullptr;
  indexRebuild(ct, 64);
  ct->base = 0;
}

// The token of the first pair with this value, or -1.
Word firstWithValue(ConstTable* ct, Word value) {
  Word slot = indexSlots(ct)[indexProbe(ct, value)];
  return slot ? pairsOf(&ct->pairs)[slot - 1].token : -1;
}

// The literals of the session, rows FIRST_FILLED_TOKEN to sessionRows - 1
// of the token table: a literal's VarInfo row is the same in every
// compilation, so the table only grows, by the rows of the tokens interned
// since it last grew. Started again when the token table went back to no
// rows.
ConstTable sessionLiterals;
Word sessionRows;
int32_t sessionResets = -1;

void sessionLiteralsUpTo(Word rows) {
  if (sessionResets != tokenTableResets) {
    if (sessionResets >= 0) constTableFree(&sessionLiterals);
    tableInit(&sessionLiterals);
    sessionRows = FIRST_FILLED_TOKEN;
    sessionResets = tokenTableResets;
  }
  for (; sessionRows < rows; sessionRows++) {
    const VarInfo* vi = &varInfo()[sessionRows];
    if (vi->desc == DESC_CONST) constAppend(&sessionLiterals, sessionRows, vi->value);
  }
}

}  // namespace

void constTableBuild(ConstTable* ct) {
  tableInit(ct);
  Word n = varCount();
  if (varInfoTokenRows <= n) ct->base = varInfoTokenRows;
  if (ct->base > 0) sessionLiteralsUpTo(ct->base);
  for (Word t = ct->base > FIRST_FILLED_TOKEN ? ct->base : (Word)FIRST_FILLED_TOKEN; t < n; t++) {
    const VarInfo* vi = &varInfo()[t];
    if (vi->desc == DESC_CONST) constAppend(ct, t, vi->value);
  }
}

void constTableFree(ConstTable* ct) {
  GrowBuf_free(&ct->pairs);
  GrowBuf_free(&ct->index);
}

// Every row with the constant descriptor is in the table (the session's
// below base, the pairs from there on), with the value its row holds.
bool constTableLookup(const ConstTable*, Word token, Word* value) {
  if (!hasConstDesc(token)) return false;
  *value = varInfo()[token].value;
  return true;
}

// The first constant row with this value: among the session's literals
// below base first, since those rows come first.
TokenCode constIndex(ConstTable* ct, Word value) {
  if (ct->base > 0) {
    Word literal = firstWithValue(&sessionLiterals, value);
    if (literal >= 0 && literal < ct->base) return (TokenCode)literal;
  }
  Word own = firstWithValue(ct, value);
  if (own >= 0) return (TokenCode)own;
  Word token = varCount();
  Word bytes = (Word)sizeof(VarInfo);
  GrowBuf_reserve(&varBuf, varBuf.len + bytes);
  if (!varBuf.data || varBuf.cap < varBuf.len + bytes) aFatal("constIndex: internal error #1");
  VarInfo* vi = (VarInfo*)(varBuf.data + varBuf.len);
  memset(vi, 0, sizeof *vi);
  vi->desc = DESC_CONST;
  vi->value = value;
  varBuf.len += bytes;
  constAppend(ct, token, value);
  return (TokenCode)token;
}

// ---- foldPass ---------------------------------------------------------------

namespace {

// One map for every fold pass of the process: a pass begins by forgetting
// every value (one step of `now`), so no pass clears it or sizes it for the
// whole token table; it grows to the highest token a pass has known.
KnownMap passMap;

}  // namespace

Word foldPass(IrRecord* first, IrRecord* end, ConstTable* ct) {
  FoldState fs;
  fs.ct = ct;
  fs.pending = PENDING_NONE;
  fs.changes = 0;
  if (!passMap.value) knownInit(&passMap, KNOWN_MIN_CAP);
  fs.map = passMap;
  mapClear(&fs);
  for (IrRecord* p = first; p < end;) {
    Word oldOp = p->op;
    applyRule(&fs, p, end);
    p = foldTail(&fs, p, end, oldOp);
  }
  passMap = fs.map;
  return fs.changes;
}
