// The most negative word divided by -1 overflows: after divisions whose
// operands fit 32 bits and others that do not, the run stops there.
m = 1;
for (; m > 0;) { m = m * 2; }
int v[4] = {2, -1, 7, -1};
int a[4] = {9, 9, 0, 0};
a[1] = m + 1;
a[2] = m;
a[3] = m;
for (i = 0; i < 4; i++) {
  print a[i] / v[i];
}
print 9;
