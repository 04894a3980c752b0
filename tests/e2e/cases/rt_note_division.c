// Every run-time error also writes a note on stderr at the statement where
// the run stopped: here a division inside a loop body.
z = 1;
for (i = 0; i < 3; i++) {
  print 6 / (z - i);
}
print 9;
