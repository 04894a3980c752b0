// A smaller window request reuses the window; a larger one fails and ends
// the script, so the last print never runs.
aOpenWin(100, 50, "wt reopen", );
aSetPix0(win, 5, 5, 77);
aOpenWin(100, 40, "ignored", );
print aGetPix(win, 5, 5);
aOpenWin(101, 50, "ignored", );
print 2;
