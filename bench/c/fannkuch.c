/* Permutation flipping: every permutation of 10 elements, each flipped by
   reversing its first perm[0] + 1 elements until perm[0] is 0. Prints
   checksum * 100 + the most flips (the checksum adds the flips of even
   permutations and subtracts those of odd ones). */
#include <stdio.h>
#include <stdint.h>

enum { N = 10 };

int main(void) {
  int64_t perm[N], perm1[N], count[N];
  for (int64_t i = 0; i < N; i++) perm1[i] = i;
  int64_t maxflips = 0, checksum = 0, sign = 1, r = N;
  for (;;) {
    for (; r != 1; r--) count[r - 1] = r;
    for (int64_t i = 0; i < N; i++) perm[i] = perm1[i];
    int64_t flips = 0;
    for (int64_t k = perm[0]; k != 0; k = perm[0]) {
      for (int64_t i = 0, j = k; i < j; i++, j--) {
        int64_t t = perm[i];
        perm[i] = perm[j];
        perm[j] = t;
      }
      flips++;
    }
    if (flips > maxflips) maxflips = flips;
    checksum += sign * flips;
    sign = -sign;
    for (;;) {
      if (r == N) goto done;
      int64_t first = perm1[0];
      for (int64_t i = 0; i < r; i++) perm1[i] = perm1[i + 1];
      perm1[r] = first;
      count[r] = count[r] - 1;
      if (count[r] > 0) break;
      r++;
    }
  }
done:
  printf("%d\n", (int)(checksum * 100 + maxflips));
  return 0;
}
