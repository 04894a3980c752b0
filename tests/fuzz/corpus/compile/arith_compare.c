// Comparisons are signed and store exactly 0 or 1.
int v[4] = { 5, 7, 0, 1 };
a = v[0];
b = v[1];
n = 0 - v[3];
print (a < b) * 10 + (a > b);
print (a == 5) + (a != 5) * 2 + (b >= 7) * 4 + (b <= 6) * 8;
print (n < v[2]) + (n > a);
x = a < b;
y = a >= b;
print x * 100 + y;
print (a == a) + (a == a) + (a == a);
for (w = 1; w > 0; w = w * 2) { }
// Doubling stops once w wraps to the most negative word, so w - 1 wraps to the largest one; both
// compares hold and this prints 3.
print (w - 1 > w) + (n < w - 1) * 2;
print (a < b) == 1;
print (b < a) == 0;
c = (a <= a) & (b >= b);
print c;
print 2 < 3 == 1;
s = 0;
for (i = 0; i < 10; i++) { s = s + (i < 5) + (i == 9) * 100; }
print s;
