// Calls in conditions, loops and arguments; returns from inside loops;
// arguments are evaluated left to right.
int limit = 4;
int less(int a, int b) { if (a < b) { return 1; } return 0; }
int firstOver(int a[], int n, int v) {
  int i;
  for (i = 0; i < n; i++) {
    if (a[i] > v) { return i; }
  }
  return -1;
}
int t[6] = {2, 9, 4, 16, 3, 25};
int i;
for (i = 0; less(i, limit); i++) { print i * i; }
if (less(1, 2)) { print 100; } else { print 200; }
if (less(2, 1) == 0) { print 300; }
// Index 3 comes back, as 16 is the first element above 10.
print firstOver(t, 6, 10);
print firstOver(t, 6, 99);
int calls = 0;
int next() { calls = calls + 1; return calls; }
int pair(int a, int b) { return a * 10 + b; }
print pair(next(), next());
// calls is already 2, so the arguments are 3 * 2 and 4 + 1, giving 65.
print pair(next() * 2, next() + 1);
int k = 5;
// The first argument must be taken as 5 before the second stores 7: 57, not 77.
print pair(k, k = 7);
print pair(k++, k);
print k;
int sq(int v) { return v * v; }
print sq(sq(3)) + sq(2);
int n = 0, total = 0;
while3: if (n < 3) { total = total + sq(n + 1); n++; goto while3; }
print total;
int loops(int m) {
  int a, b, c = 0;
  for (a = 0; a < m; a++) {
    for (b = 0; b < m; b++) {
      c = c + 1;
      // With m = 3 the seventh pass has a = 2, b = 0 and returns 200; m = 2 ends after four
      // passes.
      if (c == 7) { return a * 100 + b; }
    }
  }
  return c;
}
print loops(3);
print loops(2);
