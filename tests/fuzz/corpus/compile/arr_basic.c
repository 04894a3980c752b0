// Arrays: declaration (zero-filled), indexed stores and loads with computed
// indexes, an array of arrays, an array declared with a computed size, and
// the right-associative store.
int a[10];
print a[3];
for (i = 0; i < 10; i++) { a[i] = i * i; }
print a[0] + a[9];
s = 0;
for (i = 1; i < 10; i++) { s = s + a[i] - a[i - 1]; }
print s;
int rows[2];
int r0[3];
int r1[3];
rows[0] = r0;
rows[1] = r1;
rows[1][2] = 7;
rows[0][0] = rows[1][2] + 1;
print r1[2];
print r0[0];
print rows[0][0] * rows[1][2];
n = 3;
int b[n + 2];
b[4] = 11;
print b[4];
x = b[1] = b[2] = 5;
print x + b[1] + b[2];
b[0] = 9;
y = b[0]++;
print y;
print b[0];
k = 2;
print a[k + 1] + a[a[2]];
int e[0];
print 1;
