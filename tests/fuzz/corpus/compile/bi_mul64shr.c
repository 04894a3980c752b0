// mul64shr: the 64-bit product shifted right arithmetically. Code mode 1
// shifts with a count taken modulo 32, so counts of 32 to 63 differ there.
print mul64shr(65536, 65536, 16);
print mul64shr(- 3, 1, 1);
print mul64shr(3, 1073741824, 1);
print mul64shr(2147483647, 2147483647, 31);
print mul64shr(- 7, 3, 0);
int v[6] = { 65536, 16, 3, 1073741824, 2147483647, 31 };
print mul64shr(v[0], v[0], v[1]);
print mul64shr(0 - v[2], 1, 1);
print mul64shr(v[2], v[3], 1);
print mul64shr(v[4], v[4], v[5]);
a = v[2];
b = v[3];
c = v[5];
x = mul64shr(a, b, c);
print x;
x = mul64shr(a + 1, b, c);
print x;
m = 0 - 2147483647 - 1;
print mul64shr(m, m, 62);
print mul64shr(a, b, 32);
print mul64shr(a, b, 33);
s = c + 1;
print mul64shr(a, b, s);
print mul64shr(a, b, s + 1);
