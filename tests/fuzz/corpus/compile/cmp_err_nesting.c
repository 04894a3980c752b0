// A block left open at the end of the text.
if (1) {
  print 1;
