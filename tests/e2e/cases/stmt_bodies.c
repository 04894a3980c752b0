// One statement as the body of if, else, for, while and do, nested without braces; a label in front of the body; unroll with a one-statement body.
s = 0;
for (i = 0; i < 4; i++) for (j = 0; j < 3; j++) s = s + i * j;
print s;
for (i = 0; i < 3; i++) if (i == 1) print 111;
if (s > 10) for (i = 0; i < 2; i++) print i; else print 0;
q = 0;
while (q < 2) if (q++ == 0) print 200; else print 201;
n = 0;
for (i = 0; i < 3; i++) L: n = n + 1;
print n;
unroll(3) for (i = 0; i < 7; i++) print i * 3;
for (i = 0; i < 3; i++) int a[i + 1];
print 5;
for (i = 0; i < 2; i++) while (0) print 999;
for (i = 0; i < 2; i++) do print 300 + i; while (0);
if (1) if (1) if (0) print 1; else print 400;
