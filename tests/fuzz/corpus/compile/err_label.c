// A jump to a label that nothing defines is rejected before anything runs.
print 1;
goto nowhere;
