// "openWin error" is a run-time error: the run ends, a batch run with
// status 1, and the note names the call.
print 1;
w = aOpenWin(0, 10, "none", );
print 2;
