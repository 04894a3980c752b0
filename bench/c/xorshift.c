/* A random-number loop: xorshift32 used as a Monte Carlo count of points
   inside a quarter circle. */
#include <stdio.h>
#include <stdint.h>

int main(void) {
  uint32_t x = 463534242u;
  int64_t hits = 0;
  for (int64_t i = 0; i < 10000000; i++) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    int64_t a = x & 32767, b = x >> 15 & 32767;
    if (a * a + b * b < 1073741824) hits++;
  }
  printf("%d\n", (int)hits);
  return 0;
}
