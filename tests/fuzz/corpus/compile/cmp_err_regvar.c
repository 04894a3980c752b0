// regVar without its closing parenthesis.
print 1;
regVar(0, a
