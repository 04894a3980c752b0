/* Fixed-point Mandelbrot, 16.16: 1280 x 960 points, at most 255 iterations
   each; products are formed in 64 bits and shifted. Prints the total
   iteration count. */
#include <stdio.h>
#include <stdint.h>

static int32_t mulshr(int32_t a, int32_t b, int s) { return (int32_t)(((int64_t)a * b) >> s); }

int main(void) {
  int64_t total = 0;
  for (int32_t py = 0; py < 960; py++) {
    int32_t ci = py * 205 - 98304;
    for (int32_t px = 0; px < 1280; px++) {
      int32_t cr = px * 205 - 163840, zr = 0, zi = 0;
      for (int k = 0; k < 255; k++) {
        int32_t zr2 = mulshr(zr, zr, 16), zi2 = mulshr(zi, zi, 16);
        if (zr2 + zi2 > 262144) break;
        zi = mulshr(zr, zi, 15) + ci;
        zr = zr2 - zi2 + cr;
        total++;
      }
    }
  }
  printf("%d\n", (int)(int32_t)(uint32_t)total);
  return 0;
}
