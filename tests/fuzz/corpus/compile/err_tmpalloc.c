// An expression that needs eleven temporaries at once: each "a * b" is held
// while the parenthesis to its right is compiled.
print 1;
x = a * b + (a * b + (a * b + (a * b + (a * b + (a * b + (a * b + (a * b + (a * b + (a * b + 1)))))))));
