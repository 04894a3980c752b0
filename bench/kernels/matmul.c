// Integer matrix multiply: C = A * B for 400 x 400 matrices of small values.
// Prints the sum of the low 16 bits of C's elements.
// tuned: regVar(0, k, c, n, i, j, ma, mb);
n = 400;
nn = n * n;
int ma[nn];
int mb[nn];
int mc[nn];
for (i = 0; i < nn; i++) {
  ma[i] = i * 7 % 101 - 50;
  mb[i] = i * 13 % 97 - 48;
}
for (i = 0; i < n; i++) {
  for (j = 0; j < n; j++) {
    c = 0;
    for (k = 0; k < n; k++) { c = c + ma[i * n + k] * mb[k * n + j]; }
    mc[i * n + j] = c;
  }
}
s = 0;
for (i = 0; i < nn; i++) { s = s + (mc[i] & 65535); }
print s & 2147483647;
