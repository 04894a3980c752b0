// The reader of the optimizing tier's text (lirParse): everything codedump 3
// prints after every pass reads back to the same text, and a text it does
// not read gets the line and the reason.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "../../x864opt/lir.h"
#include "../lir/lir_text.h"
#include "x864opt_test_util.h"

namespace {

using namespace tiertest;

// What codedump 3 prints for src, one text per pass.
std::vector<std::string> dumps(const char* src) {
  Settings saved;
  codemode = HOST_MODE;
  optlevel = 2;
  codedump = 3;
  testing::internal::CaptureStdout();
  AEs_run_compile(src);
  std::string all = testing::internal::GetCapturedStdout();
  std::vector<std::string> out;
  for (size_t at = 0; at < all.size();) {
    size_t next = all.find("\nlir ", at);
    next = next == std::string::npos ? all.size() : next + 1;
    out.push_back(all.substr(at, next - at));
    at = next;
  }
  return out;
}

class Parse : public testing::Test {
 protected:
  void SetUp() override { ensureFixedTokens(); }
};

// Loops, element accesses, conditional moves and unreachable blocks, calls
// with several arguments, a branch that folding decides (the block lines
// then show the graph before the decision), variables named like values,
// results made in their variables (=~), a function's parameters, calls and
// returns, the 32-bit forms of 64-bit code (masks to 32 bits, a shift right
// masked to what it brings down).
TEST_F(Parse, EveryPassReadsBack) {
  const char* programs[] = {
      "int pa[8]; pc = 0; for (pi = 0; pi < 8; pi++) { pa[pi] = pi * 3; if (pa[pi] < 9) { pc = pc "
      "+ "
      "1; } } print pc; printf(\"%d %d\\n\", pc, pa[7]);",
      "v3 = 1; _ = 2; b7 = 3; for (pi = 0; pi < 9; pi++) { v3 = v3 + _ * b7; } print v3 + _;",
      "pk = 4; pn = 0; for (pi = 0; pi < 5; pi++) { if (pk > 9) { pn = pn + 7; } pn = pn + pi % 4 "
      "+ pk; } print pn;",
      "int pf(int n, int m) { if (n < 1) return m; return pf(n - 1, m) + n; } print pf(5, 2);",
      "px = 123456789; for (pi = 0; pi < 4; pi++) { px = (px ^ (px << 13)) & 0xFFFFFFFF; px = px "
      "^ ((px >> 17) & 0x7FFF); px = (px + pi * 7) & 0xFFFFFFFF; } print px;",
  };
  bool narrowed = false;
  for (const char* src : programs) {
    std::vector<std::string> texts = dumps(src);
    ASSERT_GT(texts.size(), 10u) << src;
    for (const std::string& text : texts) {
      std::string pass = text.substr(4, text.find(':') - 4);
      Lir f = {};
      LirParseError err = {};
      ASSERT_TRUE(lirParse(&f, HOST_MODE, text.c_str(), &err))
          << "line " << err.line << ": " << err.message << "\n"
          << text;
      EXPECT_EQ(lirText(&f, pass.c_str()), text);
      for (int i = 0; i < f.insns.size(); i++) narrowed = narrowed || f.insns[i].w32;
    }
  }
  EXPECT_EQ(narrowed, HOST64) << "no program made a 32-bit form";
}

TEST_F(Parse, TextsItDoesNotReadSayWhere) {
  struct Row {
    const char* text;
    int line;
    const char* message;
  } rows[] = {
      {"b0:\n  ret\n", 1, "the text starts with lir NAME:"},
      {"lir x:\n  ret\n", 2, "a line is a block (bN:) or an instruction under one"},
      {"lir x:\nb0:\n  v1 = frob x, 1\n", 3, "no such operation"},
      {"lir x:\nb0:\n  br x, 1 -> b0\n", 3, "a compare has a condition, others none"},
      {"lir x:\nb0:\n  v1 = sar32 x, #3\n", 3, "no 32-bit form of the operation here"},
      {"lir x:\nb0:\n  br.zz x, 1 -> b0\n", 3, "no such condition"},
      {"lir x:\nb0:\n  v1 = add x\n", 3, "an operand was expected"},
      {"lir x:\nb0:\n  v1 = add x, 1, 2\n", 3, "more than the operation reads"},
      {"lir x:\nb0:\n  v1 = store [x], 1\n", 3, "a destination where the operation has none"},
      {"lir x:\nb0:\n  v1 = load [x + y]\n", 3, "an index has a scale"},
      {"lir x:\nb0:\n  v1 = call nosuch x\n", 3, "no such built-in"},
      {"lir x:\nb0:\n  v1 = add x, 99999999999999999999\n", 3,
       "a number that fits the word was expected"},
      {"lir x:\nb0: fall b1\n  ret\n", 2, "a block falls into a block without a line"},
      {"lir x:\nb0:\n  jmp -> b1\nb2:\n  ret\n", 3, "a branch to a block without a line"},
      {"lir x:\nb0:\n  ret\nb0:\n  ret\n", 4, "a second line for the block"},
  };
  for (const Row& r : rows) {
    Lir f = {};
    LirParseError err = {};
    EXPECT_FALSE(lirParse(&f, HOST_MODE, r.text, &err)) << r.text;
    EXPECT_EQ(err.line, r.line) << r.text;
    EXPECT_STREQ(err.message, r.message) << r.text;
  }
}

}  // namespace
