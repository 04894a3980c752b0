// modes: 0
// The optimized intermediate code: the sum and product fold, the branch is
// known to be taken, the skipped store and the label go, y - y is 0, and only
// the array store is left, its operands all constants (20 is a new one). It is
// listed, not run: it stores through address 0.
codedump 1;
x = 2 + 3;
y = x * 4;
if (y > 10) goto L;
y = 0;
L: z = y - y;
p = 0;
p[z] = y;
