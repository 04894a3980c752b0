// Two nested counted loops around a small expression.
s = 0;
for (i = 0; i < 4000; i++) {
  for (j = 0; j < 4000; j++) { s = s + (i & j); }
}
print s;
