// An element far outside its array: the index takes the address down to the
// first page of memory, which is never mapped, whatever the array's place
// and the word size. The run ends with status 1; output before it stays.
int a[4];
a[1] = 7;
print a[1];
s = 4 + 4 * (65536 * 65536 != 0);
i = (0 - a) / s + 1000;
print a[i];
print 2;
