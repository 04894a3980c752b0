// An empty title is allowed. A request no larger than the window reuses it
// and keeps the picture; a larger one prints the error and ends the script.
aOpenWin(100, 50, , );
aSetPix0(win, 5, 5, 77);
print aOpenWin(100, 40, "other", );
print aGetPix(win, 5, 5);
aOpenWin(100, 51, "larger", );
print 2;
