// A code mode outside 0 to 3 compiles only.
print 1;
codemode 4;
