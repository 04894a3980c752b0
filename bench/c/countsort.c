/* Counting sort of two million pseudo-random values below 65536, five times:
   a histogram by indirect indexing, its prefix sums, and a stable placement
   from the back. Prints a sample sum of the sorted values. */
#include <stdio.h>
#include <stdint.h>

enum { N = 2000000, M = 65536 };
static int64_t src[N], out[N], h[M];

int main(void) {
  int64_t seed = 5;
  for (int64_t i = 0; i < N; i++) {
    seed = (seed * 75 + 74) % 65537;
    src[i] = seed & 65535;
  }
  int64_t s = 0;
  for (int64_t rep = 0; rep < 5; rep++) {
    for (int64_t k = 0; k < M; k++) h[k] = 0;
    for (int64_t i = 0; i < N; i++) h[src[i]] = h[src[i]] + 1;
    for (int64_t k = 1; k < M; k++) h[k] = h[k] + h[k - 1];
    for (int64_t i = N - 1; i >= 0; i--) {
      int64_t v = src[i];
      h[v] = h[v] - 1;
      out[h[v]] = v;
    }
    for (int64_t i = rep; i < N; i += 997) s += out[i];
  }
  printf("%d\n", (int)s);
  return 0;
}
