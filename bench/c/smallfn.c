/* Small functions in a hot loop: a hash step and a clamp, called fifty
   million times. */
#include <stdio.h>
#include <stdint.h>

static int64_t mix(int64_t h, int64_t v) { return (h * 31 + v) & 1073741823; }

static int64_t clamp(int64_t v, int64_t lo, int64_t hi) {
  if (v < lo) return lo;
  if (v > hi) return hi;
  return v;
}

int main(void) {
  int64_t h = 0;
  for (int64_t i = 0; i < 50000000; i++) h = mix(h, clamp(i & 1023, 100, 900));
  printf("%d\n", (int)h);
  return 0;
}
