// Blocks left open at the end of the text.
print 1;
if (1) { for (i = 0; i < 2; i++) {
