// -asm compiles without running: nothing is printed.
print 1;
