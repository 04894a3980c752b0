// Values known along straight-line code are used while compiling; a label
// forgets them, a conditional jump's fall-through keeps them. Inputs read
// from an array are unknown until the run.
int v[4] = { 7, 0, -1, 1 };
y = v[0];
z = v[1];
print y * 1;
print y / 1;
print y * -1;
print y / -1;
print 0 - y;
print y - y;
print y * 0;
print y & 0;
print y & -1;
print y + 0;
print 0 + y;
print y * v[3] + z;
a = 2 + 3;
b = a * a - 1;
print b;
print -7 / 2;
print -7 % 2;
print (a < b) + (a == 5) + (b != 24);
c = 10;
if (y > 100) goto M;
print c + 1;
M: print c;
d = 1;
for (i = 0; i < 4; i++) { d = d * 2; }
print d;
print ff16sin(16384);
print aRgb8(255, 128, 0);
print ff16cos(y - y);
e = ff16sin(y * 2048);
print e;
t = y + 1;
u = t;
print u;
w = 5;
w = 6;
print w;
