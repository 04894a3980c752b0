// optlevel: the statement takes a number or a variable's value, stays for
// the rest of the program, and a variable of that name still counts up.
optlevel 2;
s = 0;
for (i = 0; i < 10; i++) { s = s + i * i; }
print s;
level = 1;
optlevel level;
print s + 1;
optlevel = 5;
optlevel++;
print optlevel;
