// The remainder of the most negative word by -1 is reported too.
for (w = 1; w > 0; w = w * 2) { }
int v[1] = { 1 };
d = 0 - v[0];
print 8;
print w % d;
