// aXorShift32 starts from a time-based seed, so only properties are shown:
// each value is the previous one advanced by the 13/17/5 xorshift step
// (recomputed here with a ^ b = a + b - 2 * (a & b)), never 0, and holds
// only 32 bits.
r1 = aXorShift32();
r2 = aXorShift32();
mask = 65536 * 65536 - 1;
x = r1;
t = x * 8192 & mask;
x = x + t - 2 * (x & t);
t = x >> 17 & 32767;
x = x + t - 2 * (x & t);
t = x * 32 & mask;
x = x + t - 2 * (x & t);
print x == r2;
print r1 == 0;
print r1 == r2;
print (r1 & mask) == r1;
print (r2 & mask) == r2;
ok = 1;
for (i = 0; i < 1000; i++) {
  r = aXorShift32();
  if (r == 0) { ok = 0; }
  if ((r & mask) != r) { ok = 0; }
}
print ok;
