// Ten temporaries at once are enough.
a = 2;
b = 3;
x = a * b + (a * b + (a * b + (a * b + (a * b + (a * b + (a * b + (a * b + (a * b + 1))))))));
print x;
