// A batch run with -wait ends at once when no window can be shown.
aOpenWin(10, 10, "e2e batch wait", );
print 1;
