// int a[R][C]; is R row addresses, each row C words, all 0, so a[i][j] is
// an index of an index as in C; the sizes are computed when it runs, and
// more sizes (up to four) make rows of rows. A row is an array like any
// other. In a function every call makes its own, freed when it returns.
n = 3;
int a[n][n + 1];
for (i = 0; i < n; i++)
  for (j = 0; j <= n; j++) a[i][j] = i * 10 + j;
print a[2][3] + a[1][0];                 // 33
print a[0][0] + a[2][0];                 // 20
row = a[1];
row[2] = -5;
print a[1][2];                           // -5
a[0][1] += 100;
a[2][2]++;
print a[0][1] * 1000 + a[2][2];          // 101023
int b[2][3][4];
b[1][2][3] = 7;
print b[1][2][3] + b[0][0][0] + b[1][1][1];   // 7
int d[2][2][2][2];
d[1][0][1][1] = 9;
print d[1][0][1][1] + d[0][1][0][0];     // 9
int e[0][5];
int z[4][0];
print 1;                                 // empty sizes are fine
int sumRow(int r[], int c) { int s = 0; for (int k = 0; k < c; k++) s += r[k]; return s; }
int total(int m[][4], int r) { int s = 0; for (int k = 0; k < r; k++) s += sumRow(m[k], 4); return s; }
print total(a, n);                       // 222
int fresh(int depth) {
  int t[2][depth + 1];
  t[1][depth] = t[1][depth] + depth;     // 0 + depth: every call's own rows
  if (depth > 0) fresh(depth - 1);
  return t[1][depth] * 10 + t[0][0];
}
print fresh(4);                          // 40
for (k = 0; k < 1000; k++) fresh(3);     // each call frees its rows
print fresh(2);                          // 20
int a[2][2];
print a[1][1];                           // 0: a declaration that runs again makes new rows
