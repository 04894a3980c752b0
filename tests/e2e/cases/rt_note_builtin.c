// A built-in's complaint is noted at the statement that called it.
print 1;
n = 0;
  prints n + 42;
print 2;
