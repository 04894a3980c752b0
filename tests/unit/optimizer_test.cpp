// Optimizer tests. Most build intermediate code by hand in the notation of
// ir_builder.h, so that each case shows exactly the records it starts from.
// Here a number is a constant token and any other word a variable or label.
// The result is printed in the same notation, leaving out Nops and what
// they cover; constants show their value, so new constants made by folding
// read like the others. A few cases at the end compile real script text
// instead.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ir_builder.h"
#include "../../optimizer/irwalk.h"
#include "../../pipeline/pipeline.h"
#include "../../runtime/runtime.h"

namespace {

const bool W64 = sizeof(Word) == 8;

struct Ir {
  std::map<std::string, Word> tokens;
  std::map<Word, std::string> names;
  std::vector<Word> cells;

  // A fresh, empty program; with fresh false, a view of the compiler's.
  explicit Ir(bool fresh = true) {
    if (!fresh) return;
    aMallocInit();
    GrowBuf_free(&varBuf);
    GrowBuf_free(&irBuf);
    GrowBuf_init(&varBuf, 512);
    GrowBuf_reserve(&varBuf, 4 * (Word)sizeof(VarInfo));
    memset(varBuf.data, 0, 4 * sizeof(VarInfo));
    varBuf.len = 4 * (Word)sizeof(VarInfo);
    GrowBuf_init(&irBuf, 1024);
    varInfoTokenRows = 0;  // the rows are made here, not from the token table
    cells.reserve(200);
  }

  Word addRow(Word desc, Word value) {
    Word t = varCount();
    GrowBuf_reserve(&varBuf, varBuf.len + (Word)sizeof(VarInfo));
    VarInfo* vi = (VarInfo*)(varBuf.data + varBuf.len);
    memset(vi, 0, sizeof *vi);
    vi->desc = desc;
    vi->value = value;
    varBuf.len += (Word)sizeof(VarInfo);
    return t;
  }

  Word token(const std::string& s) {
    if (s == "_") return 0;
    auto it = tokens.find(s);
    if (it != tokens.end()) return it->second;
    Word t;
    if (isdigit((unsigned char)s[0]) || s[0] == '-') {
      t = addRow(DESC_CONST, (Word)strtoll(s.c_str(), nullptr, 0));
    } else {
      cells.push_back(0);
      t = addRow(DESC_MEM, (Word)&cells.back());
    }
    names[t] = s;
    return tokens[s] = t;
  }

  Ir& code(const std::string& text) {
    IrBuilder b;
    b.code(text, [this](const std::string& w) { return token(w); });
    b.appendTo(&irBuf);
    return *this;
  }

  std::string name(Word t) const {
    if (t == 0) return "_";
    if (t > 0 && t < varCount() && varInfo()[t].desc == DESC_CONST)
      return std::to_string((long long)varInfo()[t].value);
    auto it = names.find(t);
    if (it != names.end()) return it->second;
    if (t < tokenCount) return std::string(tokenText[t], tokenLength[t]);
    return "?" + std::to_string((long long)t);
  }

  // Every record but Nops, in the notation.
  std::string listing() const {
    auto nameOf = [this](Word t) { return name(t); };
    return irJoin(irRecordTexts(irBegin(), irEnd(), nameOf, false));
  }

