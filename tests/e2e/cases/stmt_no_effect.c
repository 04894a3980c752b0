// A statement that is one name or constant does nothing: it runs as it
// always has, with a warning at its place. break outside a loop and
// continue outside a loop are such names.
print 1;
print 2;
x = 3;
x;
5;
"text";
'A';
break;
continue;
for (i = 0; i < 2; i++) { if (i == 1) break; print i; }
unroll(2)
for (i = 0; i < 3; i++) { i; }
;
x + 1;
print x;
