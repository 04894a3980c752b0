// A declaration list makes every array it declares, part by part in the order written, at the
// top level and in a function (its own arrays): one row per form.
int a[3], b; a[1] = 2; print a[1];                                 // 2
int x = 1, c[3], y = x + 1; c[2] = y; print c[2] + x;              // 3
int n = 4, d[n], m[2][3], k = 7; d[3] = k; m[1][2] = 9; print d[3] + m[1][2];   // 16
int e[2] = {5, -6}, f[2], g = 3; f[1] = g; print e[0] + e[1] + f[1];           // 2
int h, p[2] = {1, 2}, q[1] = {40}; print p[1] + q[0];               // 42
int r[2] = {3, 4}, s[2]; s[0] = 10; print r[1] + s[0];              // 14
int t[2] = {8, 9}, u = 5; print t[1] + u;                           // 14
int w[n], z[n + 1]; w[3] = 1; z[4] = 2; print w[3] + z[4] + w[0];   // 3
int g2[2][2], g3[2][2][2], one = 1; g3[1][1][1] = one; g2[1][0] = 5; print g3[1][1][1] + g2[1][0];  // 6
AWindow win, warr[2]; warr[1] = 7; print warr[1];                   // 7
int sizes[2], sq[3]; sizes[0] = 3; print sizes[0] + sq[2];          // 3
int local(int k) {
  int v[k], total = 0, rows[2][k];
  for (int i = 0; i < k; i++) { v[i] = i; rows[1][i] = i * 10; }
  for (int i = 0; i < k; i++) total += v[i] + rows[1][i];
  return total;
}
print local(3);                                                     // 33
print local(5);                                                     // 110
void fill(int k) { int a2[k], b2 = k * 2, c2[b2]; a2[k - 1] = 1; c2[b2 - 1] = 2; print a2[k - 1] + c2[b2 - 1] + b2; }
fill(2);                                                            // 7
