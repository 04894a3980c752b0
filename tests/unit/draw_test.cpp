// Drawing rules, the font, the key queue and the window bookkeeping, all on
// pictures in memory: no window system is involved. Each drawing test gets a
// record of its own as the current window; its picture sits inside a larger
// buffer whose margins hold a sentinel, so a write outside the picture shows.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "../../runtime/window.h"

namespace {

// Differs from the zero the picture is cleared to and from the colours the tests draw, so a margin
// cell that no longer holds it has been written to.
const uint32_t SENTINEL = 0xDEADBEEF;
const uint32_t FG = 0x00FF8000, BG = 0x00102030;
// Counted in pixels, not bytes. A stray write that lands farther out than this leaves the buffer
// altogether and marginsIntact cannot see it.
const int MARGIN = 4096;

struct Picture {
  AWindow* w;
  uint32_t* ownPixels;          // the record's picture, replaced by store's
  std::vector<uint32_t> store;  // MARGIN sentinels, the picture, MARGIN sentinels

  Picture(int32_t width, int32_t height) : store((size_t)width * height + 2 * MARGIN, SENTINEL) {
    aMallocInit();
    w = windowNewRecord(width, height, "test");
    ownPixels = w->pixels;
    w->pixels = store.data() + MARGIN;
    memset(w->pixels, 0, (size_t)width * height * 4);
    currentWindow = w;
  }
  // The record goes back to the allocator, its own picture to the system.
  ~Picture() {
    currentWindow = nullptr;
    free(ownPixels);
    w->~AWindow();
    aFree(w, sizeof(AWindow));
  }
  uint32_t at(int x, int y) const { return w->pixels[y * w->width + x]; }
  bool marginsIntact() const {
    size_t n = store.size();
    for (size_t i = 0; i < MARGIN; i++)
      if (store[i] != SENTINEL || store[n - 1 - i] != SENTINEL) return false;
    return true;
  }
  int count(uint32_t colour) const {
    int n = 0;
    for (int i = 0; i < w->width * w->height; i++) n += w->pixels[i] == colour;
    return n;
  }
};

// Reads n text cells from (x, y) back as characters: each cell must be an
// exact glyph in FG on BG; '?' marks a cell that is none.
std::string readCells(const Picture& p, int x, int y, int n) {
  std::string s;
  for (int k = 0; k < n; k++) {
    char found = '?';
    // The search ends at the first glyph that matches in all 128 pixels. An entirely BG cell reads
    // as a space, and 0x7F is not tried.
    for (int c = 0x20; c < 0x7F && found == '?'; c++) {
      bool same = true;
      for (int i = 0; i < 16 && same; i++)
        for (int j = 0; j < 8 && same; j++) {
          // Each glyph takes 16 bytes, one per row from the top, starting with the space at 0x20.
          // The highest bit is the leftmost pixel: a row of 0x18 lights columns 3 and 4.
          bool on = fontGlyphs[(c - 0x20) * 16 + i] & (0x80 >> j);
          same = p.at(x + 8 * k + j, y + i) == (on ? FG : BG);
        }
      if (same) found = (char)c;
    }
    s += found;
  }
  return s;
}

// The arguments run width, height, x, y, colour: a 3 by 2 box at (1, 1) covers x 1 to 3 and y 1 to
// 2, and the other pixels must stay 0.
TEST(Draw, FillRectSetsExactlyItsBox) {
  Picture p(8, 6);
  aFillRect0(3, 2, 1, 1, FG, 0);
  for (int y = 0; y < 6; y++)
    for (int x = 0; x < 8; x++)
      EXPECT_EQ(p.at(x, y), (x >= 1 && x <= 3 && y >= 1 && y <= 2) ? FG : 0u) << x << "," << y;
  // A zero width or a negative height paints nothing.
  aFillRect0(0, 5, 0, 0, BG, 0);
  aFillRect0(5, -1, 0, 0, BG, 0);
  EXPECT_EQ(p.count(BG), 0);
}

TEST(Draw, OvalShapes) {
  struct Case {
    int w, h, filled;
    bool cornersSet;
  } cases[] = {
      {1, 1, 1, true}, {3, 3, 9, true}, {5, 5, 25, true}, {7, 7, 45, false}, {8, 4, 32, true}};
  for (const Case& c : cases) {
    Picture p(12, 12);
    aFillOval0(c.w, c.h, 2, 3, FG, 0);
    EXPECT_EQ(p.count(FG), c.filled) << c.w << "x" << c.h;
    int x1 = 2 + c.w - 1, y1 = 3 + c.h - 1;
    for (uint32_t corner : {p.at(2, 3), p.at(x1, 3), p.at(2, y1), p.at(x1, y1)})
      EXPECT_EQ(corner == FG, c.cornersSet) << c.w << "x" << c.h;
    EXPECT_EQ(p.at(1, 3), 0u);  // nothing left of the box
  }
}

TEST(Draw, TextCellsAreOpaqueAndUnknownBytesBlank) {
  Picture p(64, 48);
  // The ground colour 7 is neither FG nor BG, so the count below also catches the background
  // pixels that the text paints.
  aFillRect0(64, 48, 0, 0, 7, 0);
  aDrawStr0(10, 20, FG, BG, (Word) "ABC", 0);
  EXPECT_EQ(readCells(p, 10, 20, 3), "ABC");
  int painted = 0;
  for (int y = 0; y < 48; y++)
    for (int x = 0; x < 64; x++) painted += p.at(x, y) != 7;
  // Three cells of 8 by 16 pixels, 384 in all: text paints its full cells and nothing around them.
  EXPECT_EQ(painted, 24 * 16);
  // The literal is split because a hex escape takes in every hex digit that follows, so the A
  // would otherwise become part of \xff. Bytes without a glyph still advance by one cell.
  aDrawStr0(0, 0, FG, BG, (Word) "\t\x80\xff" "A", 0);
  EXPECT_EQ(readCells(p, 0, 0, 4), "   A");
  aDrawStr0(40, 0, FG, BG, (Word) "", 0);
  EXPECT_EQ(p.at(40, 0), 7u);
}

TEST(Draw, FontHoldsTheGivenGlyphs) {
  const unsigned char a[16] = {0x00, 0x18, 0x18, 0x18, 0x18, 0x24, 0x24, 0x24,
                               0x24, 0x7E, 0x42, 0x42, 0x42, 0xE7, 0x00, 0x00};
  const unsigned char zero[16] = {0x00, 0x18, 0x24, 0x24, 0x42, 0x42, 0x42, 0x42,
                                  0x42, 0x42, 0x42, 0x24, 0x24, 0x18, 0x00, 0x00};
  const unsigned char house[16] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x28, 0x44, 0x82,
                                   0xFE, 0x82, 0xFE, 0x00, 0x00, 0x00, 0x00, 0x00};
  EXPECT_EQ(memcmp(fontGlyphs + (0x41 - 0x20) * 16, a, 16), 0);
  EXPECT_EQ(memcmp(fontGlyphs + (0x30 - 0x20) * 16, zero, 16), 0);
  // Compared byte for byte because readCells stops before 0x7F and could not recognise this glyph.
  EXPECT_EQ(memcmp(fontGlyphs + (0x7F - 0x20) * 16, house, 16), 0);
  for (int c = 0x20; c < 0x80; c++) {
    EXPECT_EQ(fontGlyphs[(c - 0x20) * 16], 0) << "row 0 of " << c;
    int ink = 0;
    for (int i = 0; i < 16; i++) ink += fontGlyphs[(c - 0x20) * 16 + i] != 0;
    EXPECT_EQ(ink == 0, c == 0x20) << "glyph " << c;  // only the space is empty
  }
}

