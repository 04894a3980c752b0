// The test between the copies of an unrolled loop is the condition's.
unroll(2)
for (i = 0; i < 5 && 10 / (1 - i); i++) { print i; }
