// Liveness computed again after the passes forgets which values were live
// across blocks before: the split of the loop of goto 1 asks it, and
// stale answers made it copy a value that the loop makes itself into the
// loop, and the tier failed with an internal error.
int a0[8]; int a1[8];
int f0(dp, p0) { v2 = v3 ? p0 : 1024; a0[(2 * v0) & 7]; }
1: f0((a0[64 & 7] + a1[(a0[_9 && v2]) & 7]) & 3, a1[v5 & 7] &= a1[a0[65536 & 7] & 7]);
(3, a1[(7 % 8) & 7]), v2;
if (g0) goto 1;
print g0; print v2;
