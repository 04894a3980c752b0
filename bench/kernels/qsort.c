// Recursive quicksort of a million pseudo-random words (below 3.2 million,
// many repeated): Hoare partitions around the middle element, recursion on
// the left part and a loop on the right. Prints a checksum of the sorted
// order, masked, plus the count of elements out of order (0).
// tuned: regVar(0, seed, i, total);
n = 1000000;
int a[n];
void sort(int lo, int hi) {
  int i, j, p, t;
  for (; lo < hi;) {
    p = a[lo + hi >> 1];
    i = lo;
    j = hi;
    for (; i <= j;) {
      for (; a[i] < p;) { i++; }
      for (; a[j] > p;) { j = j - 1; }
      if (i <= j) {
        t = a[i];
        a[i] = a[j];
        a[j] = t;
        i++;
        j = j - 1;
      }
    }
    if (lo < j) { sort(lo, j); }
    lo = i;
  }
}
seed = 7;
for (i = 0; i < n; i++) {
  seed = (seed * 75 + 74) % 65537;
  a[i] = seed * 48 + (i & 47);
}
sort(0, n - 1);
total = 0;
bad = 0;
for (i = 1; i < n; i++) {
  if (a[i - 1] > a[i]) { bad++; }
  total = total + a[i] * (i & 15) & 1073741823;
}
print total + bad;
