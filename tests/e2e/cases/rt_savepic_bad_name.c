// A name that is no string is a bad access, reported before anything is written.
aOpenWin(8, 8, "e2e", );
r = aSavePic(16);
print r;
