// A declaration with values assigns each one when the statement runs, in
// order, as an assignment would; declarators without a value are left as
// they are.
int x = 5;
print x;
int p = 1, q, r = p + 1;
print p;
print q;
print r;
q = 9;
int q, r = q * 2;
print q;
print r;
int n = 3;
int a[n];
a[n - 1] = 7;
print a[2];
int c = aRgb8(1, 2, 3), d = (4 + 5) * 2, e = 'A';
print c;
print d;
print e;
for (i = 0; i < 3; i++) {
  int s = i * 10;
  print s;
}
int w = x + p, z = w * w;
print z;
AWindow win;
int y;
print y;
