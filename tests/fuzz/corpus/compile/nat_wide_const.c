// Constants wider than 32 bits made by computation (the optimizer folds
// c * c into one) meet add, multiply, subtract and compare.
int arr[4];
arr[0] = 3;
y = arr[0];
c = 65536;
d = c * c;
x = y + d;
print x / 65536;
x = y * (d + 1);
print x / 65536;
x = y - d * 3;
print x / 65536;
if (y < d) { print 1; }
