// A second else on the same if is a syntax error.
a = 1;
if (a) { print 1; } else { print 2; } else { print 3; }
