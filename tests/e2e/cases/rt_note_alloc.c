// allocArray's complaint, noted at the declaration.
n = 2;
int a[n];
int b[n - 3];
print 1;
