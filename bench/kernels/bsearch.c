// Binary search: a million pseudo-random keys looked up in a sorted
// array of one million words (every third number, some doubled). Prints the
// number of keys found plus the sum of the positions reached, masked.
// tuned: regVar(0, lo, hi, mid, key, a);
n = 1048576;
int a[n];
for (i = 0; i < n; i++) { a[i] = i * 3 - (i & 1); }
seed = 11;
found = 0;
total = 0;
for (q = 0; q < 1000000; q++) {
  seed = (seed * 75 + 74) % 65537;
  key = seed * 48;
  seed = (seed * 75 + 74) % 65537;
  key = key + (seed & 63);
  lo = 0;
  hi = n;
  for (; lo < hi;) {
    mid = lo + hi >> 1;
    if (a[mid] < key) { lo = mid + 1; } else { hi = mid; }
  }
  if (lo < n) { if (a[lo] == key) { found++; } }
  total = total + lo & 1073741823;
}
print found + total;
