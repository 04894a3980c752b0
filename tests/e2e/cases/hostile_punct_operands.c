// Punctuation and wildcard texts in operand position are variables whose
// cells start at 0.
x = .; print x; print 7;
. = 4; print .;
!!* = 5; print !!*;
!!** = 6; print !!** + 1;
y = . + !!* + !!**; print y;
print !!***;
