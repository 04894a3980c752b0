// Threaded-code translation and the interpreter loop, driven by hand-built
// intermediate code over a small VarInfo table of its own, and the guarded
// run's error paths (interpreter check, hardware division fault inside
// generated-looking machine code, memory fault).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>

#include <string>
#include <vector>

#include "ir_builder.h"
#include "../../interp/interp.h"
#include "../../pipeline/pipeline.h"
#include "../../runtime/runtime.h"

namespace {

// Checks the translation of intermediate code into threaded code and then the result of executing
// it. A test puts operand values into cells, appends records whose operands are token numbers, and
// calls run, which closes the code, translates it and executes it. Results are read back from
// cells, and count shows which instructions the translation chose, so fused and plain forms can be
// told apart. Some tests also rely on process-wide state such as scratchCell, callResult and
// runFailed, which they set before the run that reads it.
const int VARS = 64;
// Tokens of the fixture: variables 50.. hold cells[token]; constants are
// made on demand from 4 up.
struct Program : IrBuilder {
  VarInfo vars[VARS];
  // The rows of vars hold addresses into this array, so a Program must stay where it was
  // constructed; a copy would still point at the cells of the original.
  Word cells[VARS];
  // Constants may take rows 4 to 45 only, because the variable rows begin at 46.
  int nextConst = 4;
  // The null data pointer tells the destructor that nothing was built, as when build runs only in
  // the child process of a death test.
  GrowBuf tc = {0, 0, nullptr};

