// Recursion: factorial, Fibonacci, Ackermann and mutual recursion, with
// calls written before the functions they call are defined.
print fact(10);
print fib(20);
print ack(2, 3);
print ack(3, 3);
print isEven(10);
print isEven(7);
print isOdd(7);
int fact(int n) {
  if (n < 2) { return 1; }
  return n * fact(n - 1);
}
int fib(int n) {
  if (n < 2) { return n; }
  return fib(n - 1) + fib(n - 2);
}
int ack(int m, int n) {
  if (m == 0) { return n + 1; }
  if (n == 0) { return ack(m - 1, 1); }
  return ack(m - 1, ack(m, n - 1));
}
int isEven(int n) { if (n == 0) { return 1; } return isOdd(n - 1); }
int isOdd(int n) { if (n == 0) { return 0; } return isEven(n - 1); }
// Each call's temporaries are its own: the sum keeps the first call's value.
int tri(int n) { if (n == 0) { return 0; } return n + tri(n - 1) * 1; }
print tri(100);
print fib(15) * 2 + fact(5);
