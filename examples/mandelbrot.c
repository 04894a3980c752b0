// mandelbrot.c: the Mandelbrot set in fixed-point arithmetic, drawn into a
// window. Numbers carry 24 fraction bits (1.0 is 16777216); mul64shr forms
// the full product of two of them and shifts it back into place, so the
// same script gives the same picture in runner32 and runner64.
//   runner64 examples/mandelbrot.c -wait     (close the window to end)
// It is written in the first version's style (braces around every body,
// no while or else if), which every later version runs unchanged.
w = 320;
h = 240;
maxIter = 64;
aOpenWin(w, h, "Mandelbrot", 0);

one = 16777216;
four = 4 * one;
// The view: x from -2.25 to 0.95, y from -1.2 to 1.2.
x0 = -37748736;
y0 = -20132659;
// 3.2 / 320 = 0.01 per pixel.
step = 167772;

total = 0;
for (py = 0; py < h; py++) {
  ci = y0 + py * step;
  for (px = 0; px < w; px++) {
    cr = x0 + px * step;
    zr = 0;
    zi = 0;
    n = 0;
    for (n = 0; n < maxIter; n++) {
      zr2 = mul64shr(zr, zr, 24);
      zi2 = mul64shr(zi, zi, 24);
      if (zr2 + zi2 > four) break;
      zi = mul64shr(zr, zi, 23) + ci;
      zr = zr2 - zi2 + cr;
    }
    total = total + n;
    if (n == maxIter) {
      c = 0;
    } else {
      c = aRgb8((n * 4) & 255, (n * 16) & 255, 128 + (n * 2) & 255);
    }
    aSetPix0(0, px, py, c);
  }
}
prints "total iterations:";
print total;
time;
aWait(0);
