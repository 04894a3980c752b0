// A do body of one statement may start with "++", "--" or "(" before an operand, and with a prefix operator or be the empty statement when "while (c);" follows it (no warning); "do" alone before an operator stays a variable's name.
int a[3];
int calls = 0;
int tick(int v) { calls++; return v; }
i = 0; do ++x; while (++i < 3);
print x;
i = 0; do --x; while (++i < 5);
print x;
i = 0; do ++a[1]; while (++i < 4);
print a[1];
i = 0; do (y) = y * 2 + 1; while (++i < 3);
print y;
i = 0; do (y)--; while (++i < 2);
print y;
i = 0; do - tick(i); while (++i < 3);
print calls;
i = 0; do ! tick(i); while (++i < 4);
print calls;
do ; while (tick(0) + calls < 10);
print calls;
do ++;
do -- ; do -- ;
print do;
do = 5; do += 2;
print do;
do - x;
print do - x;
