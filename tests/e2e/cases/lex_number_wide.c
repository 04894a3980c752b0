// runner64 reads every literal of up to 64 bits exactly; in runner32 the
// first one beyond 32 bits is a compile error.
x = 3000000000;
print x;
print 9223372036854775807;
print 0x7fffffffffffffff;
print 0777777777777777777777;
print 0xffffffffffffffff;
print 01777777777777777777777;
print 0x123456789abcdef0;
print 4294967296 + 4294967296;
print 0x100000000 >> 32;
