// Labels and goto: forward and backward jumps, conditional goto, a label
// name that is also used as a variable.
goto skip;
print 1;
skip:
print 2;
i = 0;
top:
print i;
i++;
if (i < 3) goto top;
if (i == 99) goto top;
n = 0;
again: n = n + 5;
if (n < 20) goto again;
print n;
x: x = 42;
print x;
goto done;
print 3;
done: print 4;
