// A compile error runs nothing; a batch run still ends with status 0.
print 1;
print 2 3;
