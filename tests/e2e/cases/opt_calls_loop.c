// Built-in calls inside loops, with values live across every call: pure
// built-ins on run-time values, prints, and arguments in every register.
s = 0; u = 7; v = 11; w = 13;
for (i = 0; i < 6; i++) {
  c = aRgb8(i * 40, u + i, v * i);
  s = s + (c & 1023) + ff16sin(i * 4096) + ff16cos(w * i);
  print c;
  u = u + 3; v = v + 5; w = w - 1;
}
print s; print u; print v; print w;
int px[4] = { 1, 2, 3, 4 };
aOpenWin(8, 8, "t", 0);
for (y = 0; y < 4; y++) {
  for (x = 0; x < 4; x++) { aSetPix0(0, x, y, x * 16 + y + px[x]); }
  gprintDec(0, 0, 0, 2, 1, 2, y);
}
print aGetPix(0, 3, 3) & 255;
t = 0;
for (k = 0; k < 5; k++) { t = t + aGetPix(0, k, 3) + k; }
print t;
