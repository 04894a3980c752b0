// print writes the whole word as a signed decimal; prints writes a string.
print 0;
print 2147483647;
print 65536 * 32768;
print 65536 * 65536;
print 65536 * 65536 + 5;
print 0 - 2147483647 - 1;
print - 12;
prints "hello, world";
prints "";
prints "  spaced  out  ";
x = "via a variable";
prints x;
print 2147483647 + 1;
print 65536 * 65536 * 65536 * 32768;
print 010;
print 0x10;
print 12ab;
