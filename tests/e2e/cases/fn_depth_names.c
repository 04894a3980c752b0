// The call depth counter is no name a script can spell: a function named
// call with a parameter named depth counts its own depth like any other,
// here down to the bound.
int call(int depth) { return call(depth - 1); }
print call(0);
