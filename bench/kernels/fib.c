// Recursive Fibonacci: fib(32) by its doubly recursive definition, about
// seven million calls of a function with one parameter. Prints 2178309.
int fib(int n) {
  if (n < 2) { return n; }
  return fib(n - 1) + fib(n - 2);
}
print fib(32);
