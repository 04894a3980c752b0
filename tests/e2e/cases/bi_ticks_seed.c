// aSeed sets the random generator's 32-bit state (the low 32 bits of its value), so a sequence repeats; aTicks counts milliseconds from the run's start and never goes back.
aSeed(1);
print aXorShift32();
a = aXorShift32(); b = aXorShift32();
aSeed(1);
x = aXorShift32();
print x;
print (aXorShift32() == a) + (aXorShift32() == b);
aSeed(0);
print aXorShift32();
aSeed(65536 * 65536 + 1);
print aXorShift32() == 270369;
t0 = aTicks();
print t0 >= 0;
print t0 < 60000;
for (i = 0; i < 1000; i++) { t = aTicks(); if (t < t0) print 999; t0 = t; }
print 1;
