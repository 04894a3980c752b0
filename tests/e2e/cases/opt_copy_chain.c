// A value copied from one temporary to another and back, with the first
// temporary ended in between, keeps its computation (the variables are 0
// and unknown to the optimizer).
print 0 + ( 0 + ( 31 - v4 ) ) ;
int a0[8];
print ( v5 - v5 ) + ( ( v5 - v5 ) + ( 31 - a0[ v5 ] ) ) ;
print ( ( ( v5 - v5 ) - ( v5 - v5 ) ) + ( ( v5 - v5 ) + ( 31 - a0[ ( ( v5 + 1000 ) & 7 ) ] ) ) ) ;
v1 = 0 + ( 0 + ( v4 - 7 ) ) ;
print v1 ;
