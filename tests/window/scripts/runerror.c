// A run-time error after the window opened: the batch run ends with status
// 1, whether the user closes the window (-wait) or there is no display.
aOpenWin(60, 30, "wt runerror", 0);
z = aXorShift32() & 0;
print 10 / z;