// The whole word is drawn: the smallest word is no 32-bit value in 64-bit
// words.
TEST(Draw, GprintDecWidthsAndSigns) {
  struct Case {
    Word field, value;
    const char* text;
  } cases[] = {{5, 42, "   42"},
               {0, 42, "42"},
               {1, 42, "42"},
               {3, -7, " -7"},
               {-5, 42, "42   "},
               {0, -2147483647 - 1, "-2147483648"},
               {0, (Word)INTPTR_MIN, sizeof(Word) == 8 ? "-9223372036854775808" : "-2147483648"}};
  for (const Case& c : cases) {
    Picture p(8 * 24, 16);
    gprintDec(0, 0, c.field, FG, BG, c.value);
    int n = (int)strlen(c.text);
    EXPECT_EQ(readCells(p, 0, 0, n), c.text);
    EXPECT_EQ(p.at(8 * n, 0), 0u) << "cell after " << c.text;
  }
}

// In 64-bit words a width of 2^32 + 5 is no 5: its low 32 bits alone
// once set it.
TEST(Draw, GprintDecFieldIsBounded) {
  Word wideField = sizeof(Word) == 8 ? (Word)(((uint64_t)1 << 32) + 5) : 1000;
  for (Word field : {(Word)1000, (Word)-1000, wideField}) {
    Picture p(8 * 110, 16);
    gprintDec(0, 0, field, FG, BG, 42);
    std::string cells = readCells(p, 0, 0, 99);
    EXPECT_EQ(cells, field > 0 ? std::string(97, ' ') + "42" : "42" + std::string(97, ' '));
    EXPECT_EQ(p.at(8 * 99, 0), 0u);
    EXPECT_TRUE(p.marginsIntact());
  }
}

