/* Fixed-point n-body: 256 bodies on a 1024 x 1024 torus for 600 steps; every
   pair's pull takes one division. Prints the sum of the positions over all
   steps. */
#include <stdio.h>
#include <stdint.h>

enum { N = 256 };
static int64_t px[N], py[N], vx[N], vy[N];

int main(void) {
  int64_t seed = 7;
  for (int i = 0; i < N; i++) {
    seed = (seed * 75 + 74) % 65537;
    px[i] = seed % 1024;
    seed = (seed * 75 + 74) % 65537;
    py[i] = seed % 1024;
  }
  int64_t sum = 0;
  for (int step = 0; step < 600; step++) {
    for (int i = 0; i < N; i++) {
      int64_t ax = 0, ay = 0, xi = px[i], yi = py[i];
      for (int j = 0; j < N; j++) {
        int64_t dx = px[j] - xi, dy = py[j] - yi;
        int64_t f = 4000000 / (dx * dx + dy * dy + 64);
        ax += dx * f;
        ay += dy * f;
      }
      vx[i] = vx[i] + (ax >> 10) - (vx[i] >> 4);
      vy[i] = vy[i] + (ay >> 10) - (vy[i] >> 4);
    }
    for (int i = 0; i < N; i++) {
      px[i] = (px[i] + (vx[i] >> 8)) & 1023;
      py[i] = (py[i] + (vy[i] >> 8)) & 1023;
      sum += px[i] * 3 + py[i];
    }
  }
  printf("%d\n", (int)sum);
  return 0;
}
