// Native code too large for the code area is reported, noted at the loop
// that made it, and the batch run ends with status 1; the interpreter has no
// such limit.
s = 0;
unroll(20000) for (i = 0; i < 1; i++) { s = mul64shr(s + i, 3, 1); }
print s;
