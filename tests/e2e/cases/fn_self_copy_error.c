// A run-time error in the innermost copy of a recursion copied into itself
// names the statement of the body where it happened.
int g(int n) {
  if (n < 2) { return 100 / n; }
  return g(n - 1) + g(n - 2);
}
print g(9);
