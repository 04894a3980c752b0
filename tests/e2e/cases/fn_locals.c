// Parameters and int declarations are local to each call; every other name
// is the global. A local named like a global hides it from its declaration
// on; falling off the end returns 0, and a void function's value is 0.
int x = 5;
int y = 6;
int g = 1;
int shadow(int x) {
  print x;
  print y;
  int y = 100;
  print y;
  y = y + x;
  g = g + 1;
  return y;
}
print shadow(3);
print x;
print y;
print g;
int fresh(int n) {
  int a;
  int b = 7;
  print a;
  a = n;
  b = b + n;
  return a * 100 + b;
}
print fresh(1);
print fresh(2);
int nothing(int n) { n = n + 1; }
print nothing(4);
void show(int a, int b) { print a; print b; return; print 99; }
show(1, 2);
print show(3, 4);
void bump() { g = g + 10; }
bump();
bump();
print g;
// A parameter changed in a callee leaves the caller's variable alone.
int twice(int v) { v = v * 2; return v; }
int z = 21;
print twice(z);
print z;
int noArgs() { return 42; }
print noArgs() + 1;
