// Before any aOpenWin drawing does nothing, reads give 0, and aWait(-1)
// still ends the run.
aSetPix0(w, 0, 0, 5);
aFillRect0(w, 4, 4, 0, 0, 5);
aFillOval0(w, 4, 4, 0, 0, 5);
aDrawStr0(w, 0, 0, 5, 6, "x");
gprintDec(w, 0, 0, 3, 5, 6, 42);
print aGetPix(w, 0, 0);
print aInkey(w, 1);
print aInkey(w, 0);
aWait(-1);
print 2;
