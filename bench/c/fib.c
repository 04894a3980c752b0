/* Recursive Fibonacci: fib(32) by its doubly recursive definition, about
   seven million calls of a function with one parameter. Prints 2178309. */
#include <stdio.h>
#include <stdint.h>

static int64_t fib(int64_t n) {
  if (n < 2) return n;
  return fib(n - 1) + fib(n - 2);
}

int main(void) {
  printf("%d\n", (int)fib(32));
  return 0;
}
