/* Integer matrix multiply: C = A * B for 400 x 400 matrices of small values.
   Prints the sum of the low 16 bits of C's elements. */
#include <stdio.h>
#include <stdlib.h>
#include <stdint.h>

int main(void) {
  int64_t n = 400, nn = n * n, s = 0;
  int64_t* ma = malloc((size_t)nn * sizeof *ma);
  int64_t* mb = malloc((size_t)nn * sizeof *mb);
  int64_t* mc = malloc((size_t)nn * sizeof *mc);
  for (int64_t i = 0; i < nn; i++) {
    ma[i] = i * 7 % 101 - 50;
    mb[i] = i * 13 % 97 - 48;
  }
  for (int64_t i = 0; i < n; i++)
    for (int64_t j = 0; j < n; j++) {
      int64_t c = 0;
      for (int64_t k = 0; k < n; k++) c = c + ma[i * n + k] * mb[k * n + j];
      mc[i * n + j] = c;
    }
  for (int64_t i = 0; i < nn; i++) s = s + (mc[i] & 65535);
  printf("%d\n", (int)(s & 0x7fffffff));
  return 0;
}
