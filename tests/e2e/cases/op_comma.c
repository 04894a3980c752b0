// The comma operator: the left operand runs first, the right one is the value.
int n = 10;
for (i = 0, j = n; i < j; i += 3, j--) print i * 100 + j;
a = 1, b = 2;
print a + b;
x = a = 5, b = 7;                  // x = (a = 5), then b = 7
print x; print b;
x = (a++, a++, a);
print x;
print (a ? b, 99 : 6);
print (0 ? 1 : 2, 3);
s = 0;
while (s++, s < 5) ;
print s;
do s--, s--; while (s > 0 && (t = s, t > 10));
print s;
int q[3];
q[1, 2] = 9;
print q[2];
int twice(int k) { return k++, k * 2; }
int add(int u, int v) { return u + v; }
print twice(3);
print add((a = 1, 2), (b = 3, 4));
print a * 10 + b;
print aRgb8((1, 255), 0, 0) == aRgb8(255, 0, 0);
if (a = 0, b) print 42;
if ((a = 0, b) && 0) print 43; else print 44;
printf("%d %d\n", (a, 3), add((1, 2), 3));
k = 0;
again: if (k++, k < 4) goto again;
print k;
// In the conditions of break, continue and goto, in an unrolled loop, in groups.
j = 0;
for (i = 0; ; i++, j += 2) { if (i > 3, j > 10) break; }
print i * 100 + j;
k = 0;
L: k++, k++;
if (k < 7, k < 9) goto L;
print k;
s = 0;
unroll(3)
for (i = 0, t = 1; i < 10; i++, t *= 2) s += t;
print s;
for (i = 0; i < 5; i++) { if (s = s + 1, i == 3) continue; s += 100; }
print s;
int w[4] = {1, 2, 3, 4};
m = 0;
while (m++, w[m] < 4) ;
print m;
print (1, 2) + (3, 4) * (5, 6);
