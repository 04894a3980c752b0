// Indexing through a variable that holds no array reads an invalid
// address: a run-time error that ends the process with status 1.
p = 0;
print 1;
print p[3];
print 2;
