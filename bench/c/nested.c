/* Nested-loop arithmetic: two counted loops around a small expression. */
#include <stdio.h>
#include <stdint.h>

int main(void) {
  int64_t s = 0;
  for (int64_t i = 0; i < 12000; i++)
    for (int64_t j = 0; j < 12000; j++) s = s + (i & j) + (i * j & 255);
  printf("%d\n", (int)(s & 0x7fffffff));
  return 0;
}
