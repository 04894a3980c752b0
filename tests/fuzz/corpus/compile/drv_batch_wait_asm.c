// Only the second argument is an option: "-asm" after "-wait" is ignored.
print 1;
