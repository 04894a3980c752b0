// A compile error runs nothing, and the batch run ends with status 1.
print 1;
print 2 3;
