// Shared by the native back-end unit tests: a small VarInfo table, template
// expansion into a fixed record array, encoding of those records, and hex
// strings for byte comparisons.
#pragma once
#include <stdio.h>
#include <string.h>

#include <string>

#include "../../x864/x864_internal.h"

namespace x864test {

// Tokens of the fixture table.
enum {
  TK_MEM = 1,     // variable at the absolute address 0x1000
  TK_MEM2 = 2,    // variable at the absolute address 0x2000
  TK_RBX = 3,     // register variable in rbx
  TK_R12 = 4,     // register variable in r12
  TK_CONST7 = 5,  // constant 7
  TK_LABEL = 6,   // label; its labelAt is set by each test
  TK_COUNT = 8,
};

inline void fillVars(VarInfo* vars) {
  memset(vars, 0, sizeof(VarInfo) * TK_COUNT);
  vars[TK_MEM].desc = DESC_MEM;
  vars[TK_MEM].value = 0x1000;
  vars[TK_MEM2].desc = DESC_MEM;
  vars[TK_MEM2].value = 0x2000;
  vars[TK_RBX].desc = regDesc(RBX);
  vars[TK_R12].desc = regDesc(R12);
  vars[TK_CONST7].desc = DESC_CONST;
  vars[TK_CONST7].value = 7;
}

inline std::string hex(const uint8_t* p, int n) {
  std::string s;
  char b[4];
  for (int i = 0; i < n; i++) {
    snprintf(b, sizeof b, i ? " %02X" : "%02X", p[i]);
    s += b;
  }
  return s;
}

// Encoding flags of one test row (OP32: every record a 32-bit operation).
enum { SHORT_INC = 1, SHORT_CONST = 2, OP32 = 4 };

// Encodes records [first, end) as one list, returns the bytes as hex.
inline std::string encodeHex(VarInfo* vars, X864Insn* first, X864Insn* end, int modeIndex,
                             int flags, int pass = 1, GrowBuf* ap = nullptr) {
  X864Context c = {};
  c.vars = vars;
  c.modeIndex = (uint8_t)modeIndex;
  c.shortIncDec = (flags & SHORT_INC) ? 1 : 0;
  c.shortConst = (flags & SHORT_CONST) ? 1 : 0;
  uint8_t out[256];
  int n = AEs_X864_putBin(&c, first, end, out, modeIndex, pass, ap, first);
  return hex(out, n);
}

}  // namespace x864test
