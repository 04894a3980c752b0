// Table-driven CRC-32 over a one-megabyte buffer of pseudo-random bytes, 40
// times over. The script has no xor, so a ^ b is written a + b - 2 * (a & b);
// its right shift is arithmetic, so a shifted 32-bit value is masked. Prints
// the low 31 bits of the final CRC.
// tuned: regVar(0, i, c, t, buf, table);
mask = 65536 * 65536 - 1;
poly = 1994146192 * 2;
int table[256];
for (n = 0; n < 256; n++) {
  c = n;
  for (k = 0; k < 8; k++) {
    if (c & 1) {
      c = c >> 1 & 2147483647;
      c = c + poly - 2 * (c & poly);
    } else {
      c = c >> 1 & 2147483647;
    }
  }
  table[n] = c;
}
len = 1048576;
int buf[len];
seed = 3;
for (i = 0; i < len; i++) {
  seed = (seed * 75 + 74) % 65537;
  buf[i] = seed & 255;
}
c = mask;
for (rep = 0; rep < 40; rep++) {
  for (i = 0; i < len; i++) {
    t = table[c + buf[i] - 2 * (c & buf[i]) & 255];
    c = c >> 8 & 16777215;
    c = c + t - 2 * (c & t);
  }
}
print mask - c & 2147483647;
