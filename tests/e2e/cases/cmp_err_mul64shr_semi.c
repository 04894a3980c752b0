// A ";" inside the direct form of mul64shr is no operand: the text is a
// syntax error, as a ";" inside brackets is everywhere else.
print 1;
x = 5; x = mul64shr(x, 2, ;);
