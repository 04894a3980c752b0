// /* */ comments: over several lines, between tokens of an expression and of an operator run, and never nested.
/* a comment
   that goes
   over lines { } " */ print 1;
x = 2/*two*/*/* times */3;
print x;
print 4 /* // not a line comment */ + 1;
// a line comment /* does not open one
print 6;
/* /* */ print 7;
if (x == 6) /* body */ print 8; /* else */ else print 9;
