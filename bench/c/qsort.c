/* Recursive quicksort of a million pseudo-random words (below 3.2 million,
   many repeated): Hoare partitions around the middle element, recursion on
   the left part and a loop on the right. Prints a checksum of the sorted
   order, masked, plus the count of elements out of order (0). */
#include <stdio.h>
#include <stdint.h>

enum { N = 1000000 };
static int64_t a[N];

static void sort(int64_t lo, int64_t hi) {
  while (lo < hi) {
    int64_t p = a[(lo + hi) >> 1], i = lo, j = hi;
    while (i <= j) {
      while (a[i] < p) i++;
      while (a[j] > p) j--;
      if (i <= j) {
        int64_t t = a[i];
        a[i] = a[j];
        a[j] = t;
        i++;
        j--;
      }
    }
    if (lo < j) sort(lo, j);
    lo = i;
  }
}

int main(void) {
  int64_t seed = 7;
  for (int64_t i = 0; i < N; i++) {
    seed = (seed * 75 + 74) % 65537;
    a[i] = seed * 48 + (i & 47);
  }
  sort(0, N - 1);
  int64_t total = 0, bad = 0;
  for (int64_t i = 1; i < N; i++) {
    if (a[i - 1] > a[i]) bad++;
    total = (total + a[i] * (i & 15)) & 1073741823;
  }
  printf("%d\n", (int)(total + bad));
  return 0;
}
