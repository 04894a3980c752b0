// Products by constants near powers of two (shifts with a subtraction or an
// addition, an lea with a shift) wrap at the word width as a multiply does:
// 0, -1, the most negative and the largest word, and values whose products
// wrap. The inputs come from an array so that the run computes them.
m = 1;
while (m + m > 0) m = m + m;
int v[8];
v[0] = 0;
v[1] = 0 - 1;
v[2] = 0 - m - m;
v[3] = m + m - 1;
v[4] = 123456789;
v[5] = 0 - 987654321;
v[6] = m + 12345;
v[7] = 7;
for (i = 0; i < 8; i++) {
  x = v[i];
  printf("%d %d %d %d\n", x * 31, x * 7, x * 63, x * 1023);
  printf("%d %d %d\n", x * 17, x * 33, x * 65);
  printf("%d %d %d %d\n", x * 6, x * 10, x * 12, x * 20);
  printf("%d %d %d %d\n", x * 24, x * 36, x * 40, x * 72);
  printf("%d\n", x * 75);
  printf("%d %d %d %d\n", x * 3, x * 5, x * 9, x * 15);
  printf("%d\n", x * 2147483647);
}
h = 0;
for (i = 0; i < 1000; i++) h = h * 31 + v[i & 7] + i;
print h;
h = 1;
for (i = 0; i < 1000; i++) h = h * 17 - h * 10 + (i ^ h * 24);
print h;
