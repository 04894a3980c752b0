// Options count wherever they stand: "-asm" after "-wait" takes effect too, so nothing runs.
print 1;
