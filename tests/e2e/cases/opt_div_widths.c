// Division and remainder by values whose widths the optimizing tier cannot
// know (array elements) and by values whose ranges it knows (counters):
// both operands within 32 bits, one or both beyond (2^31, 2^32), negative,
// the most negative word. Quotients truncate toward zero and remainders
// take the dividend's sign, in every width.
m = 1;
for (; m > 0;) { m = m * 2; }
int v[14] = {0, 1, 7, 2147483647, 2147483647, 2147483647, 2147483647, -1, -7, -2147483647, 0, 0, 3, 64};
v[4] = v[4] + 1;
v[5] = v[5] * 2 + 1;
v[6] = v[6] * 2 + 2;
v[9] = v[9] - 1;
v[10] = m;
v[11] = m + 1;
for (i = 0; i < 14; i++) {
  for (j = 0; j < 14; j++) {
    if (v[j] != 0) {
      if (v[i] != m || v[j] != -1) { print v[i] / v[j]; print v[i] % v[j]; }
    }
  }
}
// A constant dividend: the divisor alone is tested.
s = 0;
for (j = 1; j < 14; j++) {
  if (v[j] != 0) { s = s + 4000000 / v[j] + 4000000 % v[j] - -4000000 / v[j] * 3; }
}
print s;
// Operands whose ranges are known: counters, and values just below and
// above 2^31.
t = 0;
for (i = 0; i < 300; i++) { for (j = 1; j < 40; j++) { t = t + i / j * 3 + i % j; } }
print t;
k = 2147483640;
for (i = 0; i < 16; i++) { x = k + i; print x / (i + 1); print x % (i + 1); }
// The variables hold their values after the loops.
print i;
print x;
