// A value of the tier's own that lives across a short loop short of registers, split there with its copy in the same frame slot, keeps that slot: in 32-bit code with -O the value went into the accumulator before the loop and the loop read its copy from no slot at all.
int a0[8] ;
int a1[8] ;
L : v2 = ( v4 | 2147483647 ) % 128 ; if ( a1[ a0[ a1[ 0 ] & 7 ] & 7 ] ) { } g0 = g0 + 1 ; if ( g0 < 2 ) goto L ; v3 = v0 ;
print v2 ;
print v3 ;
print v4 ;
