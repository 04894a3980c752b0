// Console, math, random and array built-ins and the built-in table: the
// values each gives, the word-width rules of print, and the array size word
// that keeps copyWords inside its array.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>

#include "../../runtime/runtime.h"

namespace {

// Calls the runtime's built-ins directly through their common signature of six words and compares
// results, printed text and global state with fixed numbers. Arguments a test leaves out are
// passed as 0, and what a built-in prints is read from captured stdout. randomState and runFailed
// belong to the whole process, so the tests that touch them put them back for the tests that
// follow.
Word call(BuiltinFn f, Word a = 0, Word b = 0, Word c = 0) { return f(a, b, c, 0, 0, 0); }

TEST(Builtins, XorShiftFromOne) {
  uint32_t saved = randomState;
  randomState = 1;
  EXPECT_EQ(call(aXorShift32), 270369);
  EXPECT_EQ(randomState, 270369u);
  randomState = 0x80000000u;  // the full 32 bits come back, zero-extended in runner64
  Word r = call(aXorShift32);
  EXPECT_EQ((uint32_t)r, randomState);
  // In a 64-bit word a state with its top bit set would come back negative if it were widened with
  // sign.
  if (sizeof(Word) == 8) {
    EXPECT_GE(r, 0);
  }
  randomState = saved;
}

TEST(Builtins, FixedPointSineAndCosine) {
  // clang-format off
  struct Case {
    Word angle, sine;
  } sines[] = {{0, 0},     {8192, 46340},   {16384, 65536}, {32768, 0},
               {49152, -65536}, {65536, 0}, {-16384, -65536}};
  // clang-format on
  for (const Case& c : sines) EXPECT_EQ(call(ff16sin, c.angle), c.sine) << c.angle;
  // The sine field holds the expected cosine here; angle 1 gives just under 65536, cut to 65535.
  Case cosines[] = {{0, 65536}, {16384, 0}, {32768, -65536}, {1, 65535}};
  for (const Case& c : cosines) EXPECT_EQ(call(ff16cos, c.angle), c.sine) << c.angle;
}

// Red is shifted by 16 bits and green by 8: 255 * 65536 + 128 * 256 = 16744448. Blue 256 runs over
// into green and equals green 1.
TEST(Builtins, Rgb8PacksUnmasked) {
  EXPECT_EQ(call(aRgb8, 255, 128, 0), 16744448);
  EXPECT_EQ(call(aRgb8, 0, 0, 256), 256);
  EXPECT_EQ(call(aRgb8, 0, 1, 0), 256);
  EXPECT_EQ(call(aRgb8, 1, 2, 3), 0x010203);
  EXPECT_EQ(call(aRgb8, 0x8000, 0, 0), (Word)(int32_t)0x80000000u);  // widened with sign
}

std::string printed(BuiltinFn f, Word v) {
  testing::internal::CaptureStdout();
  call(f, v);
  fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

// 65536 * 32768 is 2^31, which fits a 64-bit word but wraps to the lowest value of a 32-bit one.
TEST(Builtins, PrintShowsTheWholeWord) {
  Word computed = (Word)((uintptr_t)65536 * 32768u);
  EXPECT_EQ(printed(print, computed), sizeof(Word) == 8 ? "2147483648\n" : "-2147483648\n");
  EXPECT_EQ(printed(print, -7), "-7\n");
  if (sizeof(Word) == 8) {
    EXPECT_EQ(printed(print, (Word)((uint64_t)1 << 32)), "4294967296\n");
    EXPECT_EQ(printed(print, (Word)INT64_MIN), "-9223372036854775808\n");
  }
  EXPECT_EQ(printed(prints, (Word) "text"), "text\n");
}

TEST(Builtins, ArraysCarryTheirSize) {
  Word* a = (Word*)call(allocArray, 3);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a[-1], 3);
  // The OR is 0 only when all three elements start at zero.
  EXPECT_EQ(a[0] | a[1] | a[2], 0);
  Word* empty = (Word*)call(allocArray, 0);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty[-1], 0);
  // copyWords stops at the size word in front of its destination.
  Word src[5] = {1, 2, 3, 4, 5};
  // fake[0] plays the size word: with 2 there, a request for 5 words copies 2 and leaves the 9 in
  // fake[3] alone.
  Word fake[6] = {2, 0, 0, 9, 9, 9};
  call(copyWords, (Word)(fake + 1), (Word)src, 5);
  EXPECT_EQ(fake[1], 1);
  EXPECT_EQ(fake[2], 2);
  EXPECT_EQ(fake[3], 9);
  call(copyWords, (Word)a, (Word)src, 2);
  EXPECT_EQ(a[0] + a[1] + a[2], 3);
  // Arrays are never released: the runtime keeps every block until the end.
}

void allocNegative(void*) { call(allocArray, -1); }

TEST(Builtins, NegativeArraySizeIsARunTimeError) {
  testing::internal::CaptureStdout();
  int failed = aRunGuarded(allocNegative, nullptr);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(failed, 1);
  EXPECT_EQ(out, "runtime error : allocArray: negative array size -1\n");
  // Clears the global failure flag so that this error does not carry over into later tests.
  runFailed = 0;
}

TEST(Builtins, TableFindsEitherEntry) {
  ASSERT_GE(builtinCount, 19);
  for (int i = 0; i < builtinCount; i++) {
    const Builtin& b = builtinTable[i];
    EXPECT_EQ(builtinByEntry((Word)b.entry), &b) << b.name;
    EXPECT_EQ(builtinByEntry(b.msEntry), &b) << b.name;
    if (sizeof(Word) == 4) {
      EXPECT_EQ(b.msEntry, (Word)b.entry);
    }
  }
  EXPECT_EQ(builtinByEntry(0), nullptr);
  const Builtin* rgb = builtinByEntry((Word)&aRgb8);
  ASSERT_NE(rgb, nullptr);
  EXPECT_STREQ(rgb->name, "aRgb8");
  EXPECT_EQ(rgb->argc, 3);
  EXPECT_TRUE(rgb->pure);
  EXPECT_FALSE(builtinByEntry((Word)&print)->pure);
#if defined(__x86_64__)
  // The Microsoft twin forwards every argument.
  typedef __attribute__((ms_abi)) Word (*MsFn)(Word, Word, Word, Word, Word, Word);
  EXPECT_EQ(((MsFn)rgb->msEntry)(255, 128, 0, 0, 0, 0), 16744448);
#endif
}

TEST(Builtins, ClockCountsMilliseconds) {
  int32_t a = aClockMs();
  int32_t b = aClockMs();
  EXPECT_GE(a, 0);
  EXPECT_GE(b, a);
}

}  // namespace
