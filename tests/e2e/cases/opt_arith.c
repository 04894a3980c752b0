// Arithmetic through the register allocator: division and remainder by
// variables (the divisor in any register), shifts by variable counts,
// products, negation, compares stored as values, arrays indexed by
// expressions, mul64shr with constant and variable counts.
int a[16];
for (i = 0; i < 16; i++) { a[i] = i * i - 7 * i + 3; }
s = 0;
for (i = 1; i < 16; i++) {
  d = i - 8;
  if (d == 0) { d = 3; }
  q = a[i] / d; r = a[i] % d;
  s = s + q * 31 + r;
  sh = a[i] >> (i & 7);
  s = s + sh + (- a[15 - i]) + (a[i] < d) + (a[i] >= q) * 2;
  s = s + mul64shr(a[i], 1000 + i, 3) + mul64shr(i, 100000, i & 15);
}
print s;
x = 100;
y = x / 7 + x % 7 + x / -7 + x % -7 + (- x) / 7 + (- x) % 7;
print y;
b = 0;
for (i = 0; i < 16; i++) { b = b + a[(i * 5) & 15] * a[(i + 3) & 15]; }
print b;
