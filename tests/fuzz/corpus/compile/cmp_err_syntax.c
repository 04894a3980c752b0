// A call of a name that is no built-in is a syntax error; nothing runs.
print 1;
f(x);
print 2;
