// Without a window there is no picture to save.
print 1;
aSavePic("pic.png");
print 2;
