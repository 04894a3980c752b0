// In the main code: calls whose computed arguments outnumber the temporaries.
int g10(int a, int b, int c, int d, int e, int g, int h, int i, int j, int k) { return a * 1000 + k; }
x = 1;
print g10(x+1, x+2, x+3, x+4, x+5, x+6, x+7, x+8, x+9, x+10);
// left to right, with effects in the arguments
print g10(x++, x++, x++, x++, x++, x++, x++, x++, x++, x*(x+1));
print x;
// one such call inside an argument of another
print g10(g10(x+1, x+2, x+3, x+4, x+5, x+6, x+7, x+8, x+9, x+10), x+2, x+3, x+4, x+5, x+6, x+7, x+8, x+9, x+10);
