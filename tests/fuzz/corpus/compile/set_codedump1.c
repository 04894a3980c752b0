// modes: 0
// codedump 1 lists the optimized intermediate code and runs nothing (the
// store through address 0 would fault if it ran).
codedump 1;
p = 0;
p[1] = 5;
