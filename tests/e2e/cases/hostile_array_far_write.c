// A store far outside its array (see hostile_array_far): status 1.
int a[4];
print 1;
s = 4 + 4 * (65536 * 65536 != 0);
i = (0 - a) / s + 500;
a[i] = 5;
print 2;
