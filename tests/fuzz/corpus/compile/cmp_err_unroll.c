// An unroll count that could never fit the code area.
s = 0;
unroll(2000000000) for (i = 0; i < 3; i++) { s = s + i; }
print s;
