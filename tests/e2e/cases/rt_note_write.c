// A write to memory the script does not own ends the program (status 1),
// after its message and its note.
int a[2];
big = 100000000;
print 1;
a[big * 100] = 3;
print 2;
