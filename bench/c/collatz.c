/* Collatz steps for every start below 100000, four times, with division and
   remainder. Prints the total number of steps. */
#include <stdio.h>
#include <stdint.h>

int main(void) {
  int64_t total = 0;
  for (int rep = 0; rep < 4; rep++) {
    for (int64_t n = 1; n < 100000; n++) {
      int64_t x = n;
      while (x != 1) {
        if (x % 2) x = 3 * x + 1; else x = x / 2;
        total++;
      }
    }
  }
  printf("%d\n", (int)(int32_t)(uint32_t)total);
  return 0;
}
