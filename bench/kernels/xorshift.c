// A random-number loop: xorshift32 computed in the script (xor as
// a + b - 2 * (a & b), left shifts as products masked to 32 bits), used as a
// Monte Carlo count of points inside a quarter circle.
// tuned: regVar(0, x, t, i, mask, a, b, hits);
mask = 65536 * 65536 - 1;
x = 463534242;
hits = 0;
for (i = 0; i < 10000000; i++) {
  t = x * 8192 & mask;
  x = x + t - 2 * (x & t);
  t = x >> 17 & 32767;
  x = x + t - 2 * (x & t);
  t = x * 32 & mask;
  x = x + t - 2 * (x & t);
  a = x & 32767;
  b = x >> 15 & 32767;
  if (a * a + b * b < 1073741824) { hits++; }
}
print hits;
