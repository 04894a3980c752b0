// Register variables in every role: loop counters, accumulators, array
// index and value, compare results, divisor, shift and mul64shr counts
// (also the count in the destination's own register), and copies between
// registers and memory.
regVar( 0 , i , j , s , t ) ;
int a[10] ;
s = 0 ;
for ( i = 0 ; i < 10 ; i ++ ) { a[ i ] = i * i - 3 ; }
for ( i = 0 ; i < 10 ; i ++ ) { for ( j = 0 ; j < i ; j ++ ) { s = s + a[ j ] ; } }
print s ;
t = s ;
m = t ;
print m ;
t = 0 - t ;
print t ;
t = s < 400 ;
print t ;
t = s >= 400 ;
print t ;
t = 7 ;
print s / t ;
print s % t ;
print s >> t ;
print s & t ;
t = 12 ;
t = mul64shr( s , s , t ) ;
print t ;
t = 5 ;
t = mul64shr( s , 65536 , t ) ;
print t ;
u = 3 ;
t = mul64shr( s , 65536 , u ) ;
print t ;
j = a[ 3 ] ;
a[ j ] = j * 100 ;
print a[ 12 - j ] ;
print a[ j - 3 ] ;
k = 0 ;
for ( i = 0 ; i < 5 ; i ++ ) { if ( i == 2 ) continue ; if ( i == 4 ) break ; k = k + i ; }
print k ;
print i ;
