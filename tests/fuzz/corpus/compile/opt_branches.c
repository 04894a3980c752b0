// Branches whose outcome is known while compiling, jumps to the next label,
// chains of jumps and code that no path reaches.
if (1 < 2) goto A;
print 100;
A: print 1;
if (2 < 1) goto B;
print 2;
B: print 3;
if (3 == 3) { print 4; } else { print 101; }
if (3 != 3) { print 102; } else { print 5; }
x = 7;
if (x >= 7) { print 6; }
if (x > 7) { print 103; }
goto C;
print 104;
C: goto D;
D: goto E;
print 105;
E: print 7;
n = 0;
for (i = 0; i < 10; i++) { if (i == 5) continue; n = n + i; }
print n;
for (;;) { n = n + 1; if (n > 50) break; }
print n;
if (n < 0) goto F;
F: print 8;
k = 0;
L: k = k + 1;
if (k < 3) goto L;
print k;