TEST(Draw, BitbltCopiesRowAfterRow) {
  Picture p(6, 6);
  // The source holds one Word per pixel, whatever the Word's size, with the rows packed directly
  // after each other.
  Word src[] = {1, 2, 3, 4, (Word)0x7F00FF00};
  bitblt(2, 2, 3, 1, (Word)src, 0);
  EXPECT_EQ(p.at(3, 1), 1u);
  EXPECT_EQ(p.at(4, 1), 2u);
  EXPECT_EQ(p.at(3, 2), 3u);
  EXPECT_EQ(p.at(4, 2), 4u);
  EXPECT_EQ(p.count(0), 36 - 4);
  bitblt(1, 1, 0, 0, (Word)(src + 4), 0);
  EXPECT_EQ(p.at(0, 0), 0x7F00FF00u);
}

// A pixel comes back as a sign-extended 32-bit value, so 0x80000001 reads as negative even where a
// Word has 64 bits.
TEST(Draw, GetPixReadsBackWithSign) {
  Picture p(4, 4);
  aSetPix0(1, 2, 0xFF0000, 0, 0, 0);
  EXPECT_EQ(aGetPix(1, 2, 0, 0, 0, 0), 16711680);
  aSetPix0(2, 2, (Word)0x80000001u, 0, 0, 0);
  EXPECT_EQ(aGetPix(2, 2, 0, 0, 0, 0), (Word)(int32_t)0x80000001u);
  EXPECT_LT(aGetPix(2, 2, 0, 0, 0, 0), 0);
}

TEST(Draw, EverythingClipsToThePicture) {
  Picture p(8, 8);
  Word src[400];
  for (int i = 0; i < 400; i++) src[i] = 5;
  // Without clipping, x = 8 would land on (0, 1) inside the picture, where only the count notices
  // it; the other two would hit the margins.
  aSetPix0(-1, 0, FG, 0, 0, 0);
  aSetPix0(8, 0, FG, 0, 0, 0);
  aSetPix0(0, 8, FG, 0, 0, 0);
  EXPECT_EQ(p.count(FG), 0);
  // Spans -50 to 49 in both directions, which covers all 64 pixels.
  aFillRect0(100, 100, -50, -50, FG, 0);
  EXPECT_EQ(p.count(FG), 64);
  aFillOval0(20, 20, -6, -6, BG, 0);
  // Position plus width exceeds the 32-bit range here, so the clipping has to cope with sums that
  // would overflow.
  aFillRect0(2147483647, 2147483647, 2147483647, 3, FG, 0);
  aDrawStr0(-3, -5, FG, BG, (Word) "WWWW", 0);
  gprintDec(5, 6, 20, FG, BG, 12345);
  // Reads up to 20 * 20 = 400 Words, the size of src. The clipped part must skip source cells too:
  // (0, 0) corresponds to src[10 * 20 + 10].
  bitblt(20, 20, -10, -10, (Word)src, 0);
  EXPECT_EQ(p.at(0, 0), 5u);
  bitblt(2, 2, (Word)INTPTR_MAX, (Word)INTPTR_MIN, (Word)src, 0);
  EXPECT_TRUE(p.marginsIntact());
  // Reads outside give 0. Unclipped, these three would fetch cells -1, 64 and 64, which hold the
  // sentinel, so a 0 proves the check.
  EXPECT_EQ(aGetPix(-1, 0, 0, 0, 0, 0), 0);
  EXPECT_EQ(aGetPix(0, 8, 0, 0, 0, 0), 0);
  EXPECT_EQ(aGetPix(8, 7, 0, 0, 0, 0), 0);
}

