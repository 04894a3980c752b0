// A for header's first part may declare with values, as the statement
// "int i = 0, j = n;" does: at the top level the names are the globals, and
// they keep their last values after the loop.
int n = 4;
int s = 0;
for (int i = 0; i < n; i++) s = s + i;
print s;
print i;
for (int i = 10, j = i + 2; i < j; i++) { print i; print j; }
print i;
for (int a = 1, b, c = a * 3; c > 0; c--) print a + c;
for (int k = 0; ; k++) { if (k == 2) break; print k; }
for (int i = 0; i < 3; i++) for (int j = 0; j < 2; j++) s = s + i * j;
print s;
int m[3];
for (int i = 0; i < 3; i++) m[i] = i * i;
print m[2];
unroll(2) for (int u = 0; u < 5; u++) print u;
// "int" followed by no name is still a variable named int.
for (int = 0; int < 2; int++) print int;
