// Collatz steps for every start below 100000, four times, with division and
// remainder (every value stays below 2^31). Prints the total number of steps.
// tuned: regVar(0, x, total, n, rep);
total = 0;
for (rep = 0; rep < 4; rep++) {
  for (n = 1; n < 100000; n++) {
    x = n;
    for (; x != 1;) {
      if (x % 2) { x = 3 * x + 1; } else { x = x / 2; }
      total++;
    }
  }
}
print total;
