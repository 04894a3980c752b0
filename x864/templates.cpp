// Instruction templates. The native back end writes every instruction it
// needs as text, e.g. "6:0_102; 8:0_%f_8:%2; 7_0;", and this expander turns
// the text into X864Insn records. All numbers are hexadecimal words; blanks,
// colons and underscores only separate them. Each instruction starts with its
// operation number, whose field set (from the X864_OPS table) says which
// numbers follow; an operand given as mode 8 names a token and takes the
// addressing form of that token's descriptor. Two pseudo-operations are
// resolved here, while the parameter slots are at hand: op 6 chooses the
// register a result is computed in (writing the choice into a slot for the
// following instructions) and op 7 stores the result back only when it was
// not computed in the destination's own register.
//
// The texts of the code generator's template table (X864_TEMPLATES, with
// the assembly form of each row) are laid out here, indexed by template id.
#include <string.h>

#include "x864_internal.h"

namespace {

struct OpInfo {
  uint8_t fields, minLen, maxLen, minLen64, maxLen64;
};

#define X864_OP_INFO(n, name, fields, mn, mx, mn64, mx64) {fields, mn, mx, mn64, mx64},
constexpr OpInfo opTable[] = {X864_OPS(X864_OP_INFO)};
#undef X864_OP_INFO
#define X864_OP_NUMBER(n, name, fields, mn, mx, mn64, mx64) n,
constexpr int opNumbers[] = {X864_OPS(X864_OP_NUMBER)};
#undef X864_OP_NUMBER

constexpr bool opsNumberedInOrder() {
  for (int i = 0; i < X864_OP_COUNT; i++)
    if (opNumbers[i] != i) return false;
  return true;
}
static_assert(sizeof(opTable) / sizeof(opTable[0]) == 24, "template ops are 0 to 23");
static_assert(X864_OP_COUNT == 24, "template ops are 0 to 23");
static_assert(opsNumberedInOrder(), "X864_OPS rows must be numbered 0, 1, 2, ...");

const int SLOT_COUNT = 16;

bool isSeparator(char ch) { return ch == ' ' || ch == ':' || ch == '_'; }

int hexDigit(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

void makeEmpty(X864Insn* r) {
  r->minLen = 0;
  r->maxLen = 0;
}

void resetInsn(X864Insn* r) {
  memset(r, 0, sizeof *r);
  r->src = -1;
  r->reg = X86_NO_REG;
  r->base = X86_NO_REG;
  r->index = X86_NO_REG;
}

// Drops the memory bits whose fields are absent, so that equal operands
// compare equal whatever the text spelled out.
void normaliseMode(X864Insn* r) {
  if (r->base == X86_NO_REG) r->mode &= ~X864_MODE_BASE;
  if (r->index == X86_NO_REG || r->scale == 0) r->mode &= ~X864_MODE_INDEX;
  if (r->disp == 0 && isMemoryMode(r->mode)) r->mode &= ~X864_MODE_DISP;
}

struct Reader {
  VarInfo* vars;
  int modeIndex;  // code mode - 1: the width of the list being made
  const char* p;
  Word* slots;
  const char* whole;
};

Word next(Reader* rd) { return AEs_decodeHexEx(&rd->p, rd->slots, rd->whole); }

// Seeds code and length bounds for the width of the list being made (mode
// index 0 is 32-bit output, as in the encoder).
void setBounds(const Reader* rd, X864Insn* r, int op) { x864SetOp(r, op, rd->modeIndex != 0); }

// Reads the operand fields that the mode calls for; mode 8 takes the whole
// operand from the named token.
void readOperand(Reader* rd, X864Insn* r) {
  r->mode = (uint8_t)next(rd);
  if (r->mode & X864_MODE_BASE) r->base = (uint8_t)next(rd);
  if (r->mode & X864_MODE_INDEX) {
    r->index = (uint8_t)next(rd);
    r->scale = (uint8_t)next(rd);
  }
  if (r->mode & X864_MODE_DISP) {
    r->dispKind = (uint8_t)next(rd);
    r->disp = next(rd);
  }
  if (r->mode == X864_MODE_TOKEN) {
    Word t = next(rd);
    AEs_X864_setOperand(r, &rd->vars[t], t);
  }
  normaliseMode(r);
}

// Reads one instruction up to and including its ';' into r.
void readInstruction(Reader* rd, X864Insn* r) {
  Word op = next(rd);
  if ((uintptr_t)op >= (uintptr_t)X864_OP_COUNT)
    aFatal("AEs_putX864P4: internal error #0 : '%s'", rd->whole);
  resetInsn(r);
  setBounds(rd, r, (int)op);
  int fields = opTable[op].fields;
  if (fields & X864_F_EXT) r->ext = (uint8_t)next(rd);
  if (fields & X864_F_REG) r->reg = (uint8_t)next(rd);
  if (fields & X864_F_OPERAND) readOperand(rd, r);
  if (fields & X864_F_TARGETKIND) {
    r->targetKind = (uint8_t)next(rd);
    r->target = next(rd);
  }
  if (fields & X864_F_TARGET) r->target = next(rd);
  if (*rd->p != ';') aFatal("AEs_putX864P4: internal error #1 : '%s'", rd->whole);
  rd->p++;
}

// Turns r into a load (op 4) or a store (op 5) of the token t's operand,
// through register reg.
void becomeMove(Reader* rd, X864Insn* r, int op, int reg, Word t) {
  setBounds(rd, r, op);
  r->ext = 0;
  r->reg = (uint8_t)reg;
  r->targetKind = 0;
  r->target = 0;
  AEs_X864_setOperand(r, &rd->vars[t], t);
}

// Op 6. target's digits, lowest first, name the slots of Z (other operand),
// Y (preferred destination) and X (source); a fourth digit w picks the
// output slot 15 - w. The result goes into X's register when X already is
// the destination's register, else into Y's register unless Y is also the
// other operand (which the operation still has to read), else into the
// accumulator. ext set: only the choice is wanted.
void chooseRegister(Reader* rd, X864Insn* r) {
  Word digits = (Word)r->target;
  Word x = rd->slots[(digits >> 8) & 15];
  Word y = rd->slots[(digits >> 4) & 15];
  Word z = rd->slots[digits & 15];
  Word* out = &rd->slots[15 - ((digits >> 12) & 15)];
  Word dx = rd->vars[x].desc;
  Word dy = rd->vars[y].desc;
  if (descMode(dx) == X864_MODE_REG && x == y) {
    *out = descBase(dx);
    makeEmpty(r);
    return;
  }
  *out = RAX;
  if (descMode(dy) == X864_MODE_REG && y != z) *out = descBase(dy);
  if (r->ext) {
    makeEmpty(r);
    return;
  }
  becomeMove(rd, r, XOP_LOAD, (int)*out, x);
}

// Op 7: the lowest digit of target names the destination's slot, the next
// digit w the slot 15 - w that op 6 filled. A register there means the
// result already sits in the destination.
void storeBack(Reader* rd, X864Insn* r) {
  Word digits = (Word)r->target;
  Word dest = rd->slots[digits & 15];
  if (rd->slots[15 - ((digits >> 4) & 15)] != RAX) {
    makeEmpty(r);
    return;
  }
  becomeMove(rd, r, XOP_STORE, RAX, dest);
}

}  // namespace

// Reads one hexadecimal number, a signed one, or the content of a slot (%0
// to %f). A ';' where a number is due means the text gives fewer numbers
// than its fields need. A character that starts no number reads as 0 and
// stays under the cursor, so that the caller's ';' check reports it.
Word AEs_decodeHexEx(const char** cursor, Word* slots, const char* whole) {
  const char* p = *cursor;
  while (isSeparator(*p)) p++;
  if (*p == '%' && hexDigit(p[1]) >= 0) {
    *cursor = p + 2;
    return slots[hexDigit(p[1])];
  }
  if (*p == '+') p++;
  bool negative = false;
  if (*p == '-') {
    negative = true;
    p++;
  }
  if (*p == ';') aFatal("AEs_decodeHexEx: internal error #0 : '%s'(%s)", p, whole);
  uintptr_t value = 0;  // unsigned, so that long digit runs wrap at word width
  for (int d; (d = hexDigit(*p)) >= 0; p++) value = value * 16 + (uintptr_t)d;
  *cursor = p;
  return (Word)(negative ? 0 - value : value);
}

// Expands the template text with p0 to p3 in slots %0 to %3 into records
// from pos on; the caller has made room for every record of the text.
X864Insn* AEs_putX864P4(VarInfo* vars, int modeIndex, X864Insn* pos, const char* text, Word p0,
                        Word p1, Word p2, Word p3) {
  Word slots[SLOT_COUNT] = {p0, p1, p2, p3};
  Reader rd = {vars, modeIndex, text, slots, text};
  for (;;) {
    while (isSeparator(*rd.p)) rd.p++;
    if (!*rd.p) return pos;
    readInstruction(&rd, pos);
    if (pos->code == XOP_CHOOSE)
      chooseRegister(&rd, pos);
    else if (pos->code == XOP_STOREBACK)
      storeBack(&rd, pos);
    pos++;
  }
}

#define X864_TEMPLATE_TEXT(id, text) text,
const char* const x864TemplateText[] = {X864_TEMPLATES(X864_TEMPLATE_TEXT)};
#undef X864_TEMPLATE_TEXT
static_assert(sizeof(x864TemplateText) / sizeof(x864TemplateText[0]) == X864_TEMPLATE_COUNT,
              "one text per template");

void x864SetOp(X864Insn* r, int op, bool wide) {
  const OpInfo& info = opTable[op];
  r->code = (uint8_t)op;
  r->minLen = wide ? info.minLen64 : info.minLen;
  r->maxLen = wide ? info.maxLen64 : info.maxLen;
}

X864Insn* x864PutTemplate(VarInfo* vars, int modeIndex, X864Insn* pos, X864TemplateId id, Word p0,
                          Word p1, Word p2, Word p3) {
  return AEs_putX864P4(vars, modeIndex, pos, x864TemplateText[id], p0, p1, p2, p3);
}

X864Insn* AEs_putX864P0(X864Context* c, X864Insn* pos, const char* text) {
  return AEs_putX864P4(c->vars, c->modeIndex, pos, text, 0, 0, 0, 0);
}

X864Insn* AEs_putX864P1(X864Context* c, X864Insn* pos, const char* text, Word p0) {
  return AEs_putX864P4(c->vars, c->modeIndex, pos, text, p0, 0, 0, 0);
}

X864Insn* AEs_putX864P2(X864Context* c, X864Insn* pos, const char* text, Word p0, Word p1) {
  return AEs_putX864P4(c->vars, c->modeIndex, pos, text, p0, p1, 0, 0);
}

// Unpacks the descriptor; a scale of 0 means that there is no index.
void AEs_X864_setOperand(X864Insn* r, const VarInfo* vi, Word token) {
  Word desc = vi->desc;
  r->disp = vi->value;
  r->dispKind = (uint8_t)descKind(desc);
  r->mode = (uint8_t)descMode(desc);
  r->base = (uint8_t)descBase(desc);
  r->index = (uint8_t)descIndex(desc);
  r->scale = (uint8_t)descScale(desc);
  if (r->scale == 0) r->index = X86_NO_REG;
  r->token = token;
}

int AEs_X864_sameOperand(const X864Insn* a, const X864Insn* b) {
  bool same = a->mode == b->mode && a->base == b->base && a->index == b->index &&
              a->scale == b->scale && a->dispKind == b->dispKind && a->disp == b->disp;
  return same ? 0 : -1;
}
