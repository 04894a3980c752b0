// Nested-loop arithmetic: two counted loops around a small expression.
// tuned: regVar(0, j, s, i);
s = 0;
for (i = 0; i < 12000; i++) {
  for (j = 0; j < 12000; j++) { s = s + (i & j) + (i * j & 255); }
}
print s & 2147483647;
