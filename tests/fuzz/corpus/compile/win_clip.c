// Drawing clips to the picture; reading outside it gives 0.
aOpenWin(16, 8, "e2e clip", );
aSetPix0(w, 16, 0, 9);
aSetPix0(w, -1, 1, 9);
print aGetPix(w, 0, 1);
print aGetPix(w, 15, 0);
print aGetPix(w, 16, 0);
print aGetPix(w, -1, 0);
aFillRect0(w, 100, 100, -10, 5, 7);
print aGetPix(w, 0, 5);
print aGetPix(w, 15, 7);
print aGetPix(w, 0, 4);
aDrawStr0(w, 12, 4, 3, 4, "AAAA");
print aGetPix(w, 12, 4);
print aGetPix(w, 15, 7);
