// Draws one of each kind of shape, then waits long enough for the test to
// take a screenshot and close the window; the print after the wait must
// never run.
aOpenWin(200, 120, "wt draw", );
red = aRgb8(255, 0, 0);
aFillRect0(win, 40, 30, 10, 10, red);
aFillOval0(win, 30, 30, 60, 10, aRgb8(0, 255, 0));
aDrawStr0(win, 10, 60, aRgb8(255, 255, 255), aRgb8(0, 0, 255), "AB");
gprintDec(win, 100, 60, 3, aRgb8(255, 255, 255), aRgb8(128, 0, 128), 42);
aSetPix0(win, 150, 100, aRgb8(255, 255, 0));
int block[4] = { 1193046, 6636321, 11259375, 16777215 };
bitblt(win, 2, 2, 180, 100, block);
print aGetPix(win, 15, 15);
aWait(60000);
print 7;
