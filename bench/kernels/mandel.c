// Fixed-point Mandelbrot, 16.16: 1280 x 960 points of the plane from -2.5-1.5i
// to 1.5+1.5i, at most 255 iterations each. Prints the total iteration count.
// tuned: regVar(0, zr, zi, zr2, zi2, k, total, cr, ci);
total = 0;
for (py = 0; py < 960; py++) {
  ci = py * 205 - 98304;
  for (px = 0; px < 1280; px++) {
    cr = px * 205 - 163840;
    zr = 0;
    zi = 0;
    for (k = 0; k < 255; k++) {
      zr2 = mul64shr(zr, zr, 16);
      zi2 = mul64shr(zi, zi, 16);
      if (zr2 + zi2 > 262144) break;
      zi = mul64shr(zr, zi, 15) + ci;
      zr = zr2 - zi2 + cr;
      total++;
    }
  }
}
print total;
