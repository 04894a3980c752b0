// Intermediate code written by hand for the tests, and the one text notation
// in which the tests write and read it.
//
// Notation: records are separated by ";"; each is its name (as in irNames)
// and its words w1 w2 ... without trailing zero words. DefLb, Jmp and Jcc
// carry their label, SysFn and SysFnP the destination, the built-in's name
// and the arguments; the other control records carry nothing. A zero token
// is written "_". How a token reads as a word is the test's choice (its own
// names, constants by value, or the token text), so the printer and the
// parser take that mapping as a function.
//
// IrBuilder appends records in order, calls with their extension records
// laid out as the compiler lays them out.
#pragma once
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "../../compiler/compiler.h"
#include "../../runtime/runtime.h"

// The text of a token in the notation, and the token of a word.
using IrNameFn = std::function<std::string(Word)>;
using IrTokenFn = std::function<Word(const std::string&)>;

// A record name of irNames without its padding.
inline std::string irMnemonic(const char* padded) {
  std::string r(padded);
  while (!r.empty() && r.back() == ' ') r.pop_back();
  return r;
}

inline bool irIsCall(const IrRecord* r) {
  return r->op == OP_CTL && (r->w2 == SUB_SYSFN || r->w2 == SUB_SYSFNP);
}

// One record (a call with its extension records) in the notation.
inline std::string irRecordText(const IrRecord* p, const IrNameFn& name) {
  if (p->op != OP_CTL) {
    const Word w[4] = {p->w1, p->w2, p->w3, p->w4};
    int last = 3;
    while (last >= 0 && w[last] == 0) last--;
    std::string s = irMnemonic(irNames[p->op + IR_NAME_OP_BASE]);
    for (int i = 0; i <= last; i++) s += " " + name(w[i]);
    return s;
  }
  std::string s = irMnemonic(irNames[p->w2]);
  if (p->w2 == SUB_DEFLB || p->w2 == SUB_JMP || p->w2 == SUB_JCC) return s + " " + name(p->w3);
  if (!irIsCall(p)) return s;
  const Builtin* b = builtinByEntry(p->w4);
  s += " " + name(p->w3) + " " + (b ? b->name : "?");
  const Word* words = (const Word*)(p + 1);
  for (Word i = 0; i < words[0]; i++) s += " " + name(words[1 + i]);
  return s;
}

// The records of begin..end in order, extension records skipped; Nops are
// left out unless withNops.
inline std::vector<std::string> irRecordTexts(const IrRecord* begin, const IrRecord* end,
                                              const IrNameFn& name, bool withNops) {
  std::vector<std::string> out;
  for (const IrRecord* p = begin; p < end; p += p->op == OP_CTL ? 1 + p->w1 : 1)
    if (withNops || p->op != OP_CTL || p->w2 != SUB_NOP) out.push_back(irRecordText(p, name));
  return out;
}

// Texts from..to joined with "; ", as the notation separates records.
inline std::string irJoin(const std::vector<std::string>& v, size_t from, size_t to) {
  std::string s;
  for (size_t i = from; i < to; i++) s += (i > from ? "; " : "") + v[i];
  return s;
}
inline std::string irJoin(const std::vector<std::string>& v) { return irJoin(v, 0, v.size()); }

// The entry of the built-in with this script name (a test failure if none).
inline BuiltinFn irBuiltinNamed(const std::string& name) {
  for (int i = 0; i < builtinCount; i++)
    if (name == builtinTable[i].name) return builtinTable[i].entry;
  ADD_FAILURE() << "no built-in " << name;
  return nullptr;
}

struct IrBuilder {
  std::vector<IrRecord> ir;

