// In a function body, a recursive call inside a later argument of a call whose
// computed arguments are held in cells leaves the earlier arguments alone.
int s(int a, int b, int c, int d, int e, int g, int h, int i, int j, int k) {
  if (a <= 0) return b + c + d + e + g + h + i + j + k;
  return a * 100000 + s(a - 1, a + 1, a + 2, a + 3, a + 4, a + 5, a + 6, a + 7, a + 8, a + 9)
       + s(a - 1, a * 2, a * 3, a * 4, a * 5, s(a - 2, 1, 1, 1, 1, 1, 1, 1, 1, 1), a + 6, a + 7, a + 8, a + 9) % 1000;
}
int t(int a, int b, int c, int d, int e, int g, int h, int i, int j, int k) {
  if (a <= 0) return b * 1000 + k;
  return t(a - 1, a + 1, a + 2, a + 3, a + 4, a + 5, a + 6, a + 7, a + 8, t(a - 1, a, a, a, a, a, a, a, a, a + 100) + a * 10);
}
print s(3, 0, 0, 0, 0, 0, 0, 0, 0, 0);
print t(4, 0, 0, 0, 0, 0, 0, 0, 0, 0);
