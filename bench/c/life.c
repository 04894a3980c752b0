/* Life on a 256 x 256 torus for 400 generations, the neighbours' rows and
   columns wrapped with %. Prints the number of live cells at the end. */
#include <stdio.h>
#include <stdint.h>

enum { W = 256, NN = W * W };
static int64_t g[NN], h[NN];

int main(void) {
  int64_t seed = 1;
  for (int64_t i = 0; i < NN; i++) {
    seed = (seed * 75 + 74) % 65537;
    if (seed < 21000) g[i] = 1;
  }
  for (int gen = 0; gen < 400; gen++) {
    for (int64_t y = 0; y < W; y++) {
      int64_t ym = (y + W - 1) % W * W, yc = y * W, yp = (y + 1) % W * W;
      for (int64_t x = 0; x < W; x++) {
        int64_t xm = (x + W - 1) % W, xp = (x + 1) % W;
        int64_t n = g[ym + xm] + g[ym + x] + g[ym + xp] + g[yc + xm] + g[yc + xp] +
                    g[yp + xm] + g[yp + x] + g[yp + xp];
        int64_t c = 0;
        if (n == 3) c = 1; else if (n == 2) c = g[yc + x];
        h[yc + x] = c;
      }
    }
    for (int64_t i = 0; i < NN; i++) g[i] = h[i];
  }
  int64_t live = 0;
  for (int64_t i = 0; i < NN; i++) live += g[i];
  printf("%d\n", (int)live);
  return 0;
}
