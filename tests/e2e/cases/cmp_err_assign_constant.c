// Only a variable or an array element can be assigned: "5 = 3;" once compiled and made every later 5 read 3.
print 5;
5 = 3;
print 5;
