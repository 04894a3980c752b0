// &&, || and ! give 0 or 1; the right operand runs only when it decides,
// and only the chosen arm of ?: runs (the assignments and increments in
// the skipped operands leave their variables alone). ?: groups to the
// right.
a = 5; b = 0; n = 0;
print a && b; print a && 7; print b || a; print b || b; print !a; print !b; print !!a;
print a && (n = 1); print n;
print b && (n = 2); print n;
print a || (n = 3); print n;
print b || (n = 4); print n;
print b && n++ || a && n++; print n;
print a > 3 ? 10 : (n = 99); print n;
print b ? (n = 98) : 20; print n;
print a == 5 ? b == 0 ? 1 : 2 : 3;
print b ? 1 : a ? 2 : 3;
print a ? b : 1 ? 7 : 8;
x = b ? 1 : 2; print x;
print a && b || !b && a;
print 1 || 0 && 0; print (1 || 0) && 0;
print a > 2 && a < 9 ? a * 2 : -a;
c = 0;
for (i = 0; i < 10; i++) { c = c + (i & 1 ? i : 0) + (i > 2 && i < 6); }
print c;
