// Quotients and remainders by powers of two: of values that are never
// negative (counters from 0, masked values, values a compare bounds), which
// the optimizing tier makes shifts and masks, and of values that may be
// negative or wrap, which keep the signed results.
s = 0;
for (i = 0; i < 1000; i++) { s = s + i % 16 + i / 8 + (i + 255) % 256 + (i & 1023) / 4; }
print s;
t = 0;
for (i = 0; i < 100; i++) { j = i - 50; t = t + j % 8 + j / 4 - j % -8 * 3 + j / -4; }
print t;
u = 0;
for (i = 10; i > -10; i--) { u = u + i % 4 * 100 + i / 2; }
print u;
n = 5;
for (i = 0; i < 3; i++) { n = n - 4; print n % 2; print n / 2; }
v = 0;
for (i = -20; i < 20; i++) { if (i >= 3) { v = v + i % 8; } if (i < 3) { v = v + i % 8 * 10; } }
print v;
m = 1;
for (i = 0; i < 40; i++) { m = m * 3; }
print m % 64;
print m / 64 % 1000;
w = 2147483000;
for (i = 0; i < 3; i++) { w = w + 400; print w % 1024; }
