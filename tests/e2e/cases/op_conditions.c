// &&, || and ! in the conditions of if, for, conditional break and goto:
// branches that skip what is not needed.
n = 0; c = 0;
for (i = 0; i < 20; i++) {
  if (i > 3 && i < 8 || i == 15) { n = n + 1; }
  if (!(i & 1) && !(i == 4)) { n = n + 100; }
  if (!i) { n = n + 1000; } else { c++; }
}
print n; print c;
k = 0;
if (k == 1 && (k = 5)) { print 111; }
print k;
if (k == 0 || (k = 6)) { print 222; }
print k;
if (!(k == 0 || (k = 7))) { print 333; } else { print 444; }
print k;
for (i = 0; i < 100 && i * i < 30; i++) { }
print i;
for (i = 0; i < 10; i++) { if (i > 2 && i % 2 == 1) break; }
print i;
if (i == 3 || i == 9) goto found;
print 0;
found:
print i;
if (i ? 0 : 1) { print 1; } else { print 2; }
if (!!i) { print 3; }
