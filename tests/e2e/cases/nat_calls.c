// Built-in calls with up to five arguments, through every calling
// convention: the fifth goes on the stack in modes 1 and 2 and in a
// register in mode 3. Pixels read back show each argument in its place.
aOpenWin( 32 , 32 , "calls" , 0 ) ;
int c[1] ; c[0] = 255 ; x = c[0] ;
aFillRect0( w , 2 , 3 , 4 , 5 , x * 65536 + 7 ) ;
print aGetPix( w , 4 , 5 ) ;
print aGetPix( w , 5 , 7 ) ;
print aGetPix( w , 6 , 7 ) ;
print aGetPix( w , 5 , 8 ) ;
int b[4] = { 11 , 12 , 13 , 14 } ;
bitblt( w , 2 , 2 , 20 , 21 , b ) ;
print aGetPix( w , 20 , 21 ) + aGetPix( w , 21 , 21 ) * 100 ;
print aGetPix( w , 20 , 22 ) + aGetPix( w , 21 , 22 ) * 100 ;
aSetPix0( w , x - 250 , x - 245 , aRgb8( x , x - 1 , 3 ) ) ;
print aGetPix( w , 5 , 10 ) ;
print ff16sin( x * 64 ) ;
print ff16cos( x * 64 ) ;
