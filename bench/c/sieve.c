/* Sieve of Eratosthenes over two million flags, five times. */
#include <stdio.h>
#include <stdlib.h>
#include <stdint.h>

/* Counts the primes below n afresh in each round and prints the last round's count. */
int main(void) {
  int64_t n = 2000000, count = 0;
  int64_t* flag = calloc((size_t)n, sizeof *flag);
  for (int rep = 0; rep < 5; rep++) {
    for (int64_t i = 0; i < n; i++) flag[i] = 1;
    count = 0;
    for (int64_t i = 2; i < n; i++) {
      if (flag[i]) {
        count++;
        /* Starting at i + i leaves the prime's own flag set: i = 3 clears 6, 9, 12. */
        for (int64_t j = i + i; j < n; j = j + i) flag[j] = 0;
      }
    }
  }
  printf("%d\n", (int)count);
  return 0;
}
