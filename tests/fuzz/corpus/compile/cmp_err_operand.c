// An operator with nothing after it is a syntax error, not a use of the
// next token.
print 1;
x = 2 +;
