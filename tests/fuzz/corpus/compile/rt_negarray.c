// A negative array size is a run-time error; the output before it stays.
int v[1] = { 3 };
n = 0 - v[0];
print 1;
int a[n];
print 2;
