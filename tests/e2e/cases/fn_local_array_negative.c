// A local array of negative size, four calls deep, is a run-time error at
// its declaration; what the calls printed before stays.
int f(int n, int size) {
  int a[size];
  if (n == 0) return 1;
  a[0] = n;
  print a[0];
  return f(n - 1, size - 2) + a[0];
}
print f(2, 9);
print f(4, 5);
print 99;
