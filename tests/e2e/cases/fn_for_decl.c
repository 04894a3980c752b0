// In a function, a for header's declaration makes a local of the function
// from the declaration on, as an "int" statement before the loop would: a
// global of the same name is left alone, and each call has its own.
int i = 99;
int j = 7;
int sum(int n) {
  int s = 0;
  for (int i = 0, j = n; i < j; i++) s = s + i;
  print i;
  print j;
  return s;
}
print sum(4);
print i;
print j;
// Recursion inside the loop: the caller's loop variable survives the call.
int walk(int d) {
  int c = 0;
  for (int i = 0; i < 2; i++) {
    if (d > 0) c = c + walk(d - 1);
    c = c + 1;
  }
  return c;
}
print walk(3);
print i;
int fib(int n) {
  int a = 0, b = 1;
  for (int k = 0; k < n; k++) { int t = a + b; a = b; b = t; }
  return a;
}
print fib(10);
print k;
// Two loops declaring the same name, nested loops, and the local after the loop.
int pairs(int n) {
  int s = 0;
  for (int i = 0; i < n; i++) for (int m = i; m < n; m++) s++;
  for (int i = n; i > 0; i--) s = s + 100;
  return s * 10 + i;
}
print pairs(3);
print i;
void count(int n) { for (int i = 0; i < n; i++) print i; }
count(2);
print i;
