// enum statements assign their constants when they run, in order: from 0,
// or the value given, then the one before plus 1. A tag is accepted and
// "enum Name v" declares a variable as int does; inside a function the
// constants are the function's locals. Each row: the constants' values.
enum { A, B = 5, C };
printf("%d %d %d\n", A, B, C);
enum Color { RED, GREEN = 10, BLUE, };
printf("%d %d %d\n", RED, GREEN, BLUE);
enum Color c = BLUE, d;
printf("%d\n", c + 1);
enum { NEG = -3, ZERO_NEXT, ONE_NEXT, BIG = 'A', NEXT_CHAR };
printf("%d %d %d %d %d\n", NEG, ZERO_NEXT, ONE_NEXT, BIG, NEXT_CHAR);
int base = 40;
enum { TWICE = B * 2, THEN, FROM_VAR = base + 2 };
printf("%d %d %d\n", TWICE, THEN, FROM_VAR);
enum Dir { UP, DOWN };
int pick(int k) {
  enum { LOW = 100, MID, HIGH };
  if (k == 0) return LOW;
  return k == 1 ? MID : HIGH + pick(k - 2);
}
printf("%d %d %d %d\n", pick(0), pick(1), pick(2), pick(3));
int UPPER = 7;
int scale(int v) {
  enum { UPPER = 3 };
  return v * UPPER;
}
printf("%d %d\n", scale(2), UPPER);
for (i = 0; i < 3; i++) {
  enum { STEP = 10, STEP2 };
  printf("%d ", i * STEP + STEP2);
}
printf("\n");
