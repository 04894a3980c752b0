// A store to an element whose index the tier finds constant (k % 1 is 0), of a value without a register that only the store reads (32-bit code, short of registers after the loop): the index goes into the displacement, and the value may be handed over in the scratch register (a constant index too large for a displacement is loaded there instead, and the value then is not).
int a1[8] ;
a = 5 ; b = 6 ; c = 7 ; d = 8 ; e = 9 ; g = 10 ;
for ( i = 0 ; i < 3 ; i ++ ) { a = a + b ; b = b + c ; c = c + d ; d = d + e ; e = e + g ; g = g + a ; }
k = 0 ;
v = a1[ a1[ a1[ k & 7 ] % ( ( k & 7 ) + 1 ) & 7 ] -- & 7 ] ;
print v ; print a1[ 0 ] ; print a + b + c + d + e + g ;
