// The most negative word divided by -1 overflows: a run-time error in both
// widths. The loop finds that word by doubling until the sign flips; the
// divisor comes from an array so that the run computes the division.
for (w = 1; w > 0; w = w * 2) { }
print w < 0;
print w % 7 < 1;
q = w / 1;
print q == w;
int v[1] = { 1 };
d = 0 - v[0];
print w / 2 < 0;
print w / d;
print 9;
