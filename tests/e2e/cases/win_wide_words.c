// gprintDec draws the whole word, and the drawing built-ins take whole-word positions: 2^32 + 100 is off the picture, not at 100 (runner32 words wrap to 7 and 100).
aOpenWin(200, 40, "wide", );
v = 65536 * 65536 + 7;
gprintDec(w, 0, 0, 0, 1, 2, v);
print aGetPix(w, 72, 0);
far = 65536 * 65536 + 100;
gprintDec(w, far, 20, 2, 1, 3, 5);
print aGetPix(w, 100, 20);
aSetPix0(w, far, 30, 9);
print aGetPix(w, 100, 30);
print aGetPix(w, far, 30);
aFillRect0(w, 2, 2, far, 0, 4);
print aGetPix(w, 100, 0);
aDrawStr0(w, far, 20, 1, 6, "A");
print aGetPix(w, 100, 20);
