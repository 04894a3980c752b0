// A constant zero divisor is left to the run, which reports it.
print 3;
x = 7 % 0;
print x;