  Program() {
    aMallocInit();
    memset(vars, 0, sizeof vars);
    memset(cells, 0, sizeof cells);
    for (int t = 46; t < VARS; t++) vars[t] = VarInfo{0, 0, 0, DESC_MEM, (Word)&cells[t], 0, 0, 0};
    ctl(SUB_ENT, 0);
  }
  ~Program() {
    if (tc.data) GrowBuf_free(&tc);
  }
  // Stores the value in the row itself, where a variable's row stores an address. Every call uses
  // up a new row, even for a value already made.
  Word k(Word value) {
    vars[nextConst] = VarInfo{0, 0, 0, DESC_CONST, value, 0, 0, 0};
    return nextConst++;
  }
  // Call it once per Program: it appends the closing SUB_RET to ir itself, so a second call would
  // translate code with two of them.
  TcRecord* build() {
    ctl(SUB_RET, 0);
    buildThreadedCode(&tc, ir.data(), ir.data() + ir.size(), vars);
    return (TcRecord*)tc.data;
  }
  int records() const { return (int)(tc.len / (Word)sizeof(TcRecord)); }
  // Looks at every record, extension records included, which is why TcCallExt can be counted too.
  int count(Word tcop) const {
    int n = 0;
    for (int i = 0; i < records(); i++) n += ((TcRecord*)tc.data)[i].op == tcop;
    return n;
  }
  void run() { runThreaded(build()); }
};

const Word A = 50, B = 51, D = 52, I = 53, S = 54, L1 = 60, L2 = 61;
const bool W64 = sizeof(Word) == 8;
const Word WMIN = INTPTR_MIN, WMAX = INTPTR_MAX;

TEST(Interp, EmptyProgramIsOneEnd) {
  Program p;
  p.ctl(SUB_DEFLB, L1);
  p.run();
  ASSERT_EQ(p.records(), 1);
  EXPECT_EQ(((TcRecord*)p.tc.data)->op, TcEnd);
}

struct ArithCase {
  Word op, a, b, expect64, expect32;
};

TEST(Interp, ArithmeticAtTheWordWidth) {
  // Shift counts wrap at the word size: 1024 >> 65 shifts by 1 in both widths and gives 512, while
  // 1024 >> 33 gives 0 in 64 bits but shifts by 1 in 32 bits. Division truncates toward zero, so
  // -7 / 2 is -3 with remainder -1.
  const ArithCase cases[] = {
      {OP_ADD, WMAX, 1, WMIN, WMIN},
      {OP_SUB, WMIN, 1, WMAX, WMAX},
      {OP_MUL, (Word)1 << (W64 ? 62 : 30), 4, 0, 0},
      {OP_MUL, -3, 7, -21, -21},
      {OP_DIV, -7, 2, -3, -3},
      {OP_MOD, -7, 2, -1, -1},
      {OP_MOD, 7, -2, 1, 1},
      {OP_AND, -1, 0xf0, 0xf0, 0xf0},
      {OP_SHR, -8, 1, -4, -4},
      {OP_SHR, 1024, 65, 512, 512},
      {OP_SHR, 1024, 33, 0, 512},
      {OP_SHR, -1, 63, -1, -1},
      {OP_CMPEQ, 3, 3, 1, 1},
      {OP_CMPNE, 3, 3, 0, 0},
      {OP_CMPLT, -1, 0, 1, 1},
      {OP_CMPGE, -1, 0, 0, 0},
      {OP_CMPLE, 5, 5, 1, 1},
      {OP_CMPGT, WMIN, WMAX, 0, 0},
  };
  for (const ArithCase& c : cases) {
    Program p;
    p.cells[A] = c.a;
    p.cells[B] = c.b;
    // No case expects 77, so a result that was never stored shows up, even where 0 is expected.
    p.cells[D] = 77;
    // A comparison names no destination; the OP_SETCC after it turns the outcome into 0 or 1 in D.
    if (isCompare(c.op)) {
      p.op(c.op, 0, A, B);
      p.op(OP_SETCC, D, 0);
    } else {
      p.op(c.op, D, A, B);
    }
    p.run();
    EXPECT_EQ(p.cells[D], W64 ? c.expect64 : c.expect32)
        << "op " << c.op << " " << c.a << ", " << c.b;
  }
}

TEST(Interp, NegAndM64ShrWrapAroundTheWordSize) {
  // clang-format off
  struct { Word a, b, s, expect64, expect32; } cases[] = {
      {65536, 65536, 16, 65536, 65536},
      {-3, 1, 1, -2, -2},
      {0x40000000, 8, 32, 2, 2},  // 32-bit: the high half of the product counts
      {(Word)1 << (W64 ? 62 : 30), 8, 33, 0, 1},  // 64-bit: the product wraps first
  };
  // clang-format on
  for (auto& c : cases) {
    Program p;
    p.cells[A] = c.a;
    p.cells[B] = c.b;
    p.cells[S] = c.s;
    p.op(OP_M64SHR, D, A, B, S);
    p.op(OP_NEG, I, A);
    p.run();
    EXPECT_EQ(p.cells[D], W64 ? c.expect64 : c.expect32) << c.a << " * " << c.b << " >> " << c.s;
    // The expected value is computed unsigned, since negating the smallest word as a signed value
    // would overflow.
    EXPECT_EQ(p.cells[I], (Word)(0 - (uintptr_t)c.a));
  }
  Program p;
  p.cells[A] = WMIN;
  p.op(OP_NEG, D, A);
  p.run();
  EXPECT_EQ(p.cells[D], WMIN);
}

// s = sum of i for i in 0..9, closed by "i = i + 1; i < 10" or an unfusable
// variant; every form gives the same result.
void countedLoop(Program& p, bool fusable) {
  Word one = p.k(1), ten = p.k(10);
  p.op(OP_CPY, I, p.k(0));
  p.ctl(SUB_DEFLB, L1);
  p.op(OP_ADD, S, S, I);
  // Both forms add 1 to I, but only the one with the constant as second operand is expected to
  // fuse.
  if (fusable)
    p.op(OP_ADD, I, I, one);
  else
    p.op(OP_ADD, I, one, I);
  // This record sits between increment and comparison, so the fused case also shows that the
  // translation looks past it.
  p.op(OP_VOID, 36, 0);
  p.op(OP_CMPLT, 0, I, ten);
  p.ctl(SUB_JCC, L1);
}

TEST(Interp, CountedLoopFusesIntoIncJmpLt) {
  Program fused;
  countedLoop(fused, true);
  fused.run();
  EXPECT_EQ(fused.count(TcIncJmpLt), 1);
  // The one remaining add is S + I; increment, comparison and jump have become a single
  // instruction.
  EXPECT_EQ(fused.count(TcAdd), 1);
  EXPECT_EQ(fused.count(TcJmpLt), 0);
  EXPECT_EQ(fused.cells[S], 45);
  EXPECT_EQ(fused.cells[I], 10);

  Program plain;
  countedLoop(plain, false);
  plain.run();
  EXPECT_EQ(plain.count(TcIncJmpLt), 0);
  EXPECT_EQ(plain.count(TcJmpLt), 1);
  EXPECT_EQ(plain.cells[S], 45);
  EXPECT_EQ(plain.cells[I], 10);
}

TEST(Interp, LoopWithVariableLimitIsNotFused) {
  Program p;
  // The limit is a memory cell, not a constant. It stays 10 throughout, yet the loop must keep its
  // separate comparison.
  p.cells[B] = 10;
  p.op(OP_CPY, I, p.k(0));
  p.ctl(SUB_DEFLB, L1);
  p.op(OP_ADD, I, I, p.k(1));
  p.op(OP_CMPLT, 0, I, B);
  p.ctl(SUB_JCC, L1);
  p.run();
  EXPECT_EQ(p.count(TcIncJmpLt), 0);
  EXPECT_EQ(p.cells[I], 10);
}

// The same loops compiled from source: the counted form fuses after the
// optimizer has turned "i < 10" and its test against 0 into one CmpLt.
struct LoopCase {
  const char* source;
  int incJmpLt, jmpLt;
};

TEST(Interp, CompiledCountedLoopFusesAndMatchesTheUnfusedForms) {
  aMallocInit();
  // The token table is shared by the whole process, so it is filled only if nothing has done so
  // yet.
  if (tokenCount == 0) tokenize(FIXED_TOKENS, tokenCodes, TOKEN_CODES_SIZE);
  // All three print 45 + 10 = 55. The last source assigns n inside the loop without changing its
  // value, so its limit is a variable and not a literal.
  const LoopCase cases[] = {
      {"s = 0; for (i = 0; i < 10; i++) { s = s + i; } print s + i;", 1, 0},
      {"s = 0; for (i = 0; i < 10; i = 1 + i) { s = s + i; } print s + i;", 0, 1},
      {"s = 0; n = 10; for (i = 0; i < n; i++) { s = s + i; n = n + 0 * s; } print s + i;", 0, 1},
  };
  int32_t savedMode = codemode, savedDump = codedump;
  codemode = 0;
  codedump = 0;
  for (const LoopCase& c : cases) {
    ASSERT_EQ(compileOptimized(c.source), 0) << c.source;
    GrowBuf tc;
    buildThreadedCode(&tc, irBegin(), irEnd(), varInfo());
    int counts[TC_OP_COUNT] = {};
    for (TcRecord* r = (TcRecord*)tc.data; r < (TcRecord*)(tc.data + tc.len); r++) counts[r->op]++;
    EXPECT_EQ(counts[TcIncJmpLt], c.incJmpLt) << c.source;
    EXPECT_EQ(counts[TcJmpLt], c.jmpLt) << c.source;
    testing::internal::CaptureStdout();
    runThreaded((TcRecord*)tc.data);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "55\n") << c.source;
    GrowBuf_free(&tc);
  }
  codemode = savedMode;
  codedump = savedDump;
}

