/* hello.c: the first steps: output, arithmetic and variables.
   Run it with:  runner64 examples/hello.c */
prints "Hello from the script runner!";

// Variables are global words and need no declaration.
a = 6;
b = 7;
print a * b;

// Operators: + - * / % & >> and the comparisons, which give 0 or 1.
// Division truncates toward zero, the remainder takes the sign of the left side.
print -7 / 2;
print -7 % 2;
print 100 >> 3;
print (a < b) + (a == b);

// Words are 64 bits wide in runner64 and 32 in runner32, and wrap around
// at their width: runner64 prints 2147483648 and 4294967296, runner32
// -2147483648 and 0. A number written in the program must fit the word.
big = 65536 * 32768;
print big;
print big * 2;
print 0x7fffffff;

// A loop that sums 1 to 100, and printf for formatted output.
sum = 0;
for (i = 1; i <= 100; i++) sum = sum + i;
printf("sum of 1..100:\n%d\n", sum);
