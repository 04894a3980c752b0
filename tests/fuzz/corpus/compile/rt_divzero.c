// Division by zero is a run-time error: output before it is kept, the run
// stops there and the batch run ends with status 1.
int v[1] = { 0 };
z = v[0];
print 1;
print 5 / z;
print 2;
