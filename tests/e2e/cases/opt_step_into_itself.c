// A variable given its own stepped value: the step's store and the copy
// back merge around a record that became a Nop (this ended the program
// with an internal error).
v5 = v5--;
print v5;
x = 7;
x = x++;
print x;
y = 2;
y = y-- + y--;
print y;
