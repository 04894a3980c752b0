// A read of memory the script does not own (an element far out of range)
// in generated code and in the interpreter loop.
int a[2];
a[1] = 4;
big = 100000000;
print a[1];
x = a[big * 100] + 1;
print x;
