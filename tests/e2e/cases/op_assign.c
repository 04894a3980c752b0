// The assignment operators on variables and on array elements, as
// statements and as values (the new value); an element's index is
// computed once. -- before and after, like ++.
x = 7;
x += 3; print x; x -= 4; print x; x *= -5; print x; x /= 4; print x; x %= 4; print x;
x = 6; x &= 12; print x; x |= 3; print x; x ^= 15; print x; x <<= 3; print x; x >>= 2; print x;
y = (x += 2); print y; print x;
a = b = 1; a += b += 5; print a; print b;
x = 4; print x--; print x; print --x; print x; x--; --x; print x;
int v[5] = {10, 20, 30, 40, 50};
i = 1;
v[i++] += 5; print i; print v[1];
v[i] -= 1; print v[2]; v[2] *= 2; print v[2]; v[3] /= 3; print v[3]; v[4] %= 7; print v[4];
v[0] &= 6; print v[0]; v[0] |= 9; print v[0]; v[0] ^= 3; print v[0];
v[0] <<= 2; print v[0]; v[0] >>= 1; print v[0];
w = v[i + 1] += 100; print w; print v[3];
print v[1]--; print v[1]; print --v[2]; print v[2];
i = 0; v[i++]--; print i; print v[0];
