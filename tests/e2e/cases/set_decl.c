// Declarations without values, includes, comments, the aMain frame and
// align statements compile to nothing; a declaration's value is assigned.
#include <stdio.h>
int x = 5;
AWindow win;
void aMain() {
  print x;
  align();
  align(16);
  int y;
  y = 4; // a comment
  print y;
  optmode 0;
  int a[2] = { 1, 2 }; print a[1];
}
