// Any token can be a label: a number, a string or a variable used as one
// keeps its own value as an operand.
x = 0;
1: x = x + 1;
if (x < 3) goto 1;
print x;
i = 0; i++; print i; print 1 + 1;
"s": y = y + 1; if (y < 2) goto "s";
prints "s"; print y;
lab = 40;
lab: lab = lab + 1;
if (lab < 42) goto lab;
print lab;
regVar(0, r);
r: r = r + 1;
if (r < 5) goto r;
print r;
