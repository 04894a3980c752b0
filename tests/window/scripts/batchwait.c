// Ends at once; a batch run with -wait keeps the window until it is closed.
aOpenWin(120, 60, "wt wait", );
aFillRect0(win, 120, 60, 0, 0, aRgb8(0, 0, 255));
print 1;
