// More live values than registers: twenty variables carried around a loop,
// each updated from its neighbours, then an expression that keeps many
// temporaries alive at once.
a = 1; b = 2; c = 3; d = 4; e = 5; f = 6; g = 7; h = 8; i = 9; j = 10;
k = 11; l = 12; m = 13; n = 14; o = 15; p = 16; q = 17; r = 18; s = 19; t = 20;
for (x = 0; x < 50; x++) {
  a = a + b; b = b + c; c = c + d; d = d + e; e = e + f; f = f + g; g = g + h;
  h = h + i; i = i + j; j = j + k; k = k + l; l = l + m; m = m + n; n = n + o;
  o = o + p; p = p + q; q = q + r; r = r + s; s = s + t; t = t + a;
  a = a & 65535; c = c & 65535; e = e & 65535; g = g & 65535; i = i & 65535;
  k = k & 65535; m = m & 65535; o = o & 65535; q = q & 65535; s = s & 65535;
  b = b & 65535; d = d & 65535; f = f & 65535; h = h & 65535; j = j & 65535;
  l = l & 65535; n = n & 65535; p = p & 65535; r = r & 65535; t = t & 65535;
}
print a; print b; print c; print d; print e; print f; print g; print h; print i; print j;
print k; print l; print m; print n; print o; print p; print q; print r; print s; print t;
print (a + b) * (c + d) - (e + f) * (g + h) + (i + j) * (k + l) - (m + n) * (o + p) + (q + r) * (s + t);
print ((a * b + c) * (d * e + f) + (g * h + i)) * ((j * k + l) + (m * n + o) * (p * q + r));
