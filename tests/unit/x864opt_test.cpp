// The optimizing native tier: which programs it takes and which it leaves
// to the default tier, what its code computes against the interpreter, its
// listing, and values across runs and after run-time errors.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <sstream>
#include <string>
#include <vector>

#include "../../x864/codegen.h"
#include "../../x864opt/lir.h"
#include "x864opt_test_util.h"

namespace {

using namespace tiertest;

class Tier : public testing::Test {
 protected:
  Settings saved;
  void SetUp() override { ensureFixedTokens(); }
  // Compiles src for `mode` and hands it to the tier with `dump`; returns
  // what was printed, and in *taken whether the tier made the code.
  std::string tier(const char* src, int mode, int dump, bool* taken) {
    codemode = mode;
    codedump = 0;
    EXPECT_EQ(compileSource(src), 0) << src;
    codedump = dump;
    testing::internal::CaptureStdout();
    int failed = 0;
    *taken = x864OptCompile(mode, &failed);
    fflush(stdout);
    return testing::internal::GetCapturedStdout();
  }
  // What the whole system prints for src in `mode` with `level`.
  std::string run(const char* src, int mode, int level) {
    codemode = mode;
    codedump = 0;
    optlevel = level;
    testing::internal::CaptureStdout();
    AEs_run_compile(src);
    fflush(stdout);
    return testing::internal::GetCapturedStdout();
  }
};

// Structured programs the tier takes, each run in the host's mode against
// the interpreter.
TEST_F(Tier, TakesStructuredProgramsAndComputesAsTheInterpreter) {
  const char* programs[] = {
      "ta = 0; for (tb = 0; tb < 10; tb++) { ta = ta + tb * tb; } print ta;",
      "ta = 5; if (ta > 3) { print 1; } else { print 2; } print ta >> 1;",
      "int tv[4] = { 4, 3, 2, 1 }; ta = 0; for (tb = 0; tb < 4; tb++) { ta = ta * 10 + tv[tb]; } "
      "print ta; tv[2] = ta % 7; print tv[2];",
      "ta = 0; tl: ta = ta + 3; if (ta < 20) goto tl; print ta; print (ta == 21) + (ta != 21);",
      "ta = 7; tb = - ta; print tb / 2; print tb % 2; print mul64shr(ta, 65536, 4);",
  };
  for (const char* src : programs) {
    std::string want = run(src, 0, 1);
    bool taken = false;
    std::string got = tier(src, HOST_MODE, 0, &taken);
    EXPECT_TRUE(taken) << src;
    EXPECT_EQ(got, want) << src;
  }
}

// What the tier leaves to the default tier: a temporary read where its
// block gave it none, an opcode outside the table, a call's result tested
// with no call before it in the block, code that would not fit.
TEST_F(Tier, LeavesWhatItDoesNotTake) {
  Word x = Ir::var("tx"), y = Ir::var("ty");
  Ir readTemp, badOp, noCall, huge;
  readTemp.op(OP_ADD, x, T_TMP0, y);
  badOp.op(15, x, y, y);
  noCall.op(OP_CMPRNZ, 0, 0);
  noCall.ctl(SUB_JCC, Ir::var("tl"));
  noCall.ctl(SUB_DEFLB, Ir::var("tl"));
  Word big = Ir::var("100000");
  for (int i = 0; i < 400000; i++) huge.op(i % 2 ? OP_ADD : OP_SUB, x, x, i % 2 ? big : y);
  const Ir* programs[] = {&readTemp, &badOp, &noCall, &huge};
  compileSource("");  // the latest source names no temporary
  int failed = 0;
  for (int i = 0; i < 4; i++) {
    SCOPED_TRACE(i);
    Ir q = *programs[i];
    q.end();
    q.load();
    codedump = 2;
    EXPECT_FALSE(x864OptCompile(HOST_MODE, &failed));
  }
  compileSource("print _t3 + 1;");
  Ir named;
  named.call(print, 0, {T_TMP0 + 3});
  named.end();
  named.load();
  EXPECT_TRUE(x864OptCompile(HOST_MODE, &failed)) << "a name the script uses is a variable";
}

// codedump 1: the slot list, the number of slots and the bytes, as in the
// default tier. In 32-bit code twenty values live around a loop cannot all
// have registers.
TEST_F(Tier, ListingHasSlotsCountAndBytes) {
  std::string src = "ta = 0;";
  const char* names[] = {"ta", "tb", "tc", "td", "te", "tf", "tg", "th"};
  for (const char* n : names) src += std::string(" ") + n + " = 1;";
  src += " for (ti = 0; ti < 3; ti++) {";
  for (int k = 0; k < 8; k++)
    src += std::string(" ") + names[k] + " = " + names[k] + " + " + names[(k + 1) % 8] + ";";
  src += " }";
  for (const char* n : names) src += std::string(" print ") + n + ";";
  bool taken = false;
  std::string text = tier(src.c_str(), 1, 1, &taken);
  ASSERT_TRUE(taken);
  std::istringstream in(text);
  std::string line;
  int slots = 0, count = -1, len = -1;
  while (std::getline(in, line)) {
    char name[64];
    int t, uses;
    unsigned cell;
    if (sscanf(line.c_str(), "#%d(%x): %d: %63s", &t, &cell, &uses, name) == 4) {
      slots++;
      EXPECT_EQ(cell, (unsigned)(uintptr_t)&tokenValue[t]) << line;
      EXPECT_GT(uses, 0) << line;
    }
    sscanf(line.c_str(), "x864_optimize=%d", &count);
    sscanf(line.c_str(), "(len=%d)", &len);
  }
  EXPECT_GT(slots, 0);
  EXPECT_EQ(count, slots);
  EXPECT_GT(len, 0);
  std::string want = run(src.c_str(), 0, 1);
  if (!HOST64) {
    EXPECT_EQ(run(src.c_str(), 1, 2), want);
  }
}

// Every innermost loop's header starts at a multiple of the alignment, and
// a loop no longer than a line lies within one, in every mode; no padding
// lies in the code's path: each fill follows a jump or a return, or the
// group's own jump to the header. The code still computes what the
// interpreter does.
TEST_F(Tier, InnermostLoopHeadsAreAlignedBehindJumps) {
  const char* src =
      "ta = 0; for (tb = 0; tb < 30; tb++) { for (tc = 0; tc < 7; tc++) { ta = ta + tb * tc; } "
      "if (ta & 1) { ta = ta + 1; } } for (tc = 0; tc < 5; tc++) { ta = ta - tc; } print ta;";
  for (int mode = 1; mode <= 3; mode++) {
    codemode = mode;
    ASSERT_EQ(compileSource(src), 0);
    Lir f = {};
    ASSERT_TRUE(lirOptimize(&f, mode));
    lirAllocate(&f);
    X864Context* c = lirEmit(&f);
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(x864Settle(c));
    const X864PadGroup* pads = (const X864PadGroup*)c->pads.data;
    Word padCount = pads ? c->pads.len / (Word)sizeof(X864PadGroup) : 0;
    EXPECT_EQ(padCount, 2) << "mode " << mode;
    const X864Insn* list = insnBegin(c);
    std::vector<Word> at(1, 0);
    for (Word i = 0; i < insnCount(c); i++) at.push_back(at.back() + list[i].maxLen);
    for (Word g = 0; g < padCount; g++) {
      const X864PadGroup& p = pads[g];
      ASSERT_GT(p.end, p.header) << "every loop's end is told";
      Word head = at[p.header], size = at[p.end] - head;
      EXPECT_EQ(head % X864_LOOP_ALIGN, 0) << "mode " << mode << " loop " << g;
      ASSERT_LE(size, X864_LOOP_LINE) << "mode " << mode << " loop " << g;
      EXPECT_LE(head % X864_LOOP_LINE + size, X864_LOOP_LINE) << "mode " << mode << " loop " << g;
      if (list[p.fill].maxLen == 0) continue;
      EXPECT_EQ(list[p.fill].code, XOP_FILL);
      Word before = p.jump >= 0 ? p.jump : p.fill - 1;
      while (before > 0 && list[before].maxLen == 0 && list[before].code == XOP_NOP) before--;
      const X864Insn& r = list[before];
      bool jumps = r.code == XOP_CALLJMP && r.ext != EXT_CALL;
      EXPECT_TRUE(r.code == XOP_RET || jumps) << "mode " << mode << " loop " << g;
      if (p.jump >= 0) {
        EXPECT_EQ(r.target, p.label) << "the jump reaches the header";
      }
    }
    x864CloseList(c);
  }
  EXPECT_EQ(run(src, HOST_MODE, 2), run(src, 0, 1));
}

// The block chains: a block that nothing falls into follows the block whose
// jump reaches it (the loop entered by a jump over its test, then its body
// jumping back to the test, as a recursion made into a loop is: no jump
// is left), and a block that another block falls into keeps its place.
TEST_F(Tier, ChainedBlocksFollowTheirJumps) {
  const struct {
    const char* text;
    std::vector<int32_t> layout;
  } rows[] = {
      {"lir x:\nb0:\n  s = mov 0\n  jmp -> b2\nb1: fall b3\n  br.ge i, 1 -> b2\n"
       "b2:\n  s = add s, i\n  i = sub i, 1\n  jmp -> b1\nb3:\n  ret\n",
       {0, 2, 1, 3}},
      {"lir x:\nb0: fall b1\n  br.e x, 0 -> b2\nb1:\n  s = mov 1\n  jmp -> b3\n"
       "b2: fall b3\n  s = mov 2\nb3: fall b4\n  s = add s, 1\nb4:\n  ret\n",
       {0, 1, 2, 3, 4}},
  };
  for (auto& row : rows) {
    Lir f = {};
    LirParseError err = {};
    ASSERT_TRUE(lirParse(&f, HOST_MODE, row.text, &err)) << err.line << ": " << err.message;
    ASSERT_TRUE(lirAnalyzeCfg(&f));
    lirChainLayout(&f);
    std::vector<int32_t> got(f.layout.data(), f.layout.data() + f.layout.size());
    EXPECT_EQ(got, row.layout) << row.text;
    lirRelease(&f);
  }
}

// In 32-bit code a loop with more live values than registers gives the
// variables it uses registers of their own (a split, copied in before the
// loop and back after it), and a compare's value that the next instruction
// reads is handed over in the accumulator instead of a slot. Both
// compute what the interpreter does, every variable the loop sets included
// (the e2e case opt_split_stops stops such a loop).
TEST_F(Tier, LoopsShortOfRegistersSplitTheirVariables) {
  const char* src =
      "int tm[16]; for (tj = 0; tj < 16; tj++) { tm[tj] = tj * 3; } ts = 0; tt = 1; tu = 2; tx = 0;"
      " for (ti = 0; ti < 20; ti++) { tv = tm[ti & 15]; tw = tm[(ti + 1) & 15];"
      " to = (ti & 3) * 4; ta = tm[to]; tb = tm[to + 1]; tc = tm[to + 2]; td = tm[to + 3];"
      " ts = ts + ta * tb - tc + td + tv * tw + tt; tt = tt + tu; tu = tu ^ ts;"
      " tx = (tv < tw) + (ta >= tb) * 2 + tx; }"
      " print ts; print tt; print tu; print tv; print tw; print to; print ta; print tb; print tc;"
      " print td; print tx;";
  codemode = 1;
  ASSERT_EQ(compileSource(src), 0);
  Lir f = {};
  ASSERT_TRUE(lirOptimize(&f, 1));
  lirAllocate(&f);
  int inRegisters = 0, accumulator = 0;
  for (int k = 0; k < f.splits.size(); k++) {
    const LirSplit& s = f.splits[k];
    const char* name = tokenText[f.vregs[s.var].token];
    if (f.loc[s.copy].reg >= 0 &&
        (!strcmp(name, "ts") || !strcmp(name, "ti") || !strcmp(name, "tt")))
      inRegisters++;
  }
  for (int v = 0; v < f.vregs.size(); v++) accumulator += f.loc[v].reg == RAX;
  EXPECT_GT(f.splits.size(), 0);
  EXPECT_GE(inRegisters, 2) << "the loop's counter and sums get registers inside it";
  EXPECT_GT(accumulator, 0);
  lirRelease(&f);
  if (!HOST64) {
    EXPECT_EQ(run(src, 1, 2), run(src, 0, 1));
  }
}

// A split's copy is its variable's home inside the loop, and a copy in its
// variable's slot has no moves at the loop's edges: it is never handed over
// in the scratch register or the accumulator, which hold values only
// between two instructions, even where the next instruction alone reads it.
TEST_F(Tier, SplitCopiesKeepTheirHomes) {
  const char* src =
      "print ta; int tm[8] = {32, 7, 100, 7, 2, 7, 13, 64};"
      " for (tb = 5; tb > 0; tb = tb - 1) { for (tc = 0; tc < 2; tc++) {"
      " td = (tm[7] && (te = tm[tf % 2])); tf = tm[tf & 7]; } } print te;";
  codemode = 1;
  ASSERT_EQ(compileSource(src), 0);
  Lir f = {};
  ASSERT_TRUE(lirOptimize(&f, 1));
  lirAllocate(&f);
  EXPECT_GT(f.splits.size(), 0);
  for (int k = 0; k < f.splits.size(); k++) {
    int reg = f.loc[f.splits[k].copy].reg;
    EXPECT_TRUE(reg != RAX && reg != lirScratch2(&f)) << tokenText[f.vregs[f.splits[k].var].token];
  }
  lirRelease(&f);
  if (!HOST64) {
    EXPECT_EQ(run(src, 1, 2), run(src, 0, 1));
  }
}

// Variables keep their values from one run to the next, and a run-time
// error is reported as in the default tier.
TEST_F(Tier, ValuesAcrossRunsAndRunTimeErrors) {
  tokenValue[internToken("tk", 2)] = 40;
  EXPECT_EQ(run("tk = tk + 1; print tk;", HOST_MODE, 2), "41\n");
  EXPECT_EQ(run("tk = tk + 1; print tk;", HOST_MODE, 2), "42\n");
  EXPECT_EQ(run("tz = 0; print tk / tz;", HOST_MODE, 2),
            "runtime error : division by zero or overflow\n");
}

// The variables the end of the program stores back are those that some
// reachable instruction still writes: a write that folding made
// unreachable (tsk > 5 never holds) does not count in the analysis after
// it, so that tsx's cell is not written with the value it already holds.
TEST_F(Tier, OnlyVariablesStillWrittenAreStoredBack) {
  const char* src =
      "tsk = 3; tss = 0; for (tsi = 0; tsi < 10; tsi++) { tss = tss + tsk; }"
      " if (tsk > 5) { tsx = 1; } print tss + tsx;";
  for (int mode = 1; mode <= 3; mode++) {
    SCOPED_TRACE(mode);
    codemode = mode;
    ASSERT_EQ(compileSource(src), 0);
    Lir f = {};
    ASSERT_TRUE(lirOptimize(&f, mode));
    for (const char* name : {"tsk", "tss", "tsi", "tsx"}) {
      int32_t v = f.varOfToken[(int)internToken(name, (int)strlen(name))];
      ASSERT_NE(v, NO_OPND) << name;
      EXPECT_EQ(f.written[v] != 0, strcmp(name, "tsx") != 0) << name;
    }
    lirRelease(&f);
  }
  EXPECT_EQ(run(src, HOST_MODE, 2), run(src, 0, 1));
}

// Each function's frame in every mode: a leaf's locals live in registers
// (no slot; in 64-bit code no saved register and no frame at all), and a
// function that calls keeps rsp 16-byte aligned in its body and what lives
// across its call out of the registers the call may overwrite.
TEST_F(Tier, FunctionFrames) {
  const char* src =
      "int tleaf(int a, int b) { int t = a * b; return t - a; }"
      "int trec(int n) { if (n < 1) return 0; int a = n * 3; return trec(n - 1) + a; }"
      "print tleaf(3, 4); print trec(5);";
  Word leafIndex = -1, recIndex = -1;
  for (int mode = 1; mode <= 3; mode++) {
    SCOPED_TRACE(mode);
    codemode = mode;
    functionStoreReset();  // no definitions kept from other tests
    ASSERT_EQ(compileSource(src), 0);
    for (int k = 0; k < functionCount(); k++) {
      const char* name = tokenText[functionFrame(k)->locals[0]];
      if (strncmp(name, "tleaf.", 6) == 0) leafIndex = k;
      if (strncmp(name, "trec.", 5) == 0) recIndex = k;
    }
    ASSERT_GE(leafIndex, 0);
    ASSERT_GE(recIndex, 0);
    Lir f = {};
    ASSERT_TRUE(lirOptimize(&f, mode));
    lirPlaceFunctions(&f);
    lirAllocate(&f);
    lirFunctionFrames(&f);
    const LirFrame& leaf = f.frames[(int)leafIndex];
    EXPECT_EQ(leaf.slots, 0);
    if (mode != 1) {
      EXPECT_EQ(leaf.saved, 0u);
      EXPECT_EQ(leaf.bytes, 0);
    }
    const LirFrame& rec = f.frames[(int)recIndex];
    Word w = mode == 1 ? 4 : 8;
    EXPECT_EQ((rec.bytes + w * (1 + __builtin_popcount(rec.saved))) % 16, 0)
        << "bytes " << rec.bytes << ", saved " << rec.saved;
    Word a = internToken("trec.a", 6);
    int32_t v = f.varOfToken[(int)a];
    ASSERT_NE(v, NO_OPND);
    bool lost = f.loc[v].reg >= 0 && (x864Mode(mode).callerSaved >> f.loc[v].reg & 1);
    EXPECT_FALSE(lost) << "a value across the call in a register the call overwrites";
    lirRelease(&f);
  }
  EXPECT_EQ(run(src, HOST_MODE, 2), run(src, 0, 1));
}

}  // namespace
