// unroll(N) repeats a loop body N + 1 times; results match the plain loop,
// also with if/else, an inner loop, break and continue in the body.
s = 0;
unroll(3) for (i = 0; i < 10; i++) { s = s + i; }
print s;
print i;
s = 0;
unroll(2) for (i = 0; i < 2; i++) { s = s + 10; }
print s;
s = 0;
unroll(4) for (i = 0; i < 0; i++) { s = s + 1; }
print s;
t = 0;
unroll(2) for (i = 0; i < 9; i++) {
  if (i == 7) break;
  if (i & 1) { t = t + 100; } else { t = t + 1; }
  if (i == 3) continue;
  for (j = 0; j < 2; j++) { t = t + 1000; }
}
print t;
print i;
t = 0;
for (i = 0; i < 9; i++) {
  if (i == 7) break;
  if (i & 1) { t = t + 100; } else { t = t + 1; }
  if (i == 3) continue;
  for (j = 0; j < 2; j++) { t = t + 1000; }
}
print t;
print i;
unroll(1) for (i = 0; i < 3; i++) { print i; }
