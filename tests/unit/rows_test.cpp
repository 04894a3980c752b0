// Arrays of rows made by aRowsArray and aFrameRows: every level is an array
// of its own (its count word in front, zeroed), the rows are distinct, a
// call's rows go with its other local arrays, and sizes that no memory
// could hold stop the run at once with the allocator's message rather than
// after a walk of allocations.
#include <gtest/gtest.h>

#include <stdint.h>

#include <string>

#include "../../runtime/runtime.h"

namespace {

Word rows(Word count, Word d0, Word d1, Word d2 = 0) { return aRowsArray(count, d0, d1, d2, 0, 0); }

TEST(Rows, EveryLevelIsAZeroedArrayWithItsCount) {
  Word* a = (Word*)rows(3, 3, 2, 4);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a[-1], 3);
  for (int i = 0; i < 3; i++) {
    Word* row = (Word*)a[i];
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row[-1], 2);
    for (int j = 0; j < 2; j++) {
      Word* inner = (Word*)row[j];
      EXPECT_EQ(inner[-1], 4);
      for (int k = 0; k < 4; k++) EXPECT_EQ(inner[k], 0);
      inner[3] = i * 10 + j;  // no two rows share words
    }
  }
  EXPECT_EQ(((Word*)((Word*)a[2])[1])[3], 21);
  EXPECT_EQ(((Word*)((Word*)a[0])[0])[3], 0);
}

TEST(Rows, EmptySizesMakeEmptyArrays) {
  Word* a = (Word*)rows(2, 0, 5);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a[-1], 0);
  Word* b = (Word*)rows(2, 4, 0);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(((Word*)b[3])[-1], 0);
}

TEST(Rows, FrameRowsGoWithTheCall) {
  Word* a = (Word*)aFrameRows(2, 2, 3, 0, 0, 7);
  ASSERT_NE(a, nullptr);
  ((Word*)a[1])[2] = 5;
  aFrameRelease(7, 0, 0, 0, 0,
                0);  // frees the array and both rows (the sanitizer build sees leaks)
}

struct Sizes {
  Word count, d0, d1, d2;
};

void makeRows(void* arg) {
  const Sizes* s = (const Sizes*)arg;
  rows(s->count, s->d0, s->d1, s->d2);
}

TEST(Rows, BadSizesAreTheAllocatorsErrors) {
  const Word big = (Word)(SIZE_MAX / sizeof(Word) / 4);
  struct Case {
    Sizes sizes;
    const char* message;
  } cases[] = {
      {{2, 3, -2, 0}, "runtime error : allocArray: negative array size -2\n"},
      {{2, 0, -1, 0}, "runtime error : allocArray: negative array size -1\n"},
      {{3, big, big, 2}, nullptr},  // out of memory, before any row is made
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStdout();
    int failed = aRunGuarded(makeRows, (void*)&c.sizes);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(failed, 1);
    if (c.message)
      EXPECT_EQ(out, c.message);
    else
      EXPECT_EQ(out.rfind("runtime error : allocArray: out of memory for ", 0), 0u) << out;
    runFailed = 0;
  }
}

TEST(Rows, RunStatusKeepsTheLowEightBits) {
  struct Case {
    Word value;
    int status;
  } cases[] = {{0, 0}, {1, 1}, {-1, 255}, {256, 0}, {259, 3}, {-256, 0}};
  for (const Case& c : cases) {
    aRunStatus(c.value, 0, 0, 0, 0, 0);
    EXPECT_EQ(runReturnStatus, c.status) << c.value;
  }
  runReturnStatus = 0;
}

}  // namespace
