// Arrays with initialiser lists: as long as the array, shorter (the rest
// stays 0), longer (only the declared number of words is copied), strings
// and a minus sign as values, re-running a declaration.
int a[3] = { 1, 2, 3 };
print a[0] + a[1] + a[2];
int b[5] = { 4, 5 };
print b[0];
print b[1];
print b[2];
print b[4];
int before[2] = { 20, 21 };
int c[2] = { 7, 8, 9, 10, 11, 12, 13, 14 };
int after[2] = { 30, 31 };
print c[0];
print c[1];
print before[0] + before[1];
print after[0] + after[1];
int d[3] = { 1, -5 };
print d[0];
print d[1];
print d[2];
int s[2] = { "first", "second" };
prints s[1];
prints s[0];
v = 6;
int e[2] = { v, 3 };
print e[0] + e[1];
for (i = 0; i < 2; i++) {
  int f[2] = { 40, 41 };
  print f[i];
  f[i] = 0;
}
