// The step of a for is compiled at its closing brace; a failing step is
// reported there.
for (i = 0; i < 3; i = i +) {
  print i;
}
