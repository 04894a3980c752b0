// time; and printTime(); print a timing-dependent line, so this case only
// checks that both forms compile (nothing runs).
codemode 7;
time;
printTime();
print 1;
