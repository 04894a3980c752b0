// Sieve of Eratosthenes over two million flags, five times.
// tuned: regVar(0, j, i, n, flag);
n = 2000000;
int flag[n];
for (rep = 0; rep < 5; rep++) {
  for (i = 0; i < n; i++) { flag[i] = 1; }
  count = 0;
  for (i = 2; i < n; i++) {
    if (flag[i]) {
      count++;
      for (j = i + i; j < n; j = j + i) { flag[j] = 0; }
    }
  }
}
print count;
