// A loop short of registers whose variables live in copies of their own
// there: a copy that shares its variable's slot is the variable's home in
// the loop, so _9, set inside the second loop by an assignment within an
// expression, is 32 after it (the copy was kept in a scratch register and
// the value lost in 32-bit code).
int a0[8]; int a1[8];
a1[7] = 7;
_ = (a0[a1[(a1[2] & 31) & 7]] = v2) < 3;
a1[7] = v3;
for (; i0 < 2; i0++) { a1[_9++ & 7] = 32; }
for (; i0 > 0; i0 = i0 - 1) { v3 = a1[(a1[v2] & (_9 = v3)) & 7] % 100; ++a1[v1 & 7]; }
a0[4] = a1[a1[7]] + 1;
print _9;
