// Life on a 256 x 256 torus for 400 generations, the neighbours' rows and
// columns wrapped with %. Prints the number of live cells at the end.
// tuned: regVar(0, x, xm, xp, n, ym, yc, yp, g);
w = 256;
nn = w * w;
int g[nn];
int h[nn];
seed = 1;
for (i = 0; i < nn; i++) {
  seed = (seed * 75 + 74) % 65537;
  if (seed < 21000) { g[i] = 1; }
}
for (gen = 0; gen < 400; gen++) {
  for (y = 0; y < w; y++) {
    ym = (y + w - 1) % w * w;
    yc = y * w;
    yp = (y + 1) % w * w;
    for (x = 0; x < w; x++) {
      xm = (x + w - 1) % w;
      xp = (x + 1) % w;
      n = g[ym + xm] + g[ym + x] + g[ym + xp] + g[yc + xm] + g[yc + xp] + g[yp + xm] + g[yp + x] + g[yp + xp];
      c = 0;
      if (n == 3) { c = 1; } else { if (n == 2) { c = g[yc + x]; } }
      h[yc + x] = c;
    }
  }
  for (i = 0; i < nn; i++) { g[i] = h[i]; }
}
live = 0;
for (i = 0; i < nn; i++) { live = live + g[i]; }
print live;
