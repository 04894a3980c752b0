// A loop short of registers whose invariant (p * q) >> 8, hoisted in front
// of it, lives in a copy of its own that shares the invariant's frame slot:
// the invariant stays in that slot, though its only other reads follow it
// at once (it went to the accumulator, and in 32-bit words the loop read
// a slot nothing had stored: m was not 4).
int a[8] = { 3, 1000, 4, 77, 5, 9, 2, 6 };
p = a[1]; q = a[3]; u = a[0]; w = a[2]; x = a[4];
for (i = 0; i < 3; i++) { k = -1; j = -2; w = u; v = x; m = ((p * q) >> 8) % 8; }
print m; print p * q; print u + w; print x + v; print k + j; print i;
