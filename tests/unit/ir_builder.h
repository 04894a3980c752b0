// Intermediate code written by hand for the back-end tests: records are
// appended in order, calls with their extension records laid out as the
// compiler lays them out.
#pragma once
#include <string.h>

#include <vector>

#include "../../compiler/compiler.h"
#include "../../runtime/runtime.h"

struct IrBuilder {
  std::vector<IrRecord> ir;

  void op(Word o, Word w1, Word w2, Word w3 = 0, Word w4 = 0) { ir.push_back({o, w1, w2, w3, w4}); }
  void ctl(Word sub, Word w3 = 0) { ir.push_back({OP_CTL, 0, sub, w3, 0}); }
  // A SysFn call: the count and the argument tokens fill (n + 5) / 5
  // extension records.
  void call(BuiltinFn fn, Word dest, std::vector<Word> args) {
    Word n = (Word)args.size();
    ir.push_back({OP_CTL, (n + 5) / 5, SUB_SYSFN, dest, (Word)fn});
    std::vector<Word> ext(5 * ((n + 5) / 5), 0);
    ext[0] = n;
    for (size_t i = 0; i < args.size(); i++) ext[1 + i] = args[i];
    for (size_t i = 0; i < ext.size(); i += 5) ir.push_back({ext[i], ext[i + 1], ext[i + 2], ext[i + 3], ext[i + 4]});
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
};
