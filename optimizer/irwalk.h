// Small helpers the optimizer's passes share for walking and rewriting the
// intermediate code. Every walk steps over a control record together with its
// extension records; every step is clamped to the end of the code, so a
// record that claims more extension records than there are cannot make a walk
// run past the buffer. Token tests check the token against the VarInfo table
// first, because tokens the optimizer meets may lie anywhere (token 0 means
// "no operand" and its row is not filled by the compiler, and new constants
// lie beyond the token count).
#pragma once
#include "optimizer.h"

enum { WORD_BITS = (int)(sizeof(Word) * 8) };

inline bool tokenHasRow(Word t) { return t >= FIRST_FILLED_TOKEN && t < varCount(); }
inline bool hasConstDesc(Word t) { return tokenHasRow(t) && varInfo()[t].desc == DESC_CONST; }
// The constant test of the folding rules: token t is the constant n.
inline bool isConstToken(Word t, Word n) {
  return tokenHasRow(t) && isConstValue(&varInfo()[t], n);
}

inline bool isCtl(const IrRecord* p, Word sub) { return p->op == OP_CTL && p->w2 == sub; }
inline bool isJump(const IrRecord* p) { return p->op == OP_CTL && isJumpSub(p->w2); }
inline bool isCall(const IrRecord* p) { return p->op == OP_CTL && isCallSub(p->w2); }

// The record after p, past p's extension records when p is a control record.
inline IrRecord* stepOver(IrRecord* p, IrRecord* end) {
  if (p->op != OP_CTL || p->w1 <= 0) return p + 1;
  if (p->w1 >= end - p) return end;
  return p + 1 + p->w1;
}

// Makes p a Nop without extension records; w3 and w4 are left as they are.
inline void makeNop(IrRecord* p) {
  p->op = OP_CTL;
  p->w1 = 0;
  p->w2 = SUB_NOP;
}

// Which records name each token, for isDeadAfter's answers in the dead-store
// step (mentions.cpp): built once over [first, end), then asked and kept up
// to date while records become Nops and stores take over their copies'
// destinations.
struct MentionIndex {
  IrRecord* first;
  IrRecord* end;
  Word n;       // records (positions) in [first, end)
  Word tokens;  // tokens with a list: 1 to tokens - 1
  Word count;   // room in pos
  Word* start;  // token t's list is pos[start[t], fillEnd[t])
  Word* fillEnd;
  Word* pos;   // positions of the records that name the token, in order
  Word* jump;  // by entry: itself, or (an entry found stale) a later entry to look at
  Word* stop;  // by position: the next record that stops every scan, n if none
};
void mentionsBuild(MentionIndex* mi, IrRecord* first, IrRecord* end);
void mentionsFree(MentionIndex* mi);
// isDeadAfter(from, end, token) on the records as they are now.
bool mentionsDeadAfter(MentionIndex* mi, IrRecord* from, Word token);
// Record `to` now names `token` in place of record `from` after it (the
// store that took over a copy's destination), with nothing between them that
// names it.
void mentionsMove(MentionIndex* mi, IrRecord* from, IrRecord* to, Word token);

// The argument tokens of a SysFn or SysFnP record p, with their count in *n;
// null when the extension records are missing or too short for the count.
inline Word* callArgs(IrRecord* p, IrRecord* end, Word* n) {
  if (p->w1 < 1 || p->w1 >= end - p) return nullptr;
  Word* words = (Word*)(p + 1);
  *n = words[0];
  if (*n < 0 || *n > 5 * p->w1 - 1) return nullptr;
  return words + 1;
}
