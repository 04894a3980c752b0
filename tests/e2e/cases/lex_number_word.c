// Every literal that fits the word is read exactly: decimal up to the
// largest word, hex and octal by their bits. print shows the whole word, so
// sums and products beyond 32 bits show in runner64.
print 2147483647;
print 0x7fffffff;
print 017777777777;
print 0xffffffff;
print 0XFFFFFFFF;
print 037777777777;
print 0x80000000;
print 0 - 2147483647 - 1;
s = 0;
for (k = 1; k <= 100000; k++) { s = s + k; }
print s;
f = 1;
for (k = 1; k <= 15; k++) { f = f * k; }
print f;
