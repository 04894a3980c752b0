// A picture that cannot be written is a run-time error: the run stops there.
aOpenWin(8, 8, "e2e", );
print aSavePic("no_such_dir/pic.png");
print 2;
