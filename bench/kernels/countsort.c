// Counting sort of two million pseudo-random values below 65536, five times:
// a histogram by indirect indexing, its prefix sums, and a stable placement
// from the back. Prints a sample sum of the sorted values.
// tuned: regVar(0, i, v, h, src, out);
n = 2000000;
m = 65536;
int src[n];
int out[n];
int h[m];
seed = 5;
for (i = 0; i < n; i++) {
  seed = (seed * 75 + 74) % 65537;
  src[i] = seed & 65535;
}
s = 0;
for (rep = 0; rep < 5; rep++) {
  for (k = 0; k < m; k++) { h[k] = 0; }
  for (i = 0; i < n; i++) { h[src[i]] = h[src[i]] + 1; }
  for (k = 1; k < m; k++) { h[k] = h[k] + h[k - 1]; }
  for (i = n - 1; i >= 0; i = i - 1) {
    v = src[i];
    h[v] = h[v] - 1;
    out[h[v]] = v;
  }
  for (i = rep; i < n; i = i + 997) { s = s + out[i]; }
}
print s;