  Word optimize(int limit = 10) { return optimizeIr(irBegin(), irEnd(), limit); }
  Word fold() {
    ConstTable ct;
    constTableBuild(&ct);
    Word n = foldPass(irBegin(), irEnd(), &ct);
    constTableFree(&ct);
    return n;
  }
};

struct Case {
  const char* in;
  const char* out;
};

// Whole-optimizer cases: input records and the listing after optimizeIr.
const Case kOptimize[] = {
    // x = 2 + 3; print x;  -> one call with the constant 5, no store to x
    {"Ent; Add t 2 3; Cpy x t; Void t; SysFn _ print x; DefLb l0; Ret",
     "Ent; Void t; SysFn _ print 5; Ret"},
    // a = 5; alone: the store is dead before Ret
    {"Ent; Cpy a 5; DefLb l0; Ret", "Ent; Ret"},
    // if (1 < 2) goto L; the skipped call is swallowed, the jump to the
    // next label goes, and so does the label
    {"Ent; CmpLt _ 1 2; Jcc L; SysFn _ print x; DefLb L; SysFn _ print y; Ret",
     "Ent; SysFn _ print y; Ret"},
    {"Ent; CmpLt _ 2 1; Jcc L; SysFn _ print x; DefLb L; SysFn _ print y; Ret",
     "Ent; SysFn _ print x; SysFn _ print y; Ret"},
    // a constant compare closing a loop makes it endless
    {"Ent; DefLb L; SysFn _ print x; CmpLt _ 1 2; Jcc L; Ret",
     "Ent; DefLb L; SysFn _ print x; Jmp L"},
    // a branch to the next label disappears with its compare
    {"Ent; CmpLt _ a b; Jcc L; Void t; DefLb L; SysFn _ print a; Ret",
     "Ent; Void t; SysFn _ print a; Ret"},
    // pure calls with known arguments are evaluated, others are not
    {"Ent; SysFnP t ff16sin 16384; SysFn _ print t; Void t; Ret",
     "Ent; SysFn _ print 65536; Void t; Ret"},
    {"Ent; SysFnP t aRgb8 255 128 0; SysFn _ print t; Void t; Ret",
     "Ent; SysFn _ print 16744448; Void t; Ret"},
    {"Ent; SysFnP t ff16sin x; SysFn _ print t; Void t; Ret",
     "Ent; SysFnP t ff16sin x; SysFn _ print t; Void t; Ret"},
    {"Ent; SysFn t ff16sin 0; SysFn _ print t; Void t; Ret",
     "Ent; SysFn t ff16sin 0; SysFn _ print t; Void t; Ret"},
    // a pure call whose result is unused goes; an impure one stays
    {"Ent; SysFnP t ff16cos x; Void t; SysFn u aXorShift32; Void u; Ret",
     "Ent; Void t; SysFn u aXorShift32; Void u; Ret"},
    // comparison, SetCc t, t == 0, Jcc: one inverted comparison
    {"Ent; DefLb L; CmpLt _ a b; SetCc t; CmpEq _ t 0; Void t; Jcc L; Ret",
     "Ent; DefLb L; CmpGe _ a b; Void t; Jcc L; Ret"},
    {"Ent; DefLb L; CmpLe _ a b; SetCc t; CmpNe _ t 0; Void t; Jcc L; Ret",
     "Ent; DefLb L; CmpLe _ a b; Void t; Jcc L; Ret"},
    // ... but not when t is still needed
    {"Ent; DefLb L; CmpLt _ a b; SetCc t; CmpEq _ t 0; Jcc L; SysFn _ print t; Ret",
     "Ent; DefLb L; CmpLt _ a b; SetCc t; CmpEq _ t 0; Jcc L; SysFn _ print t; Ret"},
    // t = x + y; z = t  ->  z = x + y
    {"Ent; Add t x y; Cpy z t; Void t; SysFn _ print z; Ret",
     "Ent; Add z x y; Void t; SysFn _ print z; Ret"},
    // jumps go through runs of labels and chains of unconditional jumps
    {"Ent; DefLb T; CmpLt _ x 1; Jcc A; SysFn _ print x; DefLb A; DefLb B; "
     "Jmp C; DefLb C; Jmp T; Ret",
     "Ent; DefLb T; CmpLt _ x 1; Jcc T; SysFn _ print x; Jmp T"},
    // a cycle of labels and jumps ends; the jump keeps the last label reached
    {"Ent; DefLb L; Jmp L; Ret", "Ent; DefLb L; Jmp L"},
    {"Ent; DefLb A; Jmp B; DefLb B; Jmp A; Ret", "Ent; DefLb A; Jmp A"},
    // a jump to a label nothing defines is left alone
    {"Ent; CmpLt _ x 1; Jcc Q; SysFn _ print x; Ret",
     "Ent; CmpLt _ x 1; Jcc Q; SysFn _ print x; Ret"},
};

TEST(Optimizer, Programs) {
  for (const Case& c : kOptimize) {
    Ir ir;
    ir.code(c.in).optimize();
    EXPECT_EQ(ir.listing(), c.out) << c.in;
  }
}

// Single fold passes: one record, or a few, and what the pass makes of them.
// clang-format off
const Case kFold[] = {
    {"Mul d y 1", "Cpy d y"},      {"Mul d 1 y", "Cpy d y"},
    {"Div d y 1", "Cpy d y"},      {"Mul d y -1", "Neg d y"},
    {"Mul d -1 y", "Neg d y"},     {"Div d y -1", "Neg d y"},
    {"Sub d 0 y", "Neg d y"},      {"Sub d y 0", "Cpy d y"},
    {"Sub d y y", "Cpy d 0"},      {"Mul d y 0", "Cpy d 0"},
    {"Mul d 0 y", "Cpy d 0"},      {"And d y 0", "Cpy d 0"},
    {"And d 0 y", "Cpy d 0"},      {"And d y -1", "Cpy d y"},
    {"And d -1 y", "Cpy d y"},     {"Add d y 0", "Cpy d y"},
    {"Add d 0 y", "Cpy d y"},      {"Div d 0 y", "Div d 0 y"},
    {"Mod d y 1", "Mod d y 1"},    {"Div d -7 2", "Cpy d -3"},
    {"Mod d -7 2", "Cpy d -1"},    {"Mod d 7 -2", "Cpy d 1"},
    {"Sub d 3 5", "Cpy d -2"},     {"Mul d -6 7", "Cpy d -42"},
    {"And d 12 10", "Cpy d 8"},    {"Neg d 4", "Cpy d -4"},
    {"Shr d -8 1", "Cpy d -4"},    {"Shr d 1 65", "Cpy d 0"},
    {"Shr d -8 65", "Cpy d -4"},   {"Shr d 8 65", "Cpy d 4"},   {"Shr d -1 63", "Cpy d -1"},
    // division or remainder by a known 0 stays for the run to report
    {"Div d 7 0", "Div d 7 0"},    {"Mod d 7 0", "Mod d 7 0"},
    {"Div d y 0", "Div d y 0"},
    // propagation: into a later operand, through copies, and forgotten at
    // labels but kept on a conditional jump's fall-through
    {"Cpy x 5; Add d x y", "Cpy x 5; Add d 5 y"},
    {"Cpy x 5; Cpy y x; ArySet _ a y x", "Cpy x 5; Cpy y 5; ArySet _ a 5 5"},
    {"Cpy x 5; DefLb L; Add d x y", "Cpy x 5; DefLb L; Add d x y"},
    {"Cpy x 5; CmpLt _ a b; Jcc L; Add d x y", "Cpy x 5; CmpLt _ a b; Jcc L; Add d 5 y"},
    {"Cpy x 5; Add x x y; Add d x y", "Cpy x 5; Add x 5 y; Add d x y"},
    {"Cpy x 5; SysFn x aXorShift32; Add d x y", "Cpy x 5; SysFn x aXorShift32; Add d x y"},
    {"Cpy x 5; M64Shr d a b c; Add e x y", "Cpy x 5; M64Shr d a b c; Add e x y"},
    // constant compares decide the branch and SetCc
    {"CmpLt _ 1 2; Jcc L", "Jmp L"},
    {"CmpGe _ 1 2; Jcc L", ""},
    {"CmpEq _ 3 3; SetCc t; CmpNe _ 3 3; SetCc u", "Cpy t 1; Cpy u 0"},
    {"CmpLt _ 1 2; CmpRnz; Jcc L", "CmpRnz; Jcc L"},
};
// clang-format on

TEST(Optimizer, FoldRules) {
  for (const Case& c : kFold) {
    Ir ir;
    ir.code(c.in).fold();
    EXPECT_EQ(ir.listing(), c.out) << c.in;
  }
}

TEST(Optimizer, FoldWrapsAtWordWidth) {
  const Case c64[] = {
      {"Add d 9223372036854775807 1", "Cpy d -9223372036854775808"},
      {"Mul d 4294967296 4294967296", "Cpy d 0"},
      {"Neg d -9223372036854775808", "Cpy d -9223372036854775808"},
      {"Shr d 8 33", "Cpy d 0"},
      {"Div d -9223372036854775808 -1", "Div d -9223372036854775808 -1"},
      {"Mod d -9223372036854775808 -1", "Mod d -9223372036854775808 -1"},
  };
  const Case c32[] = {
      {"Add d 2147483647 1", "Cpy d -2147483648"},
      {"Mul d 65536 65536", "Cpy d 0"},
      {"Neg d -2147483648", "Cpy d -2147483648"},
      {"Shr d 8 33", "Cpy d 4"},
      {"Div d -2147483648 -1", "Div d -2147483648 -1"},
      {"Mod d -2147483648 -1", "Mod d -2147483648 -1"},
  };
  const Case* cases = W64 ? c64 : c32;
  for (int i = 0; i < 6; i++) {
    const Case& c = cases[i];
    Ir ir;
    ir.code(c.in).fold();
    EXPECT_EQ(ir.listing(), c.out) << c.in;
  }
}

TEST(Optimizer, SelfCopyCountsTwo) {
  Ir ir;
  EXPECT_EQ(ir.code("Add x x 0").fold(), 2);
  EXPECT_EQ(ir.listing(), "");
}

TEST(Optimizer, FoldCounts) {
  const struct {
    const char* in;
    Word changes;
  } cases[] = {
      // clang-format off
      {"Add d 2 3", 1},          // op change; the operands were constants
      {"Cpy x 5; Cpy y x", 1},   // propagation into y's copy
      {"Mul d y 7", 0},
      {"CmpLt _ 1 2; Jcc L", 1},  // the compare goes; the Jcc keeps op 0
      {"SysFnP t ff16sin 0", 2},  // the evaluation and the op change
  };
  // clang-format on
  for (const auto& c : cases) {
    Ir ir;
    EXPECT_EQ(ir.code(c.in).fold(), c.changes) << c.in;
  }
}

TEST(Optimizer, ConstIndexAppendsRows) {
  Ir ir;
  ir.code("Cpy x 7; Cpy y 9");
  Word seven = ir.token("7");
  ConstTable ct;
  constTableBuild(&ct);
  EXPECT_EQ(constIndex(&ct, 7), seven);
  Word rows = varCount();
  TokenCode t = constIndex(&ct, 123456);
  EXPECT_EQ(t, rows);
  EXPECT_EQ(varCount(), rows + 1);
  EXPECT_TRUE(isConstValue(&varInfo()[t], 123456));
  EXPECT_EQ(constIndex(&ct, 123456), t);
  for (int i = 0; i < 200; i++) constIndex(&ct, 1000 + i);  // moves varBuf
  Word v = 0;
  EXPECT_TRUE(constTableLookup(&ct, t, &v));
  EXPECT_EQ(v, 123456);
  EXPECT_EQ(varInfo()[t].value, 123456);
  constTableFree(&ct);
}

TEST(Optimizer, IsDeadAfter) {
  const struct {
    const char* in;
    bool dead;
  } cases[] = {
      // clang-format off
      {"Cpy x 1", true},        {"Add y x 1", false},
      {"Void x", true},         {"ArySet _ a i x", false},
      {"Ret", true},            {"Jmp L", false},
      {"Jcc L", false},         {"DefLb L; Ret", true},
      {"SysFn _ print x", false}, {"SysFn x aXorShift32", true},
      {"SysFn _ print y; Ret", true}, {"Cpy y 1", false},
  };
  // clang-format on
  for (const auto& c : cases) {
    Ir ir;
    ir.token("x");
    ir.code(c.in);
    EXPECT_EQ(isDeadAfter(irBegin(), irEnd(), ir.token("x")), c.dead) << c.in;
  }
}

// The dead-store step's index answers every question as the forward scan
// does: at every record a walk reaches, for every token, on code with
// calls, jumps, a covering Nop and the return, before and after records
// become Nops, and on compiled loops with unroll.
TEST(Optimizer, MentionIndexAgreesWithTheScan) {
  auto agree = [](const char* what) {
    MentionIndex mi;
    mentionsBuild(&mi, irBegin(), irEnd());
    for (int round = 0; round < 2; round++) {
      for (IrRecord* p = irBegin(); p <= irEnd(); p = p < irEnd() ? stepOver(p, irEnd()) : p + 1)
        for (Word t = 1; t < varCount(); t++)
          ASSERT_EQ(mentionsDeadAfter(&mi, p, t), isDeadAfter(p, irEnd(), t))
              << what << " round " << round << " at " << (p - irBegin()) << " token " << t;
      int k = 0;  // every third real record becomes a Nop
      for (IrRecord* p = irBegin(); p < irEnd(); p = stepOver(p, irEnd()))
        if (p->op != OP_CTL && ++k % 3 == 0) makeNop(p);
    }
    mentionsFree(&mi);
  };
  const char* hand[] = {
      "Ent; Cpy x 1; Add y x 1; SysFn _ print x; SysFn x aXorShift32; Jcc L; Cpy x y; DefLb L; "
      "Void x; Ret",
      "Ent; Cpy x 1; Nop; Jmp L; Add y x 1; Cpy y x; Cpy x y; ArySet _ a i x; Mul y x x; Ret",
  };
  for (const char* in : hand) {
    Ir ir;
    ir.token("x");
    ir.code(in);
    for (IrRecord* p = irBegin(); p < irEnd(); p++)
      if (isCtl(p, SUB_NOP)) p->w1 = 3;  // a Nop that covers the next three records
    agree(in);
  }
  {  // a store takes over its copy's destination past a record that became a Nop
    Ir ir;
    ir.code("Ent; Add t a b; Cpy x 5; Cpy x t; SysFn _ print x; Ret");
    IrRecord* r = irBegin();
    MentionIndex mi;
    mentionsBuild(&mi, irBegin(), irEnd());
    makeNop(&r[2]);
    r[1].w1 = ir.token("x");
    makeNop(&r[3]);
    mentionsMove(&mi, &r[3], &r[1], ir.token("x"));
    for (IrRecord* p = irBegin(); p < irEnd(); p = stepOver(p, irEnd()))
      for (Word t = 1; t < varCount(); t++)
        EXPECT_EQ(mentionsDeadAfter(&mi, p, t), isDeadAfter(p, irEnd(), t)) << (p - irBegin());
    mentionsFree(&mi);
  }
  aMallocInit();
  if (tokenCount == 0) tokenize(FIXED_TOKENS, tokenCodes, TOKEN_CODES_SIZE);
  const char* scripts[] = {
      "s = 0; unroll(3) for (i = 0; i < 10; i++) { if (i == 7) break; s = s + i; } print s;",
      "int b[4]; unroll(5) for (i = 0; i < 9; i++) { b[i & 3] = i; t = b[1] * 2; } print t;",
      // functions: their returns read values, their calls and entries are stops
      "int f(int n) { int t = n * 2; if (n < 1) { return t + 1; } return f(n - 1) + t; } "
      "g = f(3); print g; t = 5;",
      "int h(int a[], int n) { int s = 0, i; for (i = 0; i < n; i++) { s = s + a[i]; } return s; } "
      "void k(int v) { g = v; return; } int b[3] = {1, 2, 3}; k(h(b, 3)); print g;",
  };
  for (const char* src : scripts) {
    ASSERT_EQ(compileOptimized(src), 0) << src;  // with the Nops that cover swallowed code
    agree(src);
  }
  functionStoreReset();
}

// Code after an unconditional jump is swallowed again in every iteration, so
// such a program always runs to the limit.
TEST(Optimizer, UnreachableCodeRunsEveryIteration) {
  const char* src = "Ent; DefLb L; SysFn _ print a; Jmp L; SysFn _ print b; Ret";
  Word total[3];
  const int limits[3] = {9, 10, 20};
  for (int i = 0; i < 3; i++) {
    Ir ir;
    total[i] = ir.code(src).optimize(limits[i]);
    EXPECT_EQ(ir.listing(), "Ent; DefLb L; SysFn _ print a; Jmp L");
  }
  EXPECT_EQ(total[1] - total[0], 1);
  EXPECT_EQ(total[2] - total[1], 10);
}

// The total covers the pre-pass and every iteration.
TEST(Optimizer, TotalCount) {
  const struct {
    const char* in;
    Word changes;
  } cases[] = {
      // fold: Add, copy into x, argument; unused exit label; two dead copies
      {"Ent; Add t 2 3; Cpy x t; Void t; SysFn _ print x; DefLb l0; Ret", 6},
      // the pre-pass alone
      {"Ent; DefLb L; CmpLt _ a b; SetCc t; CmpEq _ t 0; Void t; Jcc L; Ret", 1},
  };
  for (const auto& c : cases) {
    Ir ir;
    EXPECT_EQ(ir.code(c.in).optimize(), c.changes) << c.in;
  }
}

TEST(Optimizer, StopsWhenNothingChanges) {
  Ir ir;
  ir.code("Ent; SysFn _ print a; Ret");
  EXPECT_EQ(ir.optimize(), 0);
}

// ---- Compiled scripts --------------------------------------------------------

// Scripts through the compiler, which runs the optimizer with the limit 10.
// clang-format off
const Case kScripts[] = {
    {"x = 2 + 3; print x;", "Ent; Void _t0; SysFn _ print 5; Ret"},
    {"a = 5;", "Ent; Ret"},
    {"if (1 < 2) goto L; print 1; L: print 2;",
     "Ent; Void _t0; SysFn _ print 2; Ret"},
    {"if (2 < 1) goto L; print 1; L: print 2;",
     "Ent; Void _t0; SysFn _ print 1; SysFn _ print 2; Ret"},
    {"print ff16sin(16384) + aRgb8(255, 128, 0);",
     "Ent; Void _t0; Void _t1; SysFn _ print 16809984; Void _t2; Ret"},
    {"if (a < b) goto L; L: print a;", "Ent; Void _t0; SysFn _ print a; Ret"},
    {"if (a < b) { print a; } print b;",
     "Ent; CmpGe _ a b; Void _t0; Jcc _l1; SysFn _ print a; DefLb _l1; "
     "SysFn _ print b; Ret"},
    {"L: goto L;", "Ent; DefLb L; Jmp L"},
    {"x = y / 0; print x;", "Ent; Div x y 0; Void _t0; SysFn _ print x; Ret"},
};
// clang-format on

// When the process goes on after the run, a variable's last store reaches
// its cell; a temporary still ends at Ret.
TEST(Optimizer, KeptFinalStores) {
  const Case cases[] = {
      {"Ent; Add t 2 3; Cpy x t; Void t; SysFn _ print x; DefLb l0; Ret",
       "Ent; Cpy x 5; Void t; SysFn _ print 5; Ret"},
      {"Ent; Cpy a 5; DefLb l0; Ret", "Ent; Cpy a 5; Ret"},
      {"Ent; Cpy a 5; Cpy a 6; Ret", "Ent; Cpy a 6; Ret"},
  };
  keepFinalStores = true;
  for (const Case& c : cases) {
    Ir ir;
    ir.code(c.in);
    optimizeIr(irBegin(), irEnd(), 10);
    EXPECT_EQ(ir.listing(), c.out) << c.in;
  }
  aMallocInit();
  if (tokenCount == 0) tokenize(FIXED_TOKENS, tokenCodes, TOKEN_CODES_SIZE);
  ASSERT_EQ(compileOptimized("kept = 2 * (kept + 1);"), 0);
  EXPECT_EQ(Ir(false).listing(), "Ent; Add _t0 kept 1; Mul kept 2 _t0; Void _t0; Void _t1; Ret");
  keepFinalStores = false;
}

// The constant a store of `name` copies after optimizing the compiler's
// code, or -1.
Word storedConstant(const char* name) {
  TokenCode t = findToken(name);
  for (IrRecord* r = irBegin(); r < irEnd(); r += r->op == OP_CTL ? 1 + r->w1 : 1)
    if (r->op == OP_CPY && r->w1 == t) return r->w2;
  return -1;
}

// A folded value is the session's first literal with that value, as if
// every row were searched at every compilation: a literal of an earlier
// text counts (the session keeps the literals' table), and after the token
// table went back to no rows none of the old ones does, even where a new
// token took an old literal's code.
TEST(Optimizer, FoldedConstantsTakeTheSessionsFirstLiteral) {
  keepFinalStores = true;  // the stores stay, as at the prompt
  aMallocInit();
  tokenTableReset();
  tokenize(FIXED_TOKENS, tokenCodes, TOKEN_CODES_SIZE);
  ASSERT_EQ(compileOptimized("a = 0x2a;"), 0);
  TokenCode hex = findToken("0x2a");
  ASSERT_GT(hex, 0);
  ASSERT_EQ(compileOptimized("b = 6 * 7;"), 0);
  EXPECT_EQ(storedConstant("b"), hex);
  tokenTableReset();
  tokenize(FIXED_TOKENS, tokenCodes, TOKEN_CODES_SIZE);
  std::string names;
  for (int i = 0; i < hex + 10; i++) names += "n" + std::to_string(i) + " = 1; ";
  ASSERT_EQ(compileOptimized(names.c_str()), 0);
  ASSERT_EQ(compileOptimized("b = 6 * 7;"), 0);
  Word c = storedConstant("b");
  ASSERT_GT(c, 0);
  ASSERT_LT(c, varCount());
  EXPECT_TRUE(isConstValue(&varInfo()[c], 42));
  keepFinalStores = false;
}

TEST(Optimizer, CompiledScripts) {
  aMallocInit();
  if (tokenCount == 0) tokenize(FIXED_TOKENS, tokenCodes, TOKEN_CODES_SIZE);
  for (const Case& c : kScripts) {
    ASSERT_EQ(compileOptimized(c.in), 0) << c.in;
    EXPECT_EQ(Ir(false).listing(), c.out) << c.in;
  }
}

}  // namespace
