// Calls in each mode's convention: more arguments than registers (every
// argument on the stack in 32-bit code), parameters left unread, values
// that live across calls, a leaf with more locals than registers, base
// cases tested on a stack argument and on a constant, globals that a
// function writes while a loop of the caller keeps them, and calls nested
// in arguments and in built-ins' arguments. Each function that -O would
// copy into its caller (a small one that calls nothing) has a recursive
// branch that is never taken, so that it is called as written.
int wide(int a, int b, int c, int d, int e, int f, int g, int h, int i) {
  if (a < 0) return wide(-a, b, c, d, e, f, g, h, i);
  return a + 2 * b + 3 * c + 4 * d + 5 * e + 6 * f + 7 * g + 8 * h + 9 * i;
}
print wide(1, 2, 3, 4, 5, 6, 7, 8, 9);
int pick(int a, int b, int c, int d, int e, int f, int g, int h) {
  if (a < 0) return pick(0, b, c, d, e, f, g, h);
  return h * 10 + b;
}
print pick(1, 2, 3, 4, 5, 6, 7, 8);
int most(int p0, int p1, int p2, int p3, int p4, int p5, int p6, int p7, int p8, int p9,
         int p10, int p11, int p12, int p13, int p14, int p15) {
  if (p0 < 0) return most(0, p1, p2, p3, p4, p5, p6, p7, p8, p9, p10, p11, p12, p13, p14, p15);
  return p0 - p15 + p7 * p8 + p14;
}
print most(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
// The base case reads the eighth argument, on the stack in every mode.
int down(int a, int b, int c, int d, int e, int f, int g, int n) {
  if (n <= 0) return g;
  return down(b, c, d, e, f, g, a, n - 1) + n;
}
print down(1, 2, 3, 4, 5, 6, 7, 10);
int one(int n) { if (n == 0) return 1; return n * one(n - 1); }
print one(10);
// Values across calls: each level keeps a, b and the first call's result.
int mix(int n, int a, int b) {
  if (n < 1) return a - b;
  int r = mix(n - 1, b, a + 1);
  int s = mix(n - 2, a * 2, b);
  return r * 3 + s + a - b;
}
print mix(12, 1, 2);
// A leaf with more live values than any mode has registers, large enough
// not to be copied into its caller.
int leaf(int x) {
  int a = x + 1, b = x * 3, c = x - 7, d = x ^ 5, e = x * x, f = x + 11, g = x * 13,
      h = x - 17, i = x * 19, j = x + 23, k = x * 29, l = x - 31, m = x * 37, n = x + 41;
  int r = a * b + c * d + e * f + g * h + i * j + k * l + m * n + (a ^ n) + (b ^ m);
  for (int q = 0; q < 3; q++) r = r + (a * q ^ b) - (c * q ^ d) + (e * q ^ f) - (g * q ^ h);
  return r + (i ^ j) * (k ^ l) - (m ^ n) * (a ^ b) + (c ^ d) * (e ^ f) - (g ^ h);
}
int leafIn[2] = {3, -4};
print leaf(leafIn[0]) + leaf(leafIn[1]);
// A global the callee writes, in the caller's loop.
int hits = 0;
void hit(int v) {
  if (v < 0) hit(-v);
  hits = hits + v;
}
int loopTotal = 0;
for (int q = 0; q < 10; q++) {
  hit(q);
  loopTotal = loopTotal + hits;
}
print hits;
print loopTotal;
int scale = 3;
int scaled(int v) {
  if (v < 0) return scaled(-v);
  return v * scale;
}
int sumScaled = 0;
for (int q = 0; q < 4; q++) {
  sumScaled = sumScaled + scaled(q);
  scale = scale + 1;
}
print sumScaled;
int twice(int v) {
  if (v < 0) return twice(-v);
  return v + v;
}
print wide(twice(1), twice(2), 3, twice(twice(1)), 5, 6, twice(3), 8, one(3));
printf("%d %d %d %d %d\n", twice(1), one(4), twice(3), pick(0, 1, 0, 0, 0, 0, 0, 2), 9);
