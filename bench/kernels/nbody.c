// Fixed-point n-body: 256 bodies on a 1024 x 1024 torus for 600 steps; every
// pair's pull takes one division. Prints the sum of the positions over all
// steps.
// tuned: regVar(0, j, dx, dy, f, ax, ay, xi, yi);
n = 256;
int px[n];
int py[n];
int vx[n];
int vy[n];
seed = 7;
for (i = 0; i < n; i++) {
  seed = (seed * 75 + 74) % 65537;
  px[i] = seed % 1024;
  seed = (seed * 75 + 74) % 65537;
  py[i] = seed % 1024;
}
sum = 0;
for (step = 0; step < 600; step++) {
  for (i = 0; i < n; i++) {
    ax = 0;
    ay = 0;
    xi = px[i];
    yi = py[i];
    for (j = 0; j < n; j++) {
      dx = px[j] - xi;
      dy = py[j] - yi;
      f = 4000000 / (dx * dx + dy * dy + 64);
      ax = ax + dx * f;
      ay = ay + dy * f;
    }
    vx[i] = vx[i] + (ax >> 10) - (vx[i] >> 4);
    vy[i] = vy[i] + (ay >> 10) - (vy[i] >> 4);
  }
  for (i = 0; i < n; i++) {
    px[i] = px[i] + (vx[i] >> 8) & 1023;
    py[i] = py[i] + (vy[i] >> 8) & 1023;
    sum = sum + px[i] * 3 + py[i];
  }
}
print sum;