TEST(Draw, WithoutWindowNothingHappens) {
  // Set explicitly because HeadlessLifecycle leaves its window current.
  currentWindow = nullptr;
  Word src[4] = {1, 2, 3, 4};
  aSetPix0(0, 0, 1, 0, 0, 0);
  aFillRect0(4, 4, 0, 0, 1, 0);
  aFillOval0(4, 4, 0, 0, 1, 0);
  aDrawStr0(0, 0, 1, 2, (Word) "x", 0);
  gprintDec(0, 0, 3, 1, 2, 7);
  bitblt(2, 2, 0, 0, (Word)src, 0);
  EXPECT_EQ(aGetPix(0, 0, 0, 0, 0, 0), 0);
  EXPECT_EQ(aInkey(1, 0, 0, 0, 0, 0), 0);
}

// When the queue is full, new keys are dropped and the old ones stay: of 100 to 1199 the keys 100
// to 1122 survive.
TEST(Keys, QueueHoldsAtMost1023AndReadsInOrder) {
  Picture p(1, 1);
  for (int i = 0; i < 1100; i++) keyPush(p.w, 100 + i);
  EXPECT_EQ(aInkey(0, 0, 0, 0, 0, 0), 100);  // peek leaves the key
  EXPECT_EQ(aInkey(0, 0, 0, 0, 0, 0), 100);
  int taken = 0;
  // A result of 0 means the queue is empty, so a pushed key must not be 0 or this loop would end
  // early.
  for (Word k; (k = aInkey(1, 0, 0, 0, 0, 0)) != 0; taken++) ASSERT_EQ(k, 100 + taken);
  EXPECT_EQ(taken, 1023);
  keyPush(p.w, KEY_RIGHT);  // the ring wraps around
  keyPush(p.w, 0x12345);
  EXPECT_EQ(aInkey(1, 0, 0, 0, 0, 0), KEY_RIGHT);
  EXPECT_EQ(aInkey(1, 0, 0, 0, 0, 0), 0x2345);  // low 16 bits unless bit 1
  keyPush(p.w, 0x12345);
  // Bit 0 takes the key out of the queue and bit 1 asks for its full value, so 3 does both.
  EXPECT_EQ(aInkey(3, 0, 0, 0, 0, 0), 0x12345);
  EXPECT_EQ(aInkey(1, 0, 0, 0, 0, 0), 0);
}

// The process-wide window: opened once, picture-only without a display.
TEST(Window, HeadlessLifecycle) {
  aMallocInit();
  unsetenv("DISPLAY");
  std::string longTitle(70, 'x');
  ASSERT_EQ(aOpenWin(32, 16, (Word)longTitle.c_str(), 0, 0, 0), 0);
  AWindow* w = currentWindow;
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(windowEverOpened, 1);
  EXPECT_EQ(std::string(w->title), std::string(63, 'x'));
  EXPECT_EQ(w->shown.load(), SHOWN_NEVER);
  aSetPix0(3, 3, 9, 0, 0, 0);
  EXPECT_EQ(aOpenWin(32, 16, 0, 0, 0, 0), 0);  // reused, picture kept
  EXPECT_EQ(aOpenWin(8, 8, 0, 0, 0, 0), 0);
  EXPECT_EQ(aGetPix(3, 3, 0, 0, 0, 0), 9);
  batchRun = true;  // a batch run refuses a larger window
  testing::internal::CaptureStdout();
  EXPECT_EQ(aOpenWin(33, 16, 0, 0, 0, 0), 1);
  EXPECT_EQ(aOpenWin(32, 17, 0, 0, 0, 0), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "openWin error\nopenWin error\n");
  EXPECT_EQ(currentWindow, w);
  EXPECT_EQ(w->width, 32);
  EXPECT_EQ(aWait(-1, 0, 0, 0, 0, 0), 1);
  EXPECT_EQ(aWait(-5, 0, 0, 0, 0, 0), 0);  // no window can be shown: no endless wait
  windowWait(-1);
  windowRefresh(nullptr);
  EXPECT_EQ(aInkey(1, 0, 0, 0, 0, 0), 0);
  // Once every window is closed, the next wait of a batch run ends the
  // process with exitCode.
  EXPECT_EXIT(
      {
        exitCode = 3;
        w->state.store(WINDOW_ENDED);
        windowWait(0);
      },
      testing::ExitedWithCode(3), "");
  batchRun = false;
}

