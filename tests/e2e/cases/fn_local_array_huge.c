// A local array larger than memory can hold is a run-time error at its
// declaration, in every call of the recursion that asks for it. (The
// sanitizer build warns on stderr about the size, so runner64's note is
// not compared.)
int f(int n, int size) {
  int a[size];
  a[0] = n;
  if (n == 0) return a[0];
  return f(n - 1, size * 1000) + a[0];
}
print f(1, 10);
print f(3, 1000000);
print 99;
