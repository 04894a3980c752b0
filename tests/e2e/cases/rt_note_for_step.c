// A division in a for header's step is noted at the step, not at the brace.
z = 2;
for (i = 0; i < 9; i = i + 6 / z) {
  z = z - 1;
}
print 9;
