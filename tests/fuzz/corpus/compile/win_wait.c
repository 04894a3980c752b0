// Without a display every wait ends: bounded ones after their time, those
// without limit at once. aWait(-1) ends the run.
aOpenWin(10, 10, "e2e wait", );
aWait(100);
print 1;
aWait(0);
aWait(-5);
print 2;
k = aInkey(w, 1);
print k;
aWait(-1);
print 3;
