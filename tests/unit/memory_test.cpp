// Size classes, the class index and its cache, refills, block reuse and
// growable buffers. Refill tests use a class record of their own so that the
// shared free lists of other tests do not matter.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "../../memory/memory.h"

namespace {

class Memory : public ::testing::Test {
 protected:
  void SetUp() override { aMallocInit(); }
};

// Counts system allocations made through the allocator's seam.
int systemCalls;
size_t lastSystemBytes;
void* countingMalloc(size_t bytes) {
  systemCalls++;
  lastSystemBytes = bytes;
  return malloc(bytes);
}

struct SeamGuard {
  SeamGuard() {
    systemCalls = 0;
    aSystemMalloc = countingMalloc;
  }
  ~SeamGuard() { aSystemMalloc = malloc; }
};

TEST_F(Memory, ClassSizeTable) {
  // clang-format off
  const Word expect[][2] = {{0, 8},     {7, 64},     {8, 80},     {11, 128},
                            {12, 160},  {15, 256},   {19, 512},   {23, 1024},
                            {27, 2048}, {103, (Word)1 << 30}};
  // clang-format on
  for (auto& e : expect) EXPECT_EQ(classSize[e[0]], e[1]) << "entry " << e[0];
  for (int i = 1; i < A_MALLOC_CLASSES; i++) EXPECT_LT(classSize[i - 1], classSize[i]);
}

TEST_F(Memory, DefaultRefillCounts) {
  // clang-format off
  const Word expect[][2] = {{8, 256},     {24, 256},     {32, 128},   {112, 128},
                            {128, 64},    {448, 64},     {512, 32},   {1792, 32},
                            {2048, 16},   {7168, 16},    {8192, 8},   {28672, 8},
                            {32768, 4},   {114688, 4},   {131072, 2}, {458752, 2},
                            {524288, 1},  {(Word)1 << 30, 1}};
  // clang-format on
  for (auto& e : expect) {
    AMallocFast0 c = {nullptr, 0, 0};
    AMallocFast0_init(&c, e[0], 0);
    EXPECT_EQ(c.count, e[1]) << "size " << e[0];
    EXPECT_EQ(c.unit, e[0]);
  }
  AMallocFast0 c = {nullptr, 0, 0};
  AMallocFast0_init(&c, 13, 5);
  EXPECT_EQ(c.unit, 16);
  EXPECT_EQ(c.count, 5);
}

TEST_F(Memory, IndexMatchesSmallestFittingClass) {
  // clang-format off
  const Word cases[][2] = {{0, 0},   {-5, 0},   {1, 0},    {8, 0},     {9, 1},
                           {16, 1},  {17, 2},   {24, 2},   {25, 3},    {32, 3},
                           {33, 4},  {64, 7},   {65, 8},   {128, 11},  {129, 12},
                           {(Word)1 << 30, 103}};
  // clang-format on
  for (auto& c : cases) EXPECT_EQ(aMallocIndex(c[0]), c[1]) << "size " << c[0];
  // The closed form agrees with a search over the whole table.
  for (Word s = 1; s <= ((Word)1 << 30); s = s < 100000 ? s + 1 : s + s / 2 + 1) {
    int want = 0;
    while (classSize[want] < s) want++;
    ASSERT_EQ(aMallocIndex(s), want) << "size " << s;
  }
}

TEST_F(Memory, IndexCacheSwapsPairs) {
  aMallocIndex(5000);
  aMallocIndex(5000);  // hit on B: 5000 is now pair A
  ASSERT_EQ(aMallocCacheA.size, 5000);
  EXPECT_EQ(aMallocIndex(100), 10);  // miss: stored as B
  EXPECT_EQ(aMallocCacheB.size, 100);
  EXPECT_EQ(aMallocIndex(200), 14);  // miss: replaces B
  EXPECT_EQ(aMallocCacheB.size, 200);
  EXPECT_EQ(aMallocCacheA.size, 5000);
  EXPECT_EQ(aMallocIndex(200), 14);  // hit on B: swapped into A
  EXPECT_EQ(aMallocCacheA.size, 200);
  EXPECT_EQ(aMallocCacheB.size, 5000);
  EXPECT_EQ(aMallocIndex(100), 10);  // a miss again: replaces B
  EXPECT_EQ(aMallocCacheA.size, 200);
  EXPECT_EQ(aMallocCacheB.size, 100);
  EXPECT_EQ(aMallocIndex(20), 2);  // small sizes leave the cache alone
  EXPECT_EQ(aMallocCacheB.size, 100);
}

TEST_F(Memory, TooLargeSizeIsFatal) {
  EXPECT_EXIT(aMallocIndex(((Word)1 << 30) + 1), ::testing::ExitedWithCode(1),
              "aMalloc: too large size");
}

TEST_F(Memory, RefillCarvesOneChunkInAddressOrder) {
  SeamGuard seam;
  AMallocFast0 c = {nullptr, 0, 0};
  AMallocFast0_init(&c, 8, 0);
  char* first = (char*)AMallocFast0_alloc(&c);
  EXPECT_EQ(systemCalls, 1);
  EXPECT_EQ(lastSystemBytes, 2048u);
  for (int i = 1; i < 256; i++) ASSERT_EQ((char*)AMallocFast0_alloc(&c), first + 8 * i);
  EXPECT_EQ(systemCalls, 1);
  void* second = AMallocFast0_alloc(&c);
  EXPECT_EQ(systemCalls, 2);
  free(first);  // chunks of a class of the test's own
  free(second);
}

TEST_F(Memory, FirstSmallAllocationsShareOneChunk) {
  SeamGuard seam;
  void* saved = sizeClasses[0].head;  // start class 0 afresh
  sizeClasses[0].head = nullptr;
  char* first = (char*)aMalloc(8);
  EXPECT_EQ(systemCalls, 1);
  EXPECT_EQ(lastSystemBytes, 2048u);
  for (int i = 1; i < 256; i++) ASSERT_EQ((char*)aMalloc(1 + i % 8), first + 8 * i);
  EXPECT_EQ(systemCalls, 1);
  sizeClasses[0].head = saved;  // every block of the chunk is handed out
  free(first);
}

TEST_F(Memory, FreedBlockIsReusedFirst) {
  void* a = aMalloc(40);
  void* b = aMalloc(40);
  aFree(a, 40);
  aFree(b, 33);  // any size of the same class
  EXPECT_EQ(aMalloc(35), b);
  EXPECT_EQ(aMalloc(40), a);
  aFree(nullptr, 40);  // ignored
}

TEST_F(Memory, GrowBufGrowth) {
  struct Case {
    Word cap, needed, newCap;
    bool moves;
  };
  // clang-format off
  const Case cases[] = {{2048, 2049, 4096, true}, {2048, 9000, 16384, true},
                        {4, 5, 8, false},         {100, 50, 100, false}};
  // clang-format on
  for (const Case& c : cases) {
    GrowBuf g;
    GrowBuf_init(&g, c.cap);
    memset(g.data, 'x', (size_t)c.cap);
    char* old = g.data;
    GrowBuf_reserve(&g, c.needed);
    EXPECT_EQ(g.cap, c.newCap) << c.cap << " -> " << c.needed;
    EXPECT_EQ(g.data != old, c.moves) << c.cap << " -> " << c.needed;
    std::vector<char> want((size_t)c.cap, 'x');
    EXPECT_EQ(memcmp(g.data, want.data(), want.size()), 0);
    GrowBuf_free(&g);
  }
}

TEST_F(Memory, GrowBufInitFreeAndReuse) {
  GrowBuf* g = GrowBuf_init(nullptr, 0);
  EXPECT_EQ(g->cap, 8);  // non-positive capacity: smallest class
  EXPECT_EQ(g->len, 0);
  GrowBuf_reserve(g, 20);
  EXPECT_EQ(g->cap, 32);
  g->len = 5;
  GrowBuf_free(g);
  GrowBuf_free(g);  // twice is harmless
  EXPECT_EQ(g->data, nullptr);
  EXPECT_EQ(g->cap, 0);
  EXPECT_EQ(g->len, 5);
  GrowBuf_reserve(g, 100);  // released: ignored
  EXPECT_EQ(g->data, nullptr);
  GrowBuf_init(g, 16);
  EXPECT_NE(g->data, nullptr);
  GrowBuf_free(g);
}

TEST_F(Memory, FatalPrintsAndExitsWithOne) {
  EXPECT_EXIT(aFatal("f: internal error #%d", 7), ::testing::ExitedWithCode(1),
              "f: internal error #7\n");
}

void noteFatal() { fputs("hook\n", stderr); }

// The layer above learns of a fatal error after its message, before the end.
TEST_F(Memory, FatalRunsItsHookBeforeTheExit) {
  EXPECT_EXIT(
      {
        aFatalHook = noteFatal;
        aFatal("f: internal error #%d", 8);
      },
      ::testing::ExitedWithCode(1), "f: internal error #8\nhook\n");
}

}  // namespace
