// A setting reads the whole word: 4294967297 is no 1, so this compiles only and prints nothing (runner32: the number does not fit its word).
codedump 4294967297;
print 1;
