/* Table-driven CRC-32 over a one-megabyte buffer of pseudo-random bytes, 40
   times over. Prints the low 31 bits of the final CRC. */
#include <stdio.h>
#include <stdint.h>

enum { LEN = 1048576 };
static int64_t buf[LEN];

int main(void) {
  uint32_t table[256];
  for (uint32_t n = 0; n < 256; n++) {
    uint32_t c = n;
    for (int k = 0; k < 8; k++) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  int64_t seed = 3;
  for (int64_t i = 0; i < LEN; i++) {
    seed = (seed * 75 + 74) % 65537;
    buf[i] = seed & 255;
  }
  uint32_t c = 0xFFFFFFFFu;
  for (int rep = 0; rep < 40; rep++)
    for (int64_t i = 0; i < LEN; i++) c = table[(c ^ buf[i]) & 255] ^ (c >> 8);
  printf("%d\n", (int)(~c & 0x7FFFFFFF));
  return 0;
}
