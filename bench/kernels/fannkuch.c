// Permutation flipping: every permutation of 10 elements, each flipped by
// reversing its first perm[0] + 1 elements until perm[0] is 0. Prints
// checksum * 100 + the most flips (the checksum adds the flips of even
// permutations and subtracts those of odd ones).
// tuned: regVar(0, i, k, t, flips, perm, r);
n = 10;
int perm[n];
int perm1[n];
int count[n];
for (i = 0; i < n; i++) { perm1[i] = i; }
maxflips = 0;
checksum = 0;
sign = 1;
r = n;
for (;;) {
  for (; r != 1; r = r - 1) { count[r - 1] = r; }
  for (i = 0; i < n; i++) { perm[i] = perm1[i]; }
  flips = 0;
  for (k = perm[0]; k != 0; k = perm[0]) {
    i = 0;
    for (j = k; i < j; j = j - 1) {
      t = perm[i];
      perm[i] = perm[j];
      perm[j] = t;
      i++;
    }
    flips++;
  }
  if (flips > maxflips) { maxflips = flips; }
  checksum = checksum + sign * flips;
  sign = 0 - sign;
  for (;;) {
    if (r == n) goto done;
    first = perm1[0];
    for (i = 0; i < r; i++) { perm1[i] = perm1[i + 1]; }
    perm1[r] = first;
    count[r] = count[r] - 1;
    if (count[r] > 0) break;
    r++;
  }
}
done:
print checksum * 100 + maxflips;
