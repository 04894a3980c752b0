// modes: 0
// The listing of the optimized intermediate code instead of a run.
codedump 1;
s = 0;
for (i = 0; i < 10; i++) {
  if (i & 1) { s = s + i; } else { s = s - 1; }
}
L: s = s * 2;
if (s < 1000) goto L;
t = mul64shr(s, 3, 1);
