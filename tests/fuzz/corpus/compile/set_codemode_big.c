// A code mode outside 0 to 3 compiles only, whatever its value.
codemode 2147483647;
print 1;
