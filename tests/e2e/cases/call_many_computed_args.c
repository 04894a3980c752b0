// Calls whose sixteen computed arguments outnumber the temporaries, in the main code and in a body.
int f(int a, int b, int c, int d, int e, int g, int h, int i, int j, int k, int l, int m, int n, int o, int p, int q) {
  return a + 2*b + 3*c + 4*d + 5*e + 6*g + 7*h + 8*i + 9*j + 10*k + 11*l + 12*m + 13*n + 14*o + 15*p + 16*q;
}
int w(int x) { return f(x+16, x+15, x+14, x+13, x+12, x+11, x+10, x+9, x+8, x+7, x+6, x+5, x+4, x+3, x+2, x+1); }
x = 1;
print f(x+1, x+2, x+3, x+4, x+5, x+6, x+7, x+8, x+9, x+10, x+11, x+12, x+13, x+14, x+15, x+16);
print w(x);
