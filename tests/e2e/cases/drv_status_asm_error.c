// With -asm a compile error still ends the batch run with status 1.
print 1;
print 2 3;
