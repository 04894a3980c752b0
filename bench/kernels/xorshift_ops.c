// xorshift as a C programmer writes it: the same random-number loop and
// Monte Carlo count as the xorshift kernel, with ^ and << (masked to 32
// bits, as the 64-bit words need, and >> masked to the 15 bits a logical
// shift of 32 bits keeps) in place of the idioms it uses.
// tuned: regVar(0, x, i, mask, a, b, hits);
mask = 65536 * 65536 - 1;
x = 463534242;
hits = 0;
for (i = 0; i < 10000000; i++) {
  x ^= x << 13 & mask;
  x ^= x >> 17 & 32767;
  x ^= x << 5 & mask;
  a = x & 32767;
  b = x >> 15 & 32767;
  if (a * a + b * b < 1073741824) { hits++; }
}
print hits;
