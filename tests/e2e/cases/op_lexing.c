// Runs of operator characters are cut into the longest operators, left to
// right, as in C.
a=-1; print a;
print 5*-1;
b=3; print a<-b; print b>-a;
i=3; for (;i--;) { print i; }
int l[3] = {1,-5,+7}; print l[0]; print l[1]; print l[2];
x=!b; print x; x=!!b; print x;
y=b+++a; print y; print b;
z=b---a; print z; print b;
print b<<2; print b>>=1; print b;
print a!=-1; print a==-1;
