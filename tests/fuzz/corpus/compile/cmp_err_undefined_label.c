// A jump to a label that nothing defines is a compile error.
print 1;
goto nowhere;
