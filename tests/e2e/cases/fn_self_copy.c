// Recursions whose self-calls the optimizing tier replaces by one copy of
// the body each (the copy's own self-calls stay calls), and calls in a row
// whose depth counts cancel; every mode prints the same.
int g = 0;
int fib(int n) { if (n < 2) { return n; } return fib(n - 1) + fib(n - 2); }
// Two self-calls that are no loop's rounds: two copies, one after the other.
int twice(int n) { g = g + 1; if (n <= 0) return 1; return twice(n - 1) * 3 - twice(n - 2); }
// A local and a parameter written before a self-call and read after it.
int mix(int a, int b) { int x = a * 2 + b; if (a <= 0) return x; int y = mix(a - 1, x % 7); x = x + y; return x - mix(a - 2, y & 3); }
// A small function, inlined into the copy as well.
int sq(int v) { return v * v; }
int sqsum(int n) { if (n <= 0) return 0; return sq(n) + sqsum(n - 1) - sqsum(n - 2) + 1; }
// Calls in a row: between their depth counts only a global and values.
int in = 0;
int two(int n) { int a = fib(n); in = a; return a + fib(n + 1) + fib(n + 2); }
print fib(20);
print twice(10);
print g;
print mix(8, 3);
print sqsum(12);
print two(9);
print in;
print fib(10) + fib(11) * 2;
