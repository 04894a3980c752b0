// Values of variables that live in copies of their own inside an innermost loop short of registers (a loop split): a copy in its variable's slot has no moves at the loop's edges, so it is never handed over in the scratch register or the accumulator, even where only the next instruction reads it (v2 in the second loop, v4 where the first loop is a program of its own).
print _ ;
int a0[8] = { 32 , 7 , 100 , 7 , 2 , 7 , 13 , 64 } ;
for ( i0 = 5 ; i0 > 0 ; i0 = i0 - 1 ) {
  for ( i1 = 0 ; i1 < 2 ; i1 ++ ) {
    v3 = ( a0[ 7 ] && ( v4 = a0[ _9 % 2 ] ) ) ;
    _9 = a0[ _9 & 7 ] ;
  }
}
print v4 ; print v3 ; print _9 ;
v4 = 0 ;
for ( i0 = 5 ; i0 > 0 ; i0 = i0 - 1 ) {
  for ( i1 = 0 ; i1 < 2 ; i1 ++ ) {
    v3 = ( a0[ 7 ] && ( v4 = a0[ _9 % 2 ] , v5 = v4 + 1 , v2 = v4 - 3 ) ) ;
    _9 = a0[ _9 & 7 ] ;
  }
}
print v4 ; print v5 ; print v2 ; print _9 ;
