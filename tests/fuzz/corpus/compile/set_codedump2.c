// codedump 2 compiles only: nothing is listed and nothing runs.
print 1;
codedump 2;
print 2;
