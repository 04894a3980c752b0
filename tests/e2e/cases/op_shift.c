// Shift counts are taken modulo the word width in both directions: counts
// 0, width - 1, width, width + 1, 100 and negative ones, on variables (run
// time) and on literals (folded). 1 << k >> k shows where the bit went.
one = 1; five = 5; neg = -8;
for (j = 0; j < 7; j++) {
  k = j == 0 ? 0 : j == 1 ? 31 : j == 2 ? 32 : j == 3 ? 33 : j == 4 ? 63 : j == 5 ? 64 : 100;
  print k; print (one << k) >> k; print (five << k) == 0; print neg >> k; print (one << k) < 0;
  kn = -k - 1;
  print five << kn >> kn; print neg >> kn;
}
print 1 << 31 >> 31; print 1 << 32; print 1 << 33; print 1 << 63 >> 63; print 1 << 64; print 1 << 65;
print -8 >> 64; print -8 >> 65; print 5 << -1 >> -1; print 5 << 0; print -8 >> 0;
x = 3; x <<= 4; print x; x >>= 2; print x; x <<= 64; print x;
print 2 << 3 + 1; print 1 << 2 < 5; print 3 << 2 >> 1;
