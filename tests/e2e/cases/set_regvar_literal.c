// A number or a string named in regVar stays the constant it is.
regVar(0, 5, x, "rq", 1);
x = 5; print x; print 5 + 1;
prints "rq";
y = x * 5 + 1; print y;
