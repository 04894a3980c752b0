// Loops that compare a value with the word's largest and smallest numbers
// (the optimizing tier works out value ranges here, for the 32-bit forms of
// the masks and shifts): x <= top and x >= low always hold, x > top and
// x < low never do.
top = ~(1 << 63);
low = 1 << 63;
x = 0; y = 0; n = 0;
for (i = 0; i < 5; i++) { y = y + ((x >> 1) ^ 3); if (x <= top) x += i; }
print x; print y;
for (i = 0; i < 5; i++) { y = y + ((x >> 2) & 7); if (x >= low) x -= i; }
print x; print y;
for (i = 0; i < 5; i++) { y = y | (x >> 1); if (x > top) n++; if (x < low) n--; x += 3; }
print x; print y; print n;
