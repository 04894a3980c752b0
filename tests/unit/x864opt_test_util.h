// Shared by the optimizing tier's unit tests: hand-written intermediate code
// with constants of any value, loaded as the current compilation.
#pragma once
#include <string.h>

#include <vector>

#include "ir_builder.h"
#include "../../driver/driver.h"
#include "../../interp/interp.h"
#include "../../pipeline/pipeline.h"
#include "../../runtime/runtime.h"
#include "../../x864/x864.h"
#include "../../x864opt/x864opt.h"

namespace tiertest {

const bool HOST64 = sizeof(Word) == 8;
const int HOST_MODE = HOST64 ? 3 : 1;

inline void ensureFixedTokens() {
  aMallocInit();
  if (tokenCount == 0) tokenize(FIXED_TOKENS, tokenCodes, TOKEN_CODES_SIZE);
  if (!codeArea) codeArea = allocCodeArea(CODE_AREA_SIZE);
}

// The settings a test changes, put back when it ends.
struct Settings {
  int32_t mode = codemode, dump = codedump, opt = optmode, level = optlevel;
  ~Settings() {
    codemode = mode;
    codedump = dump;
    optmode = opt;
    optlevel = level;
    runFailed = 0;
  }
};

// Hand-written intermediate code over the real token table. Constants made
// with k() are VarInfo rows beyond every token, as the optimizer makes them.
struct Ir : IrBuilder {
  std::vector<Word> extra;
  Ir() { ctl(SUB_ENT); }
  static Word var(const char* name) { return internToken(name, (int)strlen(name)); }
  Word k(Word v) {
    extra.push_back(v);
    return TOKEN_ROWS_STATIC + (Word)extra.size() - 1;
  }
  void end() { ctl(SUB_RET); }
  // Makes this the current intermediate code and VarInfo table.
  void load() const {
    IrBuilder::load(TOKEN_ROWS_STATIC + (Word)extra.size());
    for (size_t i = 0; i < extra.size(); i++) {
      varInfo()[TOKEN_ROWS_STATIC + i].desc = DESC_CONST;
      varInfo()[TOKEN_ROWS_STATIC + i].value = extra[i];
    }
  }
};

}  // namespace tiertest