Word seen[6];
Word callResult;
Word recordArgs(Word a, Word b, Word c, Word d, Word e, Word f) {
  Word v[6] = {a, b, c, d, e, f};
  memcpy(seen, v, sizeof v);
  return callResult;
}

TEST(Interp, CallsPassScratchForUnusedArguments) {
  scratchCell = 99;
  callResult = 5;
  Program p;
  p.cells[A] = 1;
  p.cells[B] = 2;
  p.call(recordArgs, 0, {A, B, p.k(3)});
  p.run();
  EXPECT_EQ(p.count(TcCall6), 1);
  EXPECT_EQ(p.count(TcCallExt), 1);
  const Word expect[6] = {1, 2, 3, 99, 99, 99};
  for (int i = 0; i < 6; i++) EXPECT_EQ(seen[i], expect[i]) << i;
  EXPECT_EQ(scratchCell, 5);  // no destination: the result lands in scratchCell

  // The first run left its result 5 in scratchCell; a new value shows that the cell is read afresh
  // for the missing arguments.
  scratchCell = 7;
  Program q;
  q.call(recordArgs, D, {});
  q.run();
  EXPECT_EQ(q.count(TcCall2), 1);
  EXPECT_EQ(seen[0], 7);
  EXPECT_EQ(seen[1], 7);
  EXPECT_EQ(q.cells[D], 5);
}

TEST(Interp, JmpRnzTestsTheLatestCallResult) {
  // With result 1 the jump skips the copy and D stays 0; with result 0 execution falls through and
  // D becomes 1.
  for (Word result : {0, 1}) {
    callResult = result;
    Program p;
    p.call(recordArgs, 0, {});
    p.op(OP_CMPRNZ, 0, 0);
    p.ctl(SUB_JCC, L1);
    p.op(OP_CPY, D, p.k(1));
    p.ctl(SUB_DEFLB, L1);
    p.run();
    EXPECT_EQ(p.count(TcJmpRnz), 1);
    EXPECT_EQ(p.cells[D], result ? 0 : 1);
  }
}

// The elapsed time depends on the machine, so only the shape of the line is
// checked: "time: ", a number with three decimals, "[sec]".
TEST(Interp, PrintTimeCallReportsTheRunsElapsedSeconds) {
  Program p;
  p.call(printTime, 0, {});
  // Moving the start 1.5 seconds into the past gives the printed time a known lower bound.
  runStartTicks = aClockMs() - 1500;
  testing::internal::CaptureStdout();
  p.run();
  std::string out = testing::internal::GetCapturedStdout();
  ASSERT_EQ(out.compare(0, 6, "time: "), 0) << out;
  char* end = nullptr;
  double seconds = strtod(out.c_str() + 6, &end);
  EXPECT_STREQ(end, "[sec]\n");
  // In "time: 1.500[sec]" the point is at index 7 and the number ends at 11, which is the point
  // plus three decimals.
  EXPECT_EQ(end - out.c_str(), (long)out.find('.') + 4) << out;
  EXPECT_GE(seconds, 1.5);
  EXPECT_LT(seconds, 60.0);
}

