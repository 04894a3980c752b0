// Drawing built-ins: pixels, rectangles, ovals, text and numbers with the
// 8 x 16 font, blocks copied from script arrays, and reading pixels back.
//
// They only write the current window's picture; the next refresh shows it.
// Every operation clips to the picture, so a script that draws partly or
// wholly outside it touches nothing else, and before the first aOpenWin
// drawing does nothing and aGetPix reads 0. Positions and sizes are whole
// words, held within 2^40 of 0 and computed in 64 bits so that no sum can
// wrap; colours are the low 32 bits, the pixel's own width.
#include <stdio.h>
#include <string.h>

#include "window.h"

namespace {

const int GLYPH_W = 8, GLYPH_H = 16;
const int GPRINT_FIELD_MAX = 99;  // characters; the buffer holds 99 and a NUL

// The half-open range [lo, hi) of offsets 0..count-1 whose position
// origin + offset lies inside 0..limit-1; empty (lo >= hi) when none does.
struct Span {
  int64_t lo, hi;
};
Span clipSpan(int64_t origin, int64_t count, int64_t limit) {
  Span s = {0, count};
  if (origin < 0) s.lo = -origin;
  if (origin + count > limit) s.hi = limit - origin;
  return s;
}

// Keeps the whole-word positions and sizes of the drawing built-ins in a
// range where sums cannot wrap; positions that far out are off the picture
// either way (the low 32 bits alone would bring them back on it).
int64_t clampWord(Word v) {
  const int64_t big = (int64_t)1 << 40;
  int64_t x = (int64_t)v;
  return x < -big ? -big : (x > big ? big : x);
}

uint32_t* pixelRow(AWindow* w, int64_t y) { return w->pixels + y * w->width; }

// Paints one 8 x 16 cell with its top left corner at (x, y), clipped.
void drawGlyph(AWindow* w, int64_t x, int64_t y, unsigned char c, uint32_t fg, uint32_t bg) {
  if (c < 0x20 || c > 0x7F) c = ' ';
  const unsigned char* glyph = fontGlyphs + (c - 0x20) * GLYPH_H;
  Span rows = clipSpan(y, GLYPH_H, w->height);
  Span cols = clipSpan(x, GLYPH_W, w->width);
  for (int64_t i = rows.lo; i < rows.hi; i++) {
    uint32_t* row = pixelRow(w, y + i);
    for (int64_t j = cols.lo; j < cols.hi; j++) row[x + j] = (glyph[i] & (0x80 >> j)) ? fg : bg;
  }
}

}  // namespace

void drawText(AWindow* w, int64_t x, int64_t y, uint32_t fg, uint32_t bg, const char* s) {
  if (!w || !s) return;
  int64_t cx = x;
  for (const unsigned char* p = (const unsigned char*)s; *p && cx < w->width; p++) {
    drawGlyph(w, cx, y, *p, fg, bg);
    cx += GLYPH_W;
  }
}

Word aSetPix0(Word x, Word y, Word colour, Word, Word, Word) {
  AWindow* w = currentWindow;
  int64_t px = clampWord(x), py = clampWord(y);
  if (!w || px < 0 || py < 0 || px >= w->width || py >= w->height) return 0;
  pixelRow(w, py)[px] = (uint32_t)colour;
  return 0;
}

// The pixel widened with its sign, so bit 31 set reads back negative in
// 64-bit words.
Word aGetPix(Word x, Word y, Word, Word, Word, Word) {
  AWindow* w = currentWindow;
  int64_t px = clampWord(x), py = clampWord(y);
  if (!w || px < 0 || py < 0 || px >= w->width || py >= w->height) return 0;
  return (Word)(int32_t)pixelRow(w, py)[px];
}

Word aFillRect0(Word width, Word height, Word x, Word y, Word colour, Word) {
  AWindow* w = currentWindow;
  if (!w) return 0;
  int64_t x0 = clampWord(x), y0 = clampWord(y);
  Span rows = clipSpan(y0, clampWord(height), w->height);
  Span cols = clipSpan(x0, clampWord(width), w->width);
  for (int64_t i = rows.lo; i < rows.hi; i++) {
    uint32_t* row = pixelRow(w, y0 + i);
    for (int64_t j = cols.lo; j < cols.hi; j++) row[x0 + j] = (uint32_t)colour;
  }
  return 0;
}

