// Longest Collatz chain below 100000 (every value stays below 2^31).
best = 0;
bestn = 0;
for (n = 1; n < 100000; n++) {
  x = n;
  steps = 0;
  for (; x != 1;) {
    if (x & 1) { x = 3 * x + 1; } else { x = x >> 1; }
    steps++;
  }
  if (steps > best) { best = steps; bestn = n; }
}
print bestn;
print best;
