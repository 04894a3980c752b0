// codemode 0 in the middle of a program puts that very program on the
// interpreter; the output is the same as in every other mode.
x = 3;
codemode 0;
print x * 5;
