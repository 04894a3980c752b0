// Self-calls in returns (E + f(...), f(...) + E, a plain tail call) that
// the optimizing tier turns into loops with an accumulator, and functions
// it must leave as they are; every mode prints the same.
int g = 0;
int fib(int n) { if (n < 2) { return n; } return fib(n - 1) + fib(n - 2); }
int sum(int n) { if (n == 0) return 0; return n + sum(n - 1); }
int tri(int n) { if (n <= 0) return 7; return tri(n - 1) + n * 3 - 1; }
int gcd(int a, int b) { if (b == 0) return a; return gcd(b, a % b); }
int swap(int a, int b, int k) { if (k == 0) return a * 10 + b; return swap(b, a, k - 1); }
int fresh(int n) { int x; x = x + n; if (n == 0) return x; return fresh(n - 1) + x; }
int early(int n, int m) { if (n > m) return n - m; for (int i = 0; i < 3; i++) g = g + i; return (n + m) + early(n + 2, m + 1); }
int wrap(int n) { if (n == 0) return 1; return 2147483647 + wrap(n - 1); }
// The addend reads a global that the call writes, before or after it.
int after(int n) { g = g + 1; if (n == 0) return 0; return after(n - 1) + g; }
int before(int n) { g = g + 1; if (n == 0) return 0; return g + before(n - 1); }
// The sum goes into a global before it is returned.
int setg(int n) { if (n == 0) return 0; return (g = setg(n - 1) + n); }
// A local array belongs to each call.
int arr(int n) { int a[2]; a[0] = n; if (n == 0) return 0; return a[0] + arr(n - 1); }
print fib(20);
print sum(1000) + sum(0);
print tri(10);
print gcd(1071, 462) + gcd(17, 5);
print swap(1, 2, 3) + swap(1, 2, 4) * 100;
print fresh(5);
print early(1, 6);
print g;
print wrap(3);
g = 0;
print after(5);
g = 0;
print before(5);
print setg(10) + g;
print arr(50);
print sum(99998);
