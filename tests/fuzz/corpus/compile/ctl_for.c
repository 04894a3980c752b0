// for loops: constant and variable limits, empty parts, steps that cannot
// fuse into the counted-loop form, nested loops, break and continue.
s = 0;
for (i = 0; i < 10; i++) { s = s + i; }
print s;
print i;
s = 0;
for (i = 0; i < 10; i = 1 + i) { s = s + i; }
print s;
print i;
int v[2] = { 10, 3 };
n = v[0];
s = 0;
for (i = 0; i < n; i++) { s = s + i; }
print s;
s = 0;
for (i = 0; i <= n; i = i + 2) { s = s + i; }
print s;
for (i = 5; i < 3; i++) { print 99; }
print i;
for (i = v[1]; i > 0; i = i - 1) { print i; }
i = 0;
for (;;) { i++; if (i == 5) break; }
print i;
for (; i < 8;) { i = i + 1; }
print i;
for (k = 3; ; k = k - 1) { if (k < 1) break; print k; }
for (i = 0; i < 4; i++) {
  if (i == 2) continue;
  for (j = 0; j < 10; j++) {
    if (j == 2) break;
    print i * 10 + j;
  }
}
c = 0;
for (i = 0; i < 3; i++) {
  for (j = 0; j < 4; j++) {
    for (k = 0; k < 5; k++) { c++; }
  }
}
print c;
for (i = 0; i < 6; i++) {
  if (i & 1) { continue; }
  if (i == 4) { break; }
  print 100 + i;
}
break;
continue;
print 7;
