// Nested-loop arithmetic: two counted loops around a small expression.
s = 0;
for (i = 0; i < 12000; i++) {
  for (j = 0; j < 12000; j++) { s = s + (i & j) + (i * j & 255); }
}
print s;
