// A divisor that reaches 0 after divisions whose operands fit 32 bits: the
// run stops at the division, with the values made before it.
int v[5] = {5, 3, 2, 1, 0};
s = 0;
for (i = 0; i < 5; i++) {
  s = s + 1000 / v[i];
  print s;
}
print 9;
