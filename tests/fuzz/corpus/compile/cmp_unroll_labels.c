// The loop that consumes an unroll request holds if/else, break, continue
// and a label of its own; it prints what the plain loop prints. A request
// that no loop after it takes is dropped.
t = 0;
unroll(3) for (i = 0; i < 20; i++) {
  if (i == 13) break;
  if (i & 1) { t = t + 100; } else { t = t + 1; }
  if (i == 5) continue;
  k = 0;
  again: k = k + 1;
  if (k < 3) goto again;
  t = t + k * 1000;
}
print t;
print i;
t = 0;
for (i = 0; i < 20; i++) {
  if (i == 13) break;
  if (i & 1) { t = t + 100; } else { t = t + 1; }
  if (i == 5) continue;
  k = 0;
  again2: k = k + 1;
  if (k < 3) goto again2;
  t = t + k * 1000;
}
print t;
print i;
for (j = 0; j < 2; j++) { unroll(2) print j; }
n = 3;
unroll(n) print n;
