// A "/*" that is never closed is an error at its place, in a file as at the end of a prompt entry; nothing runs.
print 1;
x = 2; /* this comment
  never ends
