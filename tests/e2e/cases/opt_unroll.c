// Unrolled loops, with break and continue, and a loop whose body defines a
// label (placed once, in the last copy).
s = 0;
unroll(3) for (i = 0; i < 10; i++) { s = s + i; }
print s;
t = 0;
unroll(2) for (i = 0; i < 9; i++) { if (i & 1) continue; t = t + i * i; }
print t;
u = 0;
unroll(4) for (i = 0; i < 100; i++) { u = u + i; if (u > 30) break; }
print u; print i;
v = 0;
for (j = 0; j < 3; j++) {
  unroll(2) for (i = 0; i < 4; i++) { v = v + i * j; if (v > 5) goto skip; v = v + 1; skip: v = v + 2; }
}
print v;
