// Register variables change where native code keeps a variable, never what
// a program computes; values still carry into the next statement.
regVar(0, i, s, j, t, 0, k);
s = 0;
for (i = 0; i < 20; i++) {
  for (j = 0; j < i; j++) { s = s + j; }
}
print s;
t = s >> 2;
k = t - 1;
print t + k;
optmode 1;
regVar(0, s, i);
s = 0;
for (i = 1; i < 6; i++) { s = s * i + 1; }
print s;
print i;
