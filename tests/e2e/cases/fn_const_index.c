// A declared local's first zero as an element's index, once the optimizing
// tier knows it is the constant 0: in 32-bit code the value stored there is
// made just before the store, while every register is taken (the function
// calls itself on a branch never taken, so that it is called, not copied).
int cells[8];
int bump(int a, int b, int c, int d) {
  int z;
  if (a < 0) return bump(-a, b, c, d);
  cells[z] = cells[z] + a;
  cells[z] = cells[z] * b + c;
  return a + b + c + d + cells[z];
}
print bump(1, 2, 3, 4);
print cells[0];