  void op(Word o, Word w1, Word w2, Word w3 = 0, Word w4 = 0) { ir.push_back({o, w1, w2, w3, w4}); }
  void ctl(Word sub, Word w3 = 0) { ir.push_back({OP_CTL, 0, sub, w3, 0}); }
  // A SysFn (or SysFnP) call: the count and the argument tokens fill
  // (n + 5) / 5 extension records.
  void call(BuiltinFn fn, Word dest, std::vector<Word> args, Word sub = SUB_SYSFN) {
    Word n = (Word)args.size();
    ir.push_back({OP_CTL, (n + 5) / 5, sub, dest, (Word)fn});
    std::vector<Word> ext(5 * ((n + 5) / 5), 0);
    ext[0] = n;
    for (size_t i = 0; i < args.size(); i++) ext[1 + i] = args[i];
    for (size_t i = 0; i < ext.size(); i += 5)
      ir.push_back({ext[i], ext[i + 1], ext[i + 2], ext[i + 3], ext[i + 4]});
  }

  // Appends one record written in the notation.
  void record(const std::string& text, const IrTokenFn& tokenOf) {
    std::istringstream in(text);
    std::vector<std::string> f;
    for (std::string w; in >> w;) f.push_back(w);
    if (f.empty()) return;
    for (Word sub = 0; sub < IR_SUB_COUNT; sub++) {
      if (f[0] != irMnemonic(irNames[sub])) continue;
      if (sub == SUB_SYSFN || sub == SUB_SYSFNP) return callRecord(sub, f, tokenOf);
      return ctl(sub, f.size() > 1 ? tokenOf(f[1]) : 0);
    }
    for (Word o = 2; o < IR_OP_COUNT; o++) {
      if (f[0] != irMnemonic(irNames[o + IR_NAME_OP_BASE])) continue;
      Word w[4] = {0, 0, 0, 0};
      for (size_t i = 1; i < f.size() && i <= 4; i++) w[i - 1] = tokenOf(f[i]);
      return op(o, w[0], w[1], w[2], w[3]);
    }
    ADD_FAILURE() << "unknown record " << f[0];
  }

  // Appends the records of a text in the notation.
  IrBuilder& code(const std::string& text, const IrTokenFn& tokenOf) {
    size_t from = 0;
    for (size_t semi; (semi = text.find(';', from)) != std::string::npos; from = semi + 1)
      record(text.substr(from, semi - from), tokenOf);
    record(text.substr(from), tokenOf);
    return *this;
  }

  // Appends the records built so far to buf (irBuf for the stages that read
  // the compiler's buffer).
  void appendTo(GrowBuf* buf) const {
    Word bytes = (Word)(sizeof(IrRecord) * ir.size());
    GrowBuf_reserve(buf, buf->len + bytes);
    if (bytes) memcpy(buf->data + buf->len, ir.data(), (size_t)bytes);
    buf->len += bytes;
  }

  // Makes the records the current intermediate code, with a VarInfo table of
  // `rows` rows (at least one per token) filled as the compiler fills it;
  // rows beyond the tokens stay zero.
  void load(Word rows) const {
    GrowBuf_free(&irBuf);  // the buffers of the previous program or compilation
    GrowBuf_free(&varBuf);
    GrowBuf_init(&irBuf, (Word)(sizeof(IrRecord) * (ir.size() + 1)));
    memcpy(irBuf.data, ir.data(), sizeof(IrRecord) * ir.size());
    irBuf.len = (Word)(sizeof(IrRecord) * ir.size());
    GrowBuf_init(&varBuf, (Word)sizeof(VarInfo) * rows);
    varBuf.len = (Word)sizeof(VarInfo) * rows;
    VarInfo* v = varInfo();
    memset(v, 0, (size_t)varBuf.len);
    for (int t = FIRST_FILLED_TOKEN; t < tokenCount; t++) {
      bool literal = isLiteralToken(t);
      v[t].desc = literal ? DESC_CONST : DESC_MEM;
      v[t].value = literal ? tokenValue[t] : (Word)&tokenValue[t];
    }
  }

 private:
  void callRecord(Word sub, const std::vector<std::string>& f, const IrTokenFn& tokenOf) {
    if (f.size() < 3) {
      ADD_FAILURE() << "a call needs a destination and a built-in";
      return;
    }
    Word dest = tokenOf(f[1]);  // tokens are made in the order they are written
    std::vector<Word> args;
    for (size_t i = 3; i < f.size(); i++) args.push_back(tokenOf(f[i]));
    call(irBuiltinNamed(f[2]), dest, args, sub);
  }
};
