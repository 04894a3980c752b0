// do ... while: the body runs before the first test, as a block or one statement, with break and continue (continue goes to the test).
i = 0;
do { print i; i++; } while (i < 3);
do print 100 + i; while (0);
do i++; while (i < 10);
print i;
n = 0; s = 0;
do { n++; if (n % 2 == 0) continue; if (n > 7) break; s = s + n; } while (n < 20);
print n;
print s;
a = 0;
do { b = 0; do b++; while (b < 3); a = a + b; } while (a < 9);
print a;
for (r = 0; r < 2; r++) do { print r * 7; } while (0);