// Keeps pixel (j, i) of the w x h box unless its weighted distance from the
// centre exceeds the limit; the constants make small boxes fill completely.
Word aFillOval0(Word width, Word height, Word x, Word y, Word colour, Word) {
  AWindow* w = currentWindow;
  if (!w) return 0;
  int64_t bw = clampWord(width), bh = clampWord(height);
  int64_t x0 = clampWord(x), y0 = clampWord(y);
  double a = (bw - 1) * 0.5, b = (bh - 1) * 0.5;
  double r = (a + 0.5) * (0.5 + b) - 0.1;
  double limit = r * r;
  Span rows = clipSpan(y0, bh, w->height);
  Span cols = clipSpan(x0, bw, w->width);
  for (int64_t i = rows.lo; i < rows.hi; i++) {
    uint32_t* row = pixelRow(w, y0 + i);
    double dy = ((double)i - b) * a;
    for (int64_t j = cols.lo; j < cols.hi; j++) {
      double dx = ((double)j - a) * b;
      if (!(dx * dx + dy * dy > limit)) row[x0 + j] = (uint32_t)colour;
    }
  }
  return 0;
}

namespace {

// The arguments of a drawing built-in that reads through a script value;
// the drawing itself writes only the clipped picture, so a read fault in
// the middle leaves a part drawn and nothing else changed.
struct GuardedDraw {
  Word a[5];
};

void drawTextGuarded(void* arg) {
  const Word* a = ((GuardedDraw*)arg)->a;
  drawText(currentWindow, clampWord(a[0]), clampWord(a[1]), (uint32_t)a[2], (uint32_t)a[3],
           (const char*)a[4]);
}

// Draws under a read guard; a value that cannot be read is a run-time error.
Word drawGuarded(void (*fn)(void*), GuardedDraw args) {
  if (!aReadGuarded(fn, &args)) aRuntimeError("invalid memory access");
  return 0;
}

}  // namespace

Word aDrawStr0(Word x, Word y, Word fg, Word bg, Word text, Word) {
  return drawGuarded(drawTextGuarded, GuardedDraw{{x, y, fg, bg, text}});
}

// The whole word in decimal, as print shows it, right-aligned in `field`
// characters (left-aligned when negative); the field width is held to 99
// either way so that the text always fits its buffer. The position and the
// width are whole words too: runner64 once drew only the low 32 bits of each.
Word gprintDec(Word x, Word y, Word field, Word fg, Word bg, Word value) {
  if (!currentWindow) return 0;
  int64_t f = clampWord(field);
  if (f > GPRINT_FIELD_MAX) f = GPRINT_FIELD_MAX;
  if (f < -GPRINT_FIELD_MAX) f = -GPRINT_FIELD_MAX;
  char text[GPRINT_FIELD_MAX + 1];
  snprintf(text, sizeof text, "%*lld", (int)f, (long long)value);
  drawText(currentWindow, clampWord(x), clampWord(y), (uint32_t)fg, (uint32_t)bg, text);
  return 0;
}

namespace {

// Row r, column c of the block comes from source word r * w + c; the sizes
// and the position are whole words.
void copyBlock(void* arg) {
  const Word* a = ((GuardedDraw*)arg)->a;
  AWindow* w = currentWindow;
  Word width = a[0];
  int64_t bw = clampWord(width), bh = clampWord(a[1]);
  int64_t x0 = clampWord(a[2]), y0 = clampWord(a[3]);
  const Word* src = (const Word*)a[4];
  Span rows = clipSpan(y0, bh, w->height);
  Span cols = clipSpan(x0, bw, w->width);
  for (int64_t r = rows.lo; r < rows.hi; r++) {
    uint32_t* row = pixelRow(w, y0 + r);
    uintptr_t first = (uintptr_t)r * (uintptr_t)width;  // wraps like word arithmetic
    for (int64_t c = cols.lo; c < cols.hi; c++)
      row[x0 + c] = (uint32_t)src[(Word)(first + (uintptr_t)c)];
  }
}

}  // namespace

Word bitblt(Word width, Word height, Word x, Word y, Word source, Word) {
  if (!currentWindow || !source) return 0;
  return drawGuarded(copyBlock, GuardedDraw{{width, height, x, y, source}});
}
