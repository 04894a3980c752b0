// Small functions in a hot loop: a hash step and a clamp, called fifty
// million times; the optimizing tier inlines both. Prints 722801102.
// tuned: regVar(0, i, h);
int mix(int h, int v) { return (h * 31 + v) & 1073741823; }
int clamp(int v, int lo, int hi) {
  if (v < lo) return lo;
  if (v > hi) return hi;
  return v;
}
h = 0;
for (i = 0; i < 50000000; i++) h = mix(h, clamp(i & 1023, 100, 900));
print h;
