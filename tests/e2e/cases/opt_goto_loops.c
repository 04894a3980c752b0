// Loops made of goto: counted backward jumps, nested ones, a jump into the
// middle of a loop body (irreducible flow) and a loop left from inside.
i = 0; s = 0;
top: s = s + i * 3;
i = i + 1;
if (i < 10) goto top;
print s;
a = 0; n = 0;
outer: b = 0;
inner: n = n + a * b;
b = b + 1;
if (b < 4) goto inner;
a = a + 1;
if (a < 5) goto outer;
print n;
k = 0; m = 1;
if (m) goto middle;
again: m = m * 3;
middle: k = k + 1;
m = m + k;
if (k < 6) goto again;
print m; print k;
z = 0;
loop: z = z + 7;
if (z > 40) goto done;
goto loop;
done: print z;
