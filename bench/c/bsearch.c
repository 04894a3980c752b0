/* Binary search: a million pseudo-random keys looked up in a sorted
   array of one million words (every third number, some doubled). Prints the
   number of keys found plus the sum of the positions reached, masked. */
#include <stdio.h>
#include <stdint.h>

enum { N = 1048576 };
static int64_t a[N];

int main(void) {
  for (int64_t i = 0; i < N; i++) a[i] = i * 3 - (i & 1);
  int64_t seed = 11, found = 0, total = 0;
  for (int q = 0; q < 1000000; q++) {
    seed = (seed * 75 + 74) % 65537;
    int64_t key = seed * 48;
    seed = (seed * 75 + 74) % 65537;
    key += seed & 63;
    int64_t lo = 0, hi = N;
    while (lo < hi) {
      int64_t mid = (lo + hi) >> 1;
      if (a[mid] < key) lo = mid + 1; else hi = mid;
    }
    if (lo < N && a[lo] == key) found++;
    total = (total + lo) & 1073741823;
  }
  printf("%d\n", (int)(found + total));
  return 0;
}
