// modes: 0
// Under optlevel 2 a call of a small function is a copy of its body: no
// Call, no Func, and the function's code is gone. sq(3) folds to 9; sq(x)
// multiplies x by itself in place. It is listed, not run: it stores through
// address 0.
optlevel 2;
codedump 1;
int sq(int v) { return v * v; }
p = 0;
p[0] = sq(x) + sq(3);
