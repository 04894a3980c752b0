// Assignment chains, post- and pre-increment, assignment inside an
// expression.
a = b = 3;
print a + b;
x = 5;
y = x++;
print y;
print x;
z = ++x;
print z;
print x;
w = (x = 10) + 1;
print w;
print x;
c = 0;
for (i = 0; i < 5; i++) { c++; ++c; }
print c;
print (a = 4) * a;
