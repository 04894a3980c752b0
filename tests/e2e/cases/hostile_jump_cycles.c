// Jumps that only ever reach each other compile in bounded time: a label
// that jumps to itself, two and three labels in a ring, a conditional
// self-loop and a ring behind the exit of an if.
L: goto L;
A: goto B; B: goto A;
P: goto Q; Q: goto R; R: goto P;
C: if (x) goto C;
if (y) { D: goto E; E: goto D; }
F: G: goto G; goto F;
print 1;
