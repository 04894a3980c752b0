// Element increments: "a[i]++" yields the old value and "++a[i]" the new
// one, both store the element back; the index is evaluated once.
int a[4];
i = 1;
a[i]++;
a[i]++;
print a[i];
print a[1]++;
print a[1];
print ++a[1];
print a[1];
x = a[i]++ + 10;
print x;
y = 100 + ++a[i];
print y;
print a[1];
k = 0;
a[k++]++;
print k;
print a[0];
++a[k++];
print k;
print a[1];
// A histogram.
int h[4];
for (j = 0; j < 10; j++) { h[j & 3]++; }
print h[0];
print h[1];
print h[2];
print h[3];
// In a loop's step, and in an unrolled loop.
int c[2];
for (j = 0; j < 5; c[0]++) { j++; }
print c[0];
unroll(2)
for (j = 0; j < 7; j++) { ++c[1]; }
print c[1];
// An element of an array of arrays.
int rows[2];
int r1[3];
rows[1] = r1;
rows[1][2]++;
++rows[1][2];
print r1[2];
