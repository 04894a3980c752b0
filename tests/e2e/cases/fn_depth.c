// The call depth is bounded: 100000 calls deep run, one more stops the run
// with "call depth exceeded" at the call that went too deep.
int d = 0;
int deep(int n, int a, int b, int c) {
  int e = a + b, f = c + n;
  d = n;
  if (n == 0) { return e + f; }
  return deep(n - 1, a, b, c) + 1;
}
print deep(99999, 1, 2, 3);
int down(int n) { d = n; return down(n + 1); }
print down(1);
print 5;
