// Loops whose counter only indexes arrays and counts the rounds test the element pointer under -O (also with steps other than 1, which leave the counter beyond the bound); the counter has the value the interpreter gives after each loop, and the elements are those it writes.
int a[40]; int b[40]; int m[30];
for (i = 0; i < 40; i++) { a[i] = 7; }
print i;
s = 0;
for (i = 2; i < 40; i++) { if (a[i]) s++; }
print i; print s;
for (i = 0; i < 37; i++) { b[i + 3] = i; }
print i; print b[3] + b[39];
for (i = 0; i < 20; i++) { a[2 * i] = 5; }
print i; print a[38] + a[39];
for (i = -3; i < 10; i++) { a[i + 3] = 1; }
print i; print a[0] + a[12] + a[13];
for (i = 0; 25 > i; i++) { b[i] = 2; }
print i;
for (i = 0; i < 30; i++) { a[i] = a[i] + b[29 - i]; }
print i; print a[0] + a[29];
for (r = 0; r < 6; r++) { for (c = 0; c < 5; c++) { m[r * 5 + c] = r; } }
print r; print c; print m[29] + m[7];
aSeed(12345);
n = (aXorShift32() & 15) + 20;
st = aXorShift32() & 3;
for (i = st; i < n; i++) { b[i] = 9; }
print i == n;
t = 0;
for (i = 0; i < n; i++) { t = t + b[i]; }
print i == n; print t > 0;
z = n & 7;
for (i = 0; i < z; i++) { a[i] = 3; }
print i == z;
for (i = 0; i < 40; i++) { if (a[i] == 3) break; b[i] = 4; }
print i;
w = 0;
for (i = 10; i < 11; i++) { a[i] = 6; }
print i; print a[10];
for (j = 1; j < 39; j = j + 3) { a[j] = 8; }
print j; print a[37] + a[38];
k = (aXorShift32() & 3) + 2;
for (j = 0; j < 35; j = j + k) { b[j] = 1; }
print j - 35 < k; print j >= 35;
for (i = 2; i < 7; i++) { for (j = i + i; j < 38; j = j + i) { a[j] = 0; } }
print i; print j;
t = 0;
for (i = 0; i < 38; i++) { t = t + a[i]; }
print t;
