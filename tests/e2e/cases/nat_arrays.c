// Arrays in frame slots and registers: rows held in an array of rows,
// elements read and written across statements, initialiser lists, and an
// array whose base goes through a copy.
int m[3] ;
int r0[3] = { 1 , 2 , 3 } ;
int r1[3] = { 4 , 5 , 6 } ;
int r2[3] ;
m[0] = r0 ; m[1] = r1 ; m[2] = r2 ;
for ( i = 0 ; i < 3 ; i ++ ) { m[2][i] = m[0][i] * m[1][i] ; }
print r2[0] + r2[1] + r2[2] ;
p = r1 ;
p[1] = p[1] + 100 ;
print r1[1] ;
regVar( 0 , q ) ;
q = r2 ;
q[2] = q[0] + q[1] ;
print r2[2] ;
print m[2][2] ;
n = 0 ;
for ( i = 0 ; i < 3 ; i ++ ) { for ( j = 0 ; j < 3 ; j ++ ) { n = n + m[i][j] ; } }
print n ;
