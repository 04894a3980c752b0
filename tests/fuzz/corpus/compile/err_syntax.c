// A statement that no phrase takes is a syntax error showing four tokens
// from its start; nothing runs.
print 1;
y = f(x);
