// Draws shapes of every kind, saves the picture (printing aSavePic's result)
// and waits for the test to compare the saved file with the window's
// picture on the server and to close the window; the run's --picture file
// then holds the same picture.
aOpenWin(160, 100, "wt picture", );
for (y = 0; y < 100; y++) {
  for (x = 0; x < 160; x++) { aSetPix0(win, x, y, aRgb8(x, y * 2, 255 - x)); }
}
aFillRect0(win, 40, 30, 10, 10, aRgb8(255, 0, 0));
aFillOval0(win, 30, 30, 60, 10, aRgb8(0, 255, 0));
aDrawStr0(win, 10, 60, aRgb8(255, 255, 255), aRgb8(0, 0, 255), "PNG");
print aSavePic("saved.png");
aWait(60000);
print 7;
