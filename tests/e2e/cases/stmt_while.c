// while: a block or one statement as the body, break and continue, a false condition at the start, nesting, and an unroll request that passes a while by to the for loop it was meant for.
i = 0; s = 0;
while (i < 5) { s = s + i; i++; }
print s;
while (i > 0) i = i - 1;
print i;
while (0) { print 999; }
while (0) print 998;
n = 0;
while (1) { n++; if (n == 3) continue; if (n > 6) break; print n; }
print n;
k = 0; t = 0;
while (k < 3) { j = 0; while (j < k) { t = t + 10; j++; } k++; }
print t;
c = 0;
unroll(2) for (m = 0; m < 4; m++) { w = 2; while (w > 0) { c++; w = w - 1; } }
print c;
x = 10;
while (x = x - 3 > 0) print 5;
print x;