// At the prompt a larger request grows the window, keeping the picture at
// the top left; a closed window is let go and the next request opens anew.
TEST(Window, PromptGrowsAndReopens) {
  aMallocInit();
  unsetenv("DISPLAY");
  batchRun = false;
  if (!currentWindow) {
    ASSERT_EQ(aOpenWin(32, 16, 0, 0, 0, 0), 0);
  }
  AWindow* w = currentWindow;
  aFillRect0(w->width, w->height, 0, 0, 0, 0);
  aSetPix0(3, 3, 9, 0, 0, 0);
  aSetPix0(w->width - 1, w->height - 1, 7, 0, 0, 0);
  int32_t oldWidth = w->width, oldHeight = w->height;
  ASSERT_EQ(aOpenWin(oldWidth + 8, oldHeight - 1, 0, 0, 0, 0), 0);
  EXPECT_EQ(currentWindow, w);
  EXPECT_EQ(w->width, oldWidth + 8);
  EXPECT_EQ(w->height, oldHeight);  // never smaller than it was
  EXPECT_EQ(aGetPix(3, 3, 0, 0, 0, 0), 9);
  EXPECT_EQ(aGetPix(oldWidth - 1, oldHeight - 1, 0, 0, 0, 0), 7);
  EXPECT_EQ(aGetPix(oldWidth + 7, 0, 0, 0, 0, 0), 0);
  w->state.store(WINDOW_ENDED);
  windowWait(0);  // the session goes on
  EXPECT_EQ(currentWindow, nullptr);
  ASSERT_EQ(aOpenWin(10, 10, 0, 0, 0, 0), 0);
  EXPECT_NE(currentWindow, w);
  EXPECT_EQ(aGetPix(3, 3, 0, 0, 0, 0), 0);
}

// Prints both values to stderr, where the death test can match them, and then leaves with 0: the
// expected status 0 shows that the hook ran to its end.
[[noreturn]] void reportExitCode(int status) {
  fprintf(stderr, "status %d, exitCode %d\n", status, (int)exitCode);
  _exit(0);
}

// The window's part of a fatal exit marks the status however the process
// ends from then on.
TEST(Window, FatalHookMarksTheExitCode) {
  // The statement runs in a child process, so the hook and exitCode stay unchanged for the other
  // tests.
  EXPECT_EXIT(
      {
        windowInstallFatalHook();
        exitCode = 0;
        aExitHook = reportExitCode;
        aFatal("boom");
      },
      testing::ExitedWithCode(0), "boom\nstatus 1, exitCode 1\n");
}

TEST(Window, EmptyOrUnusableSizesAreRejected) {
  aMallocInit();
  AWindow* keep = currentWindow;
  currentWindow = nullptr;
  testing::internal::CaptureStdout();
  EXPECT_EQ(aOpenWin(0, 10, 0, 0, 0, 0), 1);
  EXPECT_EQ(aOpenWin(10, -1, 0, 0, 0, 0), 1);
  EXPECT_EQ(aOpenWin(65536, 65536, 0, 0, 0, 0), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "openWin error\nopenWin error\nopenWin error\n");
  EXPECT_EQ(currentWindow, nullptr);
  currentWindow = keep;
}

}  // namespace
