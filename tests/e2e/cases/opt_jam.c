// Loops around inner products, whose rounds the optimizing tier runs two
// at a time: an odd and an even number of rounds, none and one, a bound
// and a start the compiler does not know, a step of 2, a latch that also
// divides, and shapes it must leave alone (a store into the array the
// inner loop loads, a second variable the inner loop writes). Every form
// prints the arrays and the counters' and accumulator's last values.
n = 5;
if (q == 7) n = 4;
int ma[64];
int mb[64];
int mc[64];
for (i = 0; i < 64; i++) {
  ma[i] = i * 7 % 11 - 5;
  mb[i] = i * 13 % 17 - 8;
}
for (m = 0; m < 8; m++) {
  for (i = 0; i < 64; i++) { mc[i] = 0; }
  for (j = m / 3; j < m; j++) {
    c = m;
    for (k = 0; k < n; k++) { c = c + ma[j * n + k] * mb[k * 3 + j]; }
    mc[j] = c;
  }
  s = 0;
  for (i = 0; i < 64; i++) { s = (s * 31 + mc[i]) & 16777215; }
  printf("%d %d %d %d %d\n", m, s, c, j, k);
}
for (j = 1; j < 12; j = j + 2) {
  c = 0;
  for (k = 0; k < 9; k++) { c = c - ma[k] * mb[k + j] + 1; }
  mc[j] = c / 3;
  mc[j + 1] = c % 5;
}
s = 0;
for (i = 0; i < 64; i++) { s = (s * 31 + mc[i]) & 16777215; }
printf("step 2: %d %d %d %d\n", s, c, j, k);
for (j = 0; j < 7; j++) {
  c = 1;
  for (k = 0; k < 7; k++) { c = c * 3 + ma[k * 7 + j]; }
  ma[j + 50] = c;
}
printf("same array: %d %d %d %d\n", ma[50], ma[56], c, j);
for (j = 0; j < 7; j++) {
  c = 0;
  for (k = 0; k < 7; k++) {
    c = c + mb[k * 7 + j];
    t = t + 1;
  }
  mc[j] = c;
}
printf("two variables: %d %d %d %d\n", mc[0], mc[6], t, j);
