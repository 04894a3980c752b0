// Draws without end; closing the window must end the process (status 0) at
// the next key read, whatever the drawing is doing.
aOpenWin(100, 60, "wt drawclose", );
for (i = 0; ; i++) {
  aFillRect0(win, 100, 60, 0, 0, aRgb8(i & 255, 0, 128));
  aFillOval0(win, 30, 30, i % 70, 15, aRgb8(255, 255, 0));
  aDrawStr0(win, 2, 2, aRgb8(255, 255, 255), 0, "busy");
  k = aInkey(win, 1);
}