TEST(Interp, ArraysAndForwardJumps) {
  Word block[4] = {0, 0, 0, 0};
  Program p;
  p.cells[A] = (Word)block;
  p.cells[I] = 2;
  p.op(OP_ARYSET, 0, A, I, p.k(-9));
  // The label is defined only after this jump, so its target is not yet known when the jump is
  // reached. D staying 0 proves the copy was skipped.
  p.ctl(SUB_JMP, L2);
  p.op(OP_CPY, D, p.k(1));
  p.ctl(SUB_DEFLB, L2);
  p.op(OP_ARYGET, S, A, I);
  p.run();
  EXPECT_EQ(block[2], -9);
  EXPECT_EQ(p.cells[S], -9);
  EXPECT_EQ(p.cells[D], 0);
}

TEST(Interp, SevenArgumentCallIsAnInternalError) {
  Program p;
  p.call(recordArgs, 0, {A, A, A, A, A, A, A});
  EXPECT_EXIT(p.build(), testing::ExitedWithCode(1), "AEs_run_compile: internal error #2: i1=7");
}

TEST(Interp, UnplacedOpcodeIsAnInternalError) {
  // An extension record only carries data for the call before it, so reaching one as an
  // instruction must stop the process.
  TcRecord bad[2] = {{TcCallExt, 0, 0, 0, 0}, {TcEnd, 0, 0, 0, 0}};
  EXPECT_EXIT(runThreaded(bad), testing::ExitedWithCode(1), "internal error");
}

void runProgram(void* p) { ((Program*)p)->run(); }

TEST(Interp, DivisionByZeroIsARunTimeError) {
  // Divisor 0 is paired with 7, and -1 with the smallest word, whose quotient does not fit in a
  // word.
  for (Word b : {(Word)0, (Word)-1}) {
    Program p;
    p.cells[A] = b ? WMIN : 7;
    p.cells[B] = b;
    p.op(OP_MOD, D, A, B);
    p.op(OP_CPY, S, p.k(1));
    runFailed = 0;
    testing::internal::CaptureStdout();
    EXPECT_EQ(aRunGuarded(runProgram, &p), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "runtime error : division by zero or overflow\n");
    EXPECT_EQ(runFailed, 1);
    EXPECT_EQ(p.cells[S], 0);  // the run was abandoned at the fault
  }
  runFailed = 0;
}

// mov eax, 1; cdq; xor ecx, ecx; idiv ecx; ret -- the same bytes in both widths.
const uint8_t DIVIDE_BY_ZERO[] = {0xb8, 0x01, 0x00, 0x00, 0x00, 0x99, 0x31, 0xc9, 0xf7, 0xf9, 0xc3};

void callCode(void* code) { ((void (*)())code)(); }

TEST(Interp, DivisionFaultInMachineCodeIsCaughtEveryTime) {
  void* page = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(page, MAP_FAILED);
  memcpy(page, DIVIDE_BY_ZERO, sizeof DIVIDE_BY_ZERO);
  // The bytes are copied while the page is writable; only then does it become executable and
  // read-only.
  ASSERT_EQ(mprotect(page, 4096, PROT_READ | PROT_EXEC), 0);
  for (int round = 0; round < 2; round++) {  // the second catch needs the mask restored
    testing::internal::CaptureStdout();
    EXPECT_EQ(aRunGuarded(callCode, page), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "runtime error : division by zero or overflow\n");
  }
  munmap(page, 4096);
  runFailed = 0;
}

// The volatile access keeps the compiler from dropping the store.
void writeThroughNull(void*) { *(volatile Word*)nullptr = 1; }

// Recurses until the stack is exhausted (noDepth is never reached); the
// fault is caught on the alternate signal stack.
volatile int noDepth = -1;
// The volatile noDepth hides that the recursion has no end, and reading frame after the call keeps
// it from becoming a loop, so every level really uses more than 1 KB of stack.
int recurseForever(int depth) {
  if (depth == noDepth) return 0;
  volatile char frame[1024];
  frame[0] = (char)depth;
  return recurseForever(depth + 1) + frame[0];
}
void overflowStack(void*) { recurseForever(0); }

// Unlike a division fault, which makes aRunGuarded return 1, a memory fault ends the process, so
// both cases run in a child.
TEST(Interp, MemoryFaultEndsTheProcessWithStatusOne) {
  EXPECT_EXIT(aRunGuarded(writeThroughNull, nullptr), testing::ExitedWithCode(1), "");
  EXPECT_EXIT(aRunGuarded(overflowStack, nullptr), testing::ExitedWithCode(1), "");
}

}  // namespace
