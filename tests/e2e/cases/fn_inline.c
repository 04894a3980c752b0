// Small functions of every shape, called from the main code and from other
// functions; the optimizing tier inlines these calls, and every mode prints
// the same. The last call of leaf goes one call too deep: it stops with
// "call depth exceeded" at that call, inlined into deep or not.
int g = 0;
int sq(int x) { return x * x; }
int max2(int a, int b) { if (a > b) return a; return b; }
int clamp(int v, int lo, int hi) { return max2(lo, v) < hi ? max2(lo, v) : hi; }
void bump(int by) { g = g + by; }
int firstOver(int limit) { for (int i = 0; i < 100; i++) { if (sq(i) > limit) return i; } return -1; }
int withGoto(int n) { int c = 0; again: c++; if (c < n) goto again; return c; }
int numLabel(int n) { if (n > 0) goto 1; n = 0 - n; 1: return n + 1; }
int doubled(int a) { a = a * 2; g = g + a; return a; }
int setsG(int a) { g = a; return g + a; }
int sumTo(int n) { int t[n]; for (int i = 0; i < n; i++) t[i] = i; int s = 0; for (int i = 0; i < n; i++) s = s + t[i]; return s; }
int twoSums(int n) { return sumTo(n) + sumTo(n + 1); }
int leaf(int x) { return x + 1; }
int deep(int n) { if (n == 0) return leaf(0); return deep(n - 1); }
print sq(7);
print sq(sq(3)) + max2(3, 9) + max2(9, 3);
print clamp(5, 0, 3);
print clamp(-5, 0, 3);
bump(5);
bump(g);
print g;
print firstOver(50);
print withGoto(4);
print numLabel(4) + numLabel(-4);
int k = 3;
print doubled(k);
print k;
print setsG(g);
print g;
int s = 0;
for (int i = 0; i < 20; i++) s = s + sq(i) + max2(i, 10);
print s;
print sumTo(5) + twoSums(3);
print deep(99998);
print deep(99999);
print 5;
