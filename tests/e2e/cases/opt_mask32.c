// Masks to 32 bits, shifts and the xor idioms over inputs at the edges
// (negative, at 2^31 and 2^32 and beside them), read from an array so that
// the run computes them: a value masked to 32 bits, a left shift and a sum
// masked so, right shifts masked to the bits they bring down (and to one
// bit fewer), a mask that the value's range makes redundant, xor and shifts
// of masked values. Then an element read twice, alone, after a store to it
// and after a call: each read must see what the element holds then.
mask = 65536 * 65536 - 1;
p31 = 65536 * 32768;
p32 = 65536 * 65536;
int v[12];
v[0] = 0; v[1] = 1; v[2] = - 1; v[3] = p31 - 1; v[4] = p31; v[5] = p31 + 1;
v[6] = p32 - 1; v[7] = p32; v[8] = p32 + 1; v[9] = 0 - p31; v[10] = 0 - p32 - 1;
v[11] = 463534242;
for (i = 0; i < 12; i++) {
  x = v[i];
  a = x & mask;
  print a;
  print x << 13 & mask;
  print x * 3 + 7 & mask;
  print x >> 8 & 16777215;
  print x >> 17 & 32767;
  print x >> 17 & 16383;
  print (x & 65535) & 131071;
  t = a << 5 & mask;
  print a + t - 2 * (a & t);
  print a >> 31;
  print (a | x) - (a & x);
}
int buf[4];
c = mask;
s = 0;
for (i = 0; i < 12; i++) {
  j = i & 3;
  buf[j] = v[i];
  print c + buf[j] - 2 * (c & buf[j]);
  e = buf[j];
  buf[j] = e + 1;
  print buf[j] - e;
  e = buf[j];
  print e - buf[j] + ff16sin(e) - ff16sin(buf[j]);
  c = c >> 8 & 16777215;
}
print c;
