// |, ^ and ~ on variables (computed at run time) and on literals (folded),
// with the identities the optimizer uses: x | 0, x | -1, x | x, x ^ 0,
// x ^ -1, x ^ x.
a = 12; b = 10; m = -1; z = 0;
for (k = 0; k < 1; k++) {
  print a | b; print a ^ b; print ~a; print ~m; print ~z;
  print a | z; print a | m; print a | a; print a ^ z; print a ^ m; print a ^ a;
  print a & b | a ^ b; print a ^ b & 6 | 1; print ~a & b | ~b & a;
  print -a ^ b; print ~-a; print -~a;
}
print 12 | 10; print 12 ^ 10; print ~12; print 12 & 10 | 12 ^ 10; print 12 ^ 10 & 6 | 1;
print -12 ^ 10; print ~-12; print -~12;
