// A divisor that the tier knows to lie in 0..3 (a counter) reaches 0: the
// remainder stops the run where the interpreter does.
s = 0;
for (i = 3; i >= 0; i--) {
  s = s + 7 % i;
  print s;
}
print 9;
