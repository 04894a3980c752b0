// text.c: text and numbers drawn into the window with the 8 x 16 font:
// aDrawStr0 for strings, gprintDec for right-aligned decimal numbers.
w = 320;
h = 200;
aOpenWin(w, h, "Text and numbers", 0);
white = aRgb8(255, 255, 255);
blue = aRgb8(0, 0, 128);
yellow = aRgb8(255, 255, 0);

aFillRect0(0, w, h, 0, 0, blue);
aDrawStr0(0, 8, 8, yellow, blue, "Squares and cubes");
for (i = 1; i <= 10; i++) {
  y = 16 + i * 16;
  gprintDec(0, 8, y, 3, white, blue, i);
  gprintDec(0, 48, y, 5, white, blue, i * i);
  gprintDec(0, 104, y, 6, white, blue, i * i * i);
}
// Negative numbers and a left-aligned field (negative width).
gprintDec(0, 200, 40, 6, white, blue, -12345);
gprintDec(0, 200, 56, -6, yellow, blue, 42);
aWait(0);

// The picture can be read back: the text cell of the first "S" is yellow
// where the glyph has ink.
ink = 0;
for (yy = 8; yy < 24; yy++) {
  for (xx = 8; xx < 16; xx++) if (aGetPix(0, xx, yy) == yellow) ink++;
}
prints "ink pixels in the first letter:";
print ink;
prints "sum of the cubes 1..10:";
s = 0;
i = 1;
do { s = s + i * i * i; i++; } while (i <= 10);
print s;
